/*
 * Builds one line from the system's message for a code and the code's number.
 */
#include "platform/SystemErrorText_windows.h"

juce::String describeSystemError (DWORD code)
{
    wchar_t* text = nullptr;
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<LPWSTR> (&text), 0, nullptr);
    juce::String message;

    if (text != nullptr)
    {
        // System messages end in a line break, which would split the text before the number.
        message = juce::String (text, (size_t) length).trim();
        ::LocalFree (text);
    }

    // Widened to 64 bits, 0x80070005 prints as 2147942405, not as a negative number.
    const auto number = "error " + juce::String ((juce::int64) code);
    return message.isEmpty() ? number : message + " (" + number + ")";
}
