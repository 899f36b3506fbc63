#pragma once

#include "scanning/ChildProcess.h"

#include <deque>
#include <string>
#include <string_view>

/** Keeps what a child process writes as its limits say (see ChildProcessLimits), from pieces
    of the stream of any size as they arrive. Memory stays bounded whatever the child writes:
    the kept output never passes the retention cap, and the line being read never holds more
    than about twice the longest line that can be kept.

    The platforms' readers share it; it knows nothing of pipes or processes.
*/
class ChildProcessOutput final
{
public:
    explicit ChildProcessOutput (const ChildProcessLimits& limits);

    /** Takes the next bytes of the stream. */
    void append (const char* data, size_t numBytes);

    /** Ends the stream (a last line without "\n" still counts) and hands over what was kept:
        the output, whether it was truncated, and the other lines.
    */
    void finish (ChildProcessResult& result);

private:
    void keepUnfiltered (const char* data, size_t numBytes);
    void addToLine (const char* data, size_t numBytes);
    void endLine();
    void keepLine (const char* data, size_t numBytes);
    void keepOtherLine (std::string_view text);

    const std::string marker;
    const size_t maxLineLength, maxRetained;
    const size_t maxOtherLines, maxOtherLineLength;

    std::string line;
    juce::MemoryBlock kept;
    bool truncated = false;
    std::deque<std::string> otherLines;

    JUCE_DECLARE_NON_COPYABLE (ChildProcessOutput)
};
