#pragma once

#include <juce_core/juce_core.h>

/** Turns the requests to stop that a terminal or a service manager sends (Ctrl-C, SIGTERM,
    a closed terminal's SIGHUP) into a flag for the message loop to poll, for as long as the
    object lives. The first request only sets the flag. A second one ends the process at
    once: it deletes the given file, writes the given message to standard error and exits.

    Requests the process was started with ignored (a job started with nohup or in the
    background) stay ignored. While the object lives, a closed standard output shows as a
    failed write instead of ending the process.

    On Windows the requests are the console's (Ctrl-C, Ctrl-Break, a closed console, a log-off,
    a shutdown). The system ends a process a few seconds after the console goes away, so then
    the program gets about four seconds to stop on its own before it exits as on a second
    request.

    Only one object may exist at a time; it puts back the previous handling when destroyed.
*/
class InterruptSignals final
{
public:
    /** @param fileToDeleteOnForcedExit  a file that must not outlive a forced exit; may be empty
        @param forcedExitMessage         written to standard error as it is by a forced exit
    */
    InterruptSignals (const juce::File& fileToDeleteOnForcedExit, const juce::String& forcedExitMessage);
    ~InterruptSignals();

    /** True once a first request to stop has arrived. */
    bool wasInterrupted() const noexcept;

    /** How the process ends after the request, as shells report a death by that signal:
        130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP; 0 when no request arrived. On
        Windows the same numbers stand for the console's requests: 130 for Ctrl-C and
        Ctrl-Break, 129 for a closed console, a log-off or a shutdown.
    */
    int getExitCode() const noexcept;

    /** The exit code for a process whose standard output went away, as for a death by SIGPIPE
        (1 on Windows, which has no such signal).
    */
    static int getLostOutputExitCode() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (InterruptSignals)
};
