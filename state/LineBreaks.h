#pragma once

#include <juce_core/juce_core.h>

/** True when the text holds a line feed or a carriage return, so that a file of one path per
    line (the exclude list, the crash marker) would read it back as two lines.
*/
bool containsLineBreak (const juce::String& text);

/** The text with each line feed shown as "\n" and each carriage return as "\r", for a log line. */
juce::String escapeLineBreaks (const juce::String& text);
