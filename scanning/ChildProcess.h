#pragma once

#include <juce_core/juce_core.h>

/** What became of a child process started by runChildProcess(). */
struct ChildProcessResult
{
    enum class Outcome
    {
        exited,         ///< ended on its own; exitCode holds its code
        signalled,      ///< killed by a signal (a crash, usually); signalNumber holds it
        timedOut,       ///< still running at the time limit, so it was killed
        failedToStart   ///< could not be started (no pipe, no process, no reader thread)
    };

    Outcome outcome = Outcome::failedToStart;
    int exitCode = 0;
    int signalNumber = 0;

    /** Everything the child wrote to stdout and stderr (one stream), up to the retention cap.
        When the cap was reached, this ends at the last complete line before it.
    */
    juce::MemoryBlock output;
    bool outputTruncated = false;
};

/** Limits for one child process. */
struct ChildProcessLimits
{
    int timeoutMs = 8000;

    /** How long to keep draining the pipe after the child has ended, for output that is
        still in flight. A process the child started may hold the pipe open for ever, so
        the wait is bounded; what was read until then counts.
    */
    int drainGraceMs = 1000;

    /** Output beyond this is read and dropped, so a chatty child never blocks on a full
        pipe and never fills our memory.
    */
    size_t maxRetainedOutput = 32 * 1024 * 1024;
};

/** Runs a program with an argument vector (no shell, no quoting) and waits for it.

    The child gets /dev/null as stdin and one pipe as both stdout and stderr, and none of our
    other descriptors. It runs in a process group of its own; at the time limit the whole
    group is killed. The child is also killed if this process dies while it runs. Blocks
    the calling thread for at most timeoutMs plus drainGraceMs (plus a little); never
    leaves a zombie or a descriptor behind.

    @param arguments   the program's path first, then its arguments
*/
ChildProcessResult runChildProcess (const juce::StringArray& arguments, const ChildProcessLimits& limits);
