/*
 * Keeps the protocol channel apart from printed text: claim() moves the original stdout to a
 * private descriptor, and write() sends there, or to plain stdout until then.
 */
#include "app/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    int protocolFd = STDOUT_FILENO;
}

void StandardOutput::claim()
{
    std::fflush (stdout);

    // Numbered 3 or above, so it cannot take a standard stream's place, and closed on exec, so
    // programs started later do not hold the channel open.
    const int copy = ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);

    if (copy < 0)
        return;

    protocolFd = copy;

    // Whatever a plug-in prints to stdout now lands beside its stderr output.
    ::dup2 (STDERR_FILENO, STDOUT_FILENO);
}

bool StandardOutput::write (const void* data, std::size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (protocolFd, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        // A write may be partial: with 60 of 100 bytes taken, the loop sends the other 40.
        bytes += written;
        numBytes -= static_cast<std::size_t> (written);
    }

    return true;
}
