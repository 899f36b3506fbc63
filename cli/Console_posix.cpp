/*
 * Asks the system about standard output and standard error and writes to them through their file
 * descriptors, past any stdio buffer. Nothing is remembered between calls.
 */
#include "cli/Console.h"

#include "platform/WriteFully_posix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
    int descriptorOf (Console::Stream stream)
    {
        return stream == Console::Stream::output ? STDOUT_FILENO : STDERR_FILENO;
    }
}

bool Console::isTerminal (Stream stream)
{
    return ::isatty (descriptorOf (stream)) == 1;
}

bool Console::isInteractiveTerminal (Stream stream)
{
    if (! isTerminal (stream))
        return false;

    const char* term = std::getenv ("TERM");
    return term == nullptr || std::strcmp (term, "dumb") != 0;
}

int Console::getTerminalWidth (Stream stream)
{
    winsize size {};

    // Fails for a pipe or a file; a terminal of unknown size can succeed with zero columns, so
    // both cases give 0.
    if (::ioctl (descriptorOf (stream), TIOCGWINSZ, &size) != 0)
        return 0;

    return size.ws_col;
}

bool Console::write (Stream stream, const juce::String& text)
{
    return writeFully (descriptorOf (stream), text.toRawUTF8(), text.getNumBytesAsUTF8());
}
