#pragma once

#include <juce_core/juce_core.h>

namespace qvtest
{
    /** How a process run by runProcess() ended, with what it wrote. */
    struct ProcessRun
    {
        bool started = false;
        bool timedOut = false;
        bool signalled = false;
        int exitCode = -1;
        int signalNumber = 0;
        juce::String stdOut, stdErr;
        juce::MemoryBlock stdOutBytes;
    };

    /** Runs a program with its arguments (no shell), stdout and stderr captured separately,
        stdin from /dev/null. Kills it (and its process group) if it runs longer than the timeout.
    */
    ProcessRun runProcess (const juce::StringArray& arguments, int timeoutMs = 30000);

    /** A program started in the background; killed with its process group on destruction. */
    class BackgroundProcess final
    {
    public:
        BackgroundProcess (const juce::StringArray& arguments, const juce::File& outputFile = {});
        ~BackgroundProcess();

        int getPid() const noexcept { return pid; }
        bool isRunning();

        /** Waits for the end; returns false on time-out. Sets exitCode (negative signal if killed). */
        bool waitForExit (int timeoutMs, int& exitCode);

        void kill (int signal);

    private:
        int pid = -1;
        bool reaped = false;

        JUCE_DECLARE_NON_COPYABLE (BackgroundProcess)
    };

    /** Process ids of the living (non-zombie) processes whose command line contains the text. */
    juce::Array<int> findProcessesWithCommandLine (const juce::String& text);

    /** Number of descriptors this process has open. */
    int countOpenDescriptors();

    /** True when this process has a child in the zombie state. */
    bool hasZombieChildren();
}
