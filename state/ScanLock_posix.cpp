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

ScanLock::ScanLock (juce::File folder)
    : dataFolder (std::move (folder))
{
}

ScanLock::~ScanLock() = default;

bool ScanLock::isHeld() const noexcept
{
    return handle != nullptr;
}

ScanLock::Result ScanLock::tryToAcquire()
{
    if (handle != nullptr)
        return Result::acquired;

    const auto lockFile = dataFolder.getChildFile (lockFileName);
    const auto failure = [&] (const juce::String& what)
    {
        error = "Cannot lock the data folder: " + what + " " + lockFile.getFullPathName() + ": "
              + juce::String::fromUTF8 (std::strerror (errno));
        return Result::failed;
    };

    if (! dataFolder.isDirectory() && ! dataFolder.createDirectory())
        return failure ("cannot create the folder of");

    // Close-on-exec: a plug-in's helper that outlived its scan must not keep the lock.
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return failure ("cannot open");

    auto opened = std::make_unique<Handle> (fd);

    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;

        if (errno == EWOULDBLOCK)
        {
            error = getHeldByAnotherMessage();
            return Result::heldByAnother;
        }

        return failure ("cannot lock");
    }

    handle = std::move (opened);
    error.clear();
    return Result::acquired;
}
