#include "state/FileInfo.h"

#include "platform/UniqueHandle_windows.h"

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

bool copyFilePermissions (const juce::File&, const juce::File&)
{
    // Not done yet on Windows: the new file keeps the access rights it inherits from its
    // folder, which for a file in the user's own data folder are the user's.
    return true;
}
