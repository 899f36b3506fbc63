#pragma once

#include <juce_core/juce_core.h>

namespace bench
{
    /** Runs a program with stdout and stderr to /dev/null and waits for it: the bare cost of
        a child, to compare the scanner against. Returns its exit status.
    */
    int runBare (const juce::StringArray& arguments);

    /** Milliseconds of a high-resolution clock. */
    inline double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Makes a second name for the file; fails loudly, as a benchmark without its files means nothing. */
    void makeHardLink (const juce::File& existing, const juce::File& newName);

    /** Points XDG_CONFIG_HOME and HOME at a fresh temporary folder for the run, inside the
        given folder (the system's folder for temporary files when none is given).
    */
    juce::File useTemporaryDataFolder (const juce::File& parent = {});

    /** What one engine scan gave: how long it took, when each file's result was taken over,
        and its log.
    */
    struct ScanRun
    {
        double totalMs = 0;
        juce::Array<double> fileTimes;
        juce::StringArray lines;
    };

    /** Runs one scan of the folders by a new engine in this process, pumping the message loop
        until it completes.
    */
    ScanRun runEngineScan (const juce::StringArray& folders, const juce::File& scannerExecutable);

    /** A folder in memory (tmpfs) where the system has one, else none: a data folder there
        costs no waits for the disk, so what remains is the program's own work.
    */
    juce::File getMemoryFolder();
}
