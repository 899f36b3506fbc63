#include "cli/Console.h"

#include "platform/WriteFully_windows.h"

#include <cwchar>

namespace
{
    HANDLE handleOf (Console::Stream stream)
    {
        return ::GetStdHandle (stream == Console::Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    }

    bool isConsole (HANDLE handle, DWORD& mode)
    {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode (handle, &mode);
    }
}

bool Console::isTerminal (Stream stream)
{
    DWORD mode = 0;
    return isConsole (handleOf (stream), mode);
}

bool Console::isInteractiveTerminal (Stream stream)
{
    // Redrawing a line takes the terminal's escape sequences, which a Windows console
    // understands once asked to (Windows 10 and later); older consoles get plain lines.
    const auto handle = handleOf (stream);
    DWORD mode = 0;

    if (! isConsole (handle, mode))
        return false;

    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
        || ::SetConsoleMode (handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int Console::getTerminalWidth (Stream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};

    if (! ::GetConsoleScreenBufferInfo (handleOf (stream), &info))
        return 0;

    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool Console::write (Stream stream, const juce::String& text)
{
    const auto handle = handleOf (stream);
    DWORD mode = 0;

    // A pipe or a file gets UTF-8 as on every other system; a console is given the text as
    // UTF-16, which it shows whole whatever its code page.
    if (! isConsole (handle, mode))
        return writeFully (handle, text.toRawUTF8(), text.getNumBytesAsUTF8());

    const wchar_t* next = text.toWideCharPointer();
    auto remaining = static_cast<DWORD> (std::wcslen (next));

    while (remaining > 0)
    {
        DWORD written = 0;

        if (! ::WriteConsoleW (handle, next, remaining, &written, nullptr) || written == 0)
            return false;

        next += written;
        remaining -= written;
    }

    return true;
}
