/*
 * Plain text tests and replacements that keep line breaks visible in one-line formats.
 */
#include "state/LineBreaks.h"

bool containsLineBreak (const juce::String& text)
{
    return text.containsAnyOf ("\r\n");
}

juce::String escapeLineBreaks (const juce::String& text)
{
    return text.replace ("\n", "\\n").replace ("\r", "\\r");
}
