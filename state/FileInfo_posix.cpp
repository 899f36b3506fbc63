/*
 * Each function makes a single stat() call, which follows symbolic links, so the answers and the
 * copied permissions are those of the file a link leads to.
 */
#include "state/FileInfo.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::int64 modificationTimeNs (const struct stat& info)
    {
#if defined(__APPLE__)
        const auto& time = info.st_mtimespec;
#else
        const auto& time = info.st_mtim;
#endif
        // Widened before the multiplication so that it runs in 64 bits: 2 s and 5 ns give
        // 2000000005.
        return static_cast<juce::int64> (time.tv_sec) * 1000000000 + static_cast<juce::int64> (time.tv_nsec);
    }
}

std::optional<FileInfo> getFileInfo (const juce::File& file)
{
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    const bool isDirectory = S_ISDIR (info.st_mode);
    return FileInfo { isDirectory, modificationTimeNs (info), isDirectory ? 0 : static_cast<juce::int64> (info.st_size) };
}

bool isMissing (const juce::File& file)
{
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return false;

    // ENOTDIR means that a parent in the path is no folder, so nothing can be there. Other errors,
    // such as EACCES, prove nothing and give false.
    return errno == ENOENT || errno == ENOTDIR;
}

bool copyFilePermissions (const juce::File& source, const juce::File& destination)
{
    struct stat info;

    if (::stat (source.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    const auto path = destination.getFullPathName().toRawUTF8();

    // Only a privileged process may hand a file to another owner; for anyone else the file
    // stays theirs, which it already was.
    if (::geteuid() == 0)
        (void) ::chown (path, info.st_uid, info.st_gid);

    // Set after chown(), which may clear the set-id bits. The mask drops the file type: 0100640
    // becomes 0640.
    return ::chmod (path, info.st_mode & 07777) == 0;
}
