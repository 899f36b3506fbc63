#include "scanning/FolderIdentity.h"

#include "platform/UniqueHandle_windows.h"

#include <cstring>

std::optional<FolderIdentity> getFolderIdentity (const juce::File& folder)
{
    // Without FILE_FLAG_OPEN_REPARSE_POINT, junctions and symbolic links are followed, so
    // every path to one folder ends at the same volume and file id.
    const UniqueHandle handle (::CreateFileW (folder.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};

    if (! handle.isValid() || ! ::GetFileInformationByHandle (handle.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;

    // ReFS gives files 128-bit ids, of which the 64-bit index above is not a unique part.
    // NTFS ids are the 64-bit index with zeros above it, so folding the halves together
    // leaves them as they are.
    FILE_ID_INFO idInfo {};

    if (::GetFileInformationByHandleEx (handle.get(), FileIdInfo, &idInfo, sizeof (idInfo)))
    {
        juce::uint64 halves[2] {};
        static_assert (sizeof (halves) == sizeof (idInfo.FileId.Identifier));
        std::memcpy (halves, idInfo.FileId.Identifier, sizeof (halves));
        return FolderIdentity { idInfo.VolumeSerialNumber, halves[0] ^ halves[1] };
    }

    const auto index = (static_cast<juce::uint64> (info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return FolderIdentity { info.dwVolumeSerialNumber, index };
}
