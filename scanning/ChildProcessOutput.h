#pragma once

#include "scanning/ChildProcess.h"

#include <string>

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

    /** Ends the stream (a last line without "\n" still counts) and hands over what was kept. */
    void finish (juce::MemoryBlock& output, bool& truncated);

private:
    void keepUnfiltered (const char* data, size_t numBytes);
    void addToLine (const char* data, size_t numBytes);
    void endLine();
    void keepLine (const char* data, size_t numBytes);

    const std::string marker;
    const size_t maxLineLength, maxRetained;

    std::string line;
    juce::MemoryBlock kept;
    bool truncated = false;

    JUCE_DECLARE_NON_COPYABLE (ChildProcessOutput)
};
