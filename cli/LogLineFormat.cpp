/*
 * Puts the local 24-hour time before a message: "[9:05:07] text".
 */
#include "cli/LogLineFormat.h"

juce::String formatLogLine (juce::Time time, const juce::String& message)
{
    return "[" + time.toString (false, true, true, true) + "] " + message;
}
