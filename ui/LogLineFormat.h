#pragma once

#include <juce_core/juce_core.h>

/** A log message as the window shows it: "[" + time + "] " + message, where the time is the
    hour in 24-hour form without a leading zero, then ":MM:SS" (for example "[9:05:07] ").
    No line end is added.
*/
juce::String formatLogLine (juce::Time time, const juce::String& message);
