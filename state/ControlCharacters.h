#pragma once

#include <juce_core/juce_core.h>

/** The text with every control character written as an escape a person can read: "\n",
    "\r" and "\t", and "\xHH" for the other C0 controls, DEL and the C1 controls. Plug-in
    names and file names may hold any of them, and printed raw to a terminal they would break
    lines or drive the terminal itself.
*/
juce::String escapeControlCharacters (const juce::String& text);
