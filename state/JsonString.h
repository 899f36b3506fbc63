#pragma once

#include <juce_core/juce_core.h>

/** Writes a text as a JSON string, quotes included: the double quote, the backslash and the
    control characters are escaped, everything else stays raw UTF-8.

    JUCE's JSON writer escapes every non-ASCII character as \uXXXX (and characters outside the
    Basic Multilingual Plane as surrogate pairs its own parser misreads); our files and our
    command line keep them as they are.
*/
void writeJsonString (juce::OutputStream& out, const juce::String& text);

/** The same as a String. */
juce::String toJsonString (const juce::String& text);
