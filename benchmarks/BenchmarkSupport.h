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

    /** Points XDG_CONFIG_HOME and HOME at a fresh temporary folder for the run. */
    juce::File useTemporaryDataFolder();
}
