#include "platform/StandardOutput.h"

#include "platform/WriteFully_windows.h"

#include <cstdio>
#include <io.h>

namespace
{
    HANDLE protocolHandle = nullptr; // standard output itself until claimed
}

void StandardOutput::claim()
{
    std::fflush (stdout);

    const auto process = ::GetCurrentProcess();
    HANDLE copy = nullptr;

    // Not inheritable: a process a plug-in starts must not hold the protocol channel open.
    if (! ::DuplicateHandle (process, ::GetStdHandle (STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
        return;

    protocolHandle = copy;

    // Whatever a plug-in prints to stdout now lands beside its stderr output, through the
    // Windows handle and through the C runtime's descriptor alike.
    ::SetStdHandle (STD_OUTPUT_HANDLE, ::GetStdHandle (STD_ERROR_HANDLE));
    ::_dup2 (2, 1);
}

bool StandardOutput::write (const void* data, std::size_t numBytes)
{
    return writeFully (protocolHandle != nullptr ? protocolHandle : ::GetStdHandle (STD_OUTPUT_HANDLE), data, numBytes);
}
