#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** What became of a child process started by runChildProcess(). */
struct ChildProcessResult
{
    enum class Outcome
    {
        exited,         ///< ended on its own; exitCode holds its code
        signalled,      ///< killed by a signal (a crash, usually); signalNumber holds it
        timedOut,       ///< still running at the time limit, so it was killed
        cancelled,      ///< killed because the caller cancelled it; nothing else is set
        failedToStart,  ///< could not be started (no pipe, no process, no reader thread)
        failedToWait    ///< started, but the system would not tell how it ended; it was killed
    };

    Outcome outcome = Outcome::failedToStart;
    int exitCode = 0;
    int signalNumber = 0;

    /** What the child wrote to stdout and stderr (one stream), as far as the limits keep it:
        everything up to the retention cap, or only the kept lines when the limits name a line
        marker. When the cap was reached, this ends at the last complete line before it.
    */
    juce::MemoryBlock output;

    /** True when the cap made output be dropped that would otherwise have been kept. */
    bool outputTruncated = false;

    /** With a line marker: the last lines (at most limits.maxOtherLines, oldest first) that
        held no kept part, or the text in front of one, each cut to limits.maxOtherLineLength
        bytes and without its line end; blank ones are left out. This is what a plug-in
        printed as it loaded, which tells why a load failed.
    */
    std::vector<std::string> otherLines;

    /** Once in the process, from runScanChild(): why the fork server cannot be used from now
        on (it could not start, or it is gone), for the log. Empty otherwise.
    */
    std::string forkServerNotice;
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

    /** When not empty, only lines ("\n" ends one) that hold this text are kept, each from the
        last place the text starts in it up to its end, with a "\n" added; whatever comes in
        front of it on the line and every other line are dropped as they arrive. A line is
        taken as it is, bytes and all, so a NUL byte is just one more byte of it.
    */
    juce::String lineMarker;

    /** With a line marker: a part longer than this (from the marker on, without the "\n") is
        dropped, so a line of any length costs only about twice this in memory.
    */
    size_t maxLineLength = 64 * 1024;

    /** With a line marker: how many of the last other lines to keep, and how many bytes of
        each (see ChildProcessResult::otherLines). Memory stays bounded by their product.
    */
    int maxOtherLines = 0;
    size_t maxOtherLineLength = 256;

    /** When set, turning it true from any thread ends the child (and whatever it started) as
        the time limit would, within about cancelPollIntervalMs.
    */
    std::shared_ptr<const std::atomic<bool>> cancel;

    static constexpr int cancelPollIntervalMs = 50;
};

/** Runs a program with an argument vector (no shell, no quoting) and waits for it.

    The child gets /dev/null as stdin and one pipe as both stdout and stderr, and none of our
    other descriptors. It runs in a process group of its own, which is killed when the child
    ends (so whatever it started goes with it) or at the time limit. The child is also
    killed if this process dies while it runs. Blocks the calling thread for at most
    timeoutMs plus drainGraceMs (plus a little); never leaves a zombie or a descriptor
    behind.

    On Windows the same holds with NUL as stdin, inheritance limited to the pipe and NUL,
    and a job object in place of the process group. Windows has no signals: a crash shows
    as `exited` with the exception's code taken as a signed number (an access violation
    as -1073741819).

    @param arguments   the program's path first, then its arguments
*/
ChildProcessResult runChildProcess (const juce::StringArray& arguments, const ChildProcessLimits& limits);

/** Runs a scan child of this very program (the program first in the arguments, then the scan
    child's switch and its options) and waits for it, as runChildProcess() does, with the same
    limits and a result that means the same. Where the fork server runs (see
    startScanForkServer) the server forks it, which costs no exec; a child the server forked
    gets every guarantee of one started as a program. Without a server, or for another
    program, or when the server could not start or is gone, the child is started as a program;
    a child in flight when the server goes is `failedToWait`. On Windows the same as
    runChildProcess().
*/
ChildProcessResult runScanChild (const juce::StringArray& arguments, const ChildProcessLimits& limits);
