#pragma once

#include <juce_core/juce_core.h>

// Starting and watching Windows programs from a test, through the system's own calls, so
// that exit codes are Windows' own (an access violation ends a program with -1073741819).
namespace qvtest
{
    /** How a program run by runProgram() ended, with what it wrote. */
    struct ProgramRun
    {
        bool started = false;
        bool timedOut = false;
        int exitCode = -1;   ///< the exit code as Windows' signed 32-bit value
        juce::String stdOut, stdErr;
    };

    /** Runs a program with its arguments (each quoted as the C runtime expects), standard
        output and error captured separately, no standard input. The program is killed if it
        runs longer than the timeout.
    */
    ProgramRun runProgram (const juce::StringArray& arguments, int timeoutMs = 60000);

    /** A program started in the background; killed on destruction if it still runs. */
    class BackgroundProgram final
    {
    public:
        explicit BackgroundProgram (const juce::StringArray& arguments);
        ~BackgroundProgram();

        bool isRunning() const;

        /** Waits for the end; returns false on time-out. Sets exitCode. */
        bool waitForExit (int timeoutMs, int& exitCode);

    private:
        void* process = nullptr;

        JUCE_DECLARE_NON_COPYABLE (BackgroundProgram)
    };

    /** The command line a program is started with for these arguments. */
    juce::String makeCommandLine (const juce::StringArray& arguments);

    /** Ids of the living processes whose command line contains the text. */
    juce::Array<juce::uint32> findProcessesWithCommandLine (const juce::String& text);

    /** Ends a process by its id, and waits a little for it to be gone. */
    void terminateProcess (juce::uint32 pid);
}
