#include "platform/StandardOutput.h"

#include "platform/WriteFully_posix.h"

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

    const int copy = ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);

    if (copy < 0)
        return;

    protocolFd = copy;

    // Whatever a plug-in prints to stdout now lands beside its stderr output.
    ::dup2 (STDERR_FILENO, STDOUT_FILENO);
}

bool StandardOutput::write (const void* data, std::size_t numBytes)
{
    return writeFully (protocolFd, data, numBytes);
}
