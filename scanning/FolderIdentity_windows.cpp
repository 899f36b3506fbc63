#include "scanning/FolderIdentity.h"

#include "app/UniqueHandle_windows.h"

std::optional<FolderIdentity> getFolderIdentity (const juce::File& folder)
{
    // Without FILE_FLAG_OPEN_REPARSE_POINT, junctions and symbolic links are followed, so
    // every path to one folder ends at the same volume and file index.
    const UniqueHandle handle (::CreateFileW (folder.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};

    if (! handle.isValid() || ! ::GetFileInformationByHandle (handle.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;

    const auto index = (static_cast<juce::uint64> (info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return FolderIdentity { info.dwVolumeSerialNumber, index };
}
