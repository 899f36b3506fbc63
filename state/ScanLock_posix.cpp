#include "state/ScanLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

/** The open lock file; the lock lives exactly as long as this descriptor. */
struct ScanLock::Handle
{
    explicit Handle (int fdToOwn) noexcept : fd (fdToOwn) {}
    ~Handle() { ::close (fd); }

    const int fd;
};

ScanLock::ScanLock (juce::File folder, juce::String lockFile)
    : dataFolder (std::move (folder)), fileName (std::move (lockFile))
{
}

ScanLock::~ScanLock() = default;

void ScanLock::release() noexcept
{
    handle.reset();
}

juce::String ScanLock::describeLastSystemError()
{
    return juce::String::fromUTF8 (std::strerror (errno));
}

ScanLock::Result ScanLock::openAndLock (const juce::File& lockFile, juce::String& whatFailed)
{
    // Close-on-exec: a plug-in's helper that outlived its scan must not keep the lock.
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        whatFailed = "cannot open";
        return Result::failed;
    }

    auto opened = std::make_unique<Handle> (fd);

    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;

        if (errno == EWOULDBLOCK)
            return Result::heldByAnother;

        whatFailed = "cannot lock";
        return Result::failed;
    }

    handle = std::move (opened);
    return Result::acquired;
}
