#pragma once

// The test's side of the kill switch (killswitch/KillSwitch.cpp): a library loaded with
// LD_PRELOAD into the programs a test starts, which kills them with SIGKILL at a moment of
// their work on files that the test names.

#include "TestSupport.h"

namespace qvtest
{
    /** A moment at which the kill switch ends the program. */
    struct KillPoint
    {
        /** Text that the name of the file (the last part of its path) contains. */
        juce::String fileText;

        /** "write": during a write to the file, after `bytes` bytes of it (half when negative);
            "rename": at a rename from or to the file, before it is done; "renamed": right
            after it; "load": as the program opens the file as a library (dlopen).
        */
        juce::String at;

        /** Which such event kills, counted from 1. */
        int nth = 1;

        int bytes = -1;
    };

    /** Loads the kill switch into every program the test starts during the object's lifetime. */
    class ScopedKillSwitch final
    {
    public:
        explicit ScopedKillSwitch (const KillPoint& point, const juce::File& log = {})
            : preload ("LD_PRELOAD", juce::String (QV_KILL_SWITCH_LIBRARY)), file ("QV_KILL_FILE", point.fileText),
              at ("QV_KILL_AT", point.at), nth ("QV_KILL_NTH", juce::String (point.nth)),
              bytes ("QV_KILL_BYTES", juce::String (point.bytes)),
              logFile ("QV_KILL_LOG", log == juce::File() ? std::optional<juce::String>() : log.getFullPathName()),
              // A sanitizer build wants its runtime first among the loaded libraries.
              sanitizer ("ASAN_OPTIONS", withLinkOrderUnchecked())
        {
        }

    private:
        static juce::String withLinkOrderUnchecked()
        {
            const auto* options = std::getenv ("ASAN_OPTIONS");
            return (options != nullptr && *options != 0 ? juce::String (options) + ":" : juce::String()) +
                   "verify_asan_link_order=0";
        }

        ScopedEnvironmentVariable preload, file, at, nth, bytes, logFile, sanitizer;

        JUCE_DECLARE_NON_COPYABLE (ScopedKillSwitch)
    };
} // namespace qvtest
