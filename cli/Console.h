#pragma once

#include <juce_core/juce_core.h>

/** The process's standard output and standard error, written without any buffering. */
class Console final
{
public:
    enum class Stream
    {
        output,
        error
    };

    /** True when the stream is a terminal of any kind. */
    static bool isTerminal (Stream stream);

    /** True when the stream is a terminal that can redraw a line in place (not a pipe, not
        a file, not a terminal that calls itself "dumb").
    */
    static bool isInteractiveTerminal (Stream stream);

    /** The terminal's width in columns, or 0 when the stream is no terminal or does not say. */
    static int getTerminalWidth (Stream stream);

    /** Writes the whole text as UTF-8, retrying partial and interrupted writes. Returns false
        when the stream is closed or broken (a reader that went away); the rest is dropped.
    */
    static bool write (Stream stream, const juce::String& text);

    Console() = delete;
};
