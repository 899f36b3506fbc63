#include "ui/LogLineFormat.h"

juce::String formatLogLine (juce::Time time, const juce::String& message)
{
    // JUCE writes the 24-hour time as H:MM:SS, the hour without a leading zero.
    return "[" + time.toString (false, true, true, true) + "] " + message;
}
