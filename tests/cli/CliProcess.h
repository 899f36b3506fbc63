#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest
{
    /** The command-line scanner built with the tests. */
    juce::File getCommandLineExecutable();

    /** How CliProcess connects the program's output. */
    struct CliProcessOptions
    {
        /** Standard error on a pseudo-terminal of this many columns instead of a pipe. */
        int terminalColumns = 0;

        /** The TERM the program sees on that terminal, whatever the test's own is (often
            "dumb" under CI, where a terminal-aware program rightly draws nothing).
        */
        juce::String terminalType = "xterm";

        /** The reader of standard output is gone before the program writes anything. */
        bool outputReaderGone = false;

        /** A program (with its arguments) that starts the scanner instead of the test, which
            gets the scanner's path and arguments after these.
        */
        juce::StringArray launcher;

        /** Arguments given as bytes, after the others: names that are not UTF-8, which no
            juce::String can hold.
        */
        std::vector<std::string> argumentBytes;

        /** Environment variables the program gets as bytes (name, value), over the test's own,
            for the same reason.
        */
        std::vector<std::pair<std::string, std::string>> environmentBytes;

        /** The folder the program starts in, as bytes; empty for the test's own. */
        std::string workingDirectoryBytes;
    };

    /** The command-line scanner running as a child of the test, with the given arguments
        (the program path is added). Its standard input is /dev/null, its standard output a
        pipe and its standard error a pipe or a pseudo-terminal; both are read as they come.

        It gets the test's environment without DISPLAY and WAYLAND_DISPLAY, so it runs as on
        a machine without a display, and with SIGINT, SIGTERM, SIGHUP and SIGPIPE at their
        defaults whatever the test itself was started with.
    */
    class CliProcess final
    {
    public:
        explicit CliProcess (const juce::StringArray& arguments, CliProcessOptions options = {});

        /** Kills the program if it still runs, and reaps it. */
        ~CliProcess();

        bool hasStarted() const noexcept { return pid > 0; }
        int getPid() const noexcept { return pid; }

        void sendSignal (int signalNumber);

        /** Waits until standard output has a whole line that contains the text. */
        bool waitForOutputLine (const juce::String& text, int timeoutMs);

        /** Waits for the program to end and for its output to be read to the end. Returns
            false on time-out.
        */
        bool waitForExit (int timeoutMs);

        /** The exit code, or minus the signal that killed it; only after waitForExit. */
        int getExitCode() const noexcept { return exitCode; }

        juce::String getOutput() const;
        juce::StringArray getOutputLines() const;
        juce::String getErrorOutput() const;

    private:
        void readUntilEnd (int outputFd, int errorFd, int stopFd);

        int pid = -1;
        int exitCode = -1;
        bool reaped = false;
        int stopReadFd = -1, stopWriteFd = -1;

        mutable std::mutex mutex;
        juce::MemoryBlock output, errorOutput;
        std::atomic<bool> readerDone { false };
        std::thread reader;

        JUCE_DECLARE_NON_COPYABLE (CliProcess)
    };

    /** What a run of the command-line scanner to its end left behind. */
    struct CliRun
    {
        bool finished = false;
        int exitCode = -1;
        juce::String output, errorOutput;
        juce::StringArray outputLines;
    };

    /** Runs the command-line scanner to its end (both streams on pipes). */
    CliRun runCli (const juce::StringArray& arguments, int timeoutMs = 90000, CliProcessOptions options = {});
}
