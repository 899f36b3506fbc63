#include "state/FileInfo.h"

#include "platform/UniqueHandle_windows.h"

#include <aclapi.h>

namespace
{
    // Opening with no access right at all still lets us read the attributes; backup semantics
    // opens folders too, and without FILE_FLAG_OPEN_REPARSE_POINT links are followed.
    UniqueHandle openForAttributes (const juce::File& file)
    {
        return UniqueHandle (::CreateFileW (file.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    }

    juce::int64 nanosecondsSince1970 (FILETIME time)
    {
        // FILETIME counts 100 ns steps since 1601.
        constexpr juce::int64 stepsFrom1601To1970 = 116444736000000000LL;
        const auto steps = (static_cast<juce::int64> (time.dwHighDateTime) << 32) | time.dwLowDateTime;
        return (steps - stepsFrom1601To1970) * 100;
    }
}

std::optional<FileInfo> getFileInfo (const juce::File& file)
{
    const auto handle = openForAttributes (file);
    BY_HANDLE_FILE_INFORMATION info {};

    if (! handle.isValid() || ! ::GetFileInformationByHandle (handle.get(), &info))
        return std::nullopt;

    const bool isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto size = (static_cast<juce::int64> (info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return FileInfo { isDirectory, nanosecondsSince1970 (info.ftLastWriteTime), isDirectory ? 0 : size };
}

bool isMissing (const juce::File& file)
{
    if (openForAttributes (file).isValid())
        return false;

    const auto error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool copyFilePermissions (const juce::File& source, const juce::File& destination)
{
    // The access list of the file being replaced goes onto its replacement before the swap: a
    // state file the user made private, or shared, stays so. Its owner stays the one who
    // writes it, as on POSIX without the right to change owners.
    PACL accessList = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    if (::GetNamedSecurityInfoW (source.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION, nullptr, nullptr, &accessList, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool isProtected = ::GetSecurityDescriptorControl (descriptor, &control, &revision)
                             && (control & SE_DACL_PROTECTED) != 0;

    // An unprotected list takes the folder's inherited entries afresh, as the original did.
    auto path = destination.getFullPathName();
    const auto result = ::SetNamedSecurityInfoW (const_cast<wchar_t*> (path.toWideCharPointer()), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION
                                                     | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                    : UNPROTECTED_DACL_SECURITY_INFORMATION),
                                                 nullptr, nullptr, accessList, nullptr);
    ::LocalFree (descriptor);
    return result == ERROR_SUCCESS;
}
