#pragma once

#include <juce_core/juce_core.h>

/** An environment variable as the program may use it. */
struct EnvironmentValue
{
    bool isSet = false;

    /** False when the value's bytes are not UTF-8: no juce::String can name the folder it
        names, and JUCE's string code, which takes every byte for UTF-8, hangs or writes out of
        bounds on such bytes.
    */
    bool isUtf8 = true;

    /** The value; one that is not UTF-8 with each byte that is not part of a character written
        as \xNN, for messages only (see escapeBytesThatAreNotUtf8).
    */
    juce::String text;
};

/** Reads the variable (VST_PATH, LXVST_PATH, HOME, XDG_CONFIG_HOME) as the system holds it,
    without handing its bytes to JUCE. HOME is read as it was before setAsideHomeThatIsNotUtf8()
    emptied it. On Windows, whose environment is UTF-16, every value is text.
*/
EnvironmentValue readEnvironmentValue (const char* name);

/** When HOME is not UTF-8, keeps its value for readEnvironmentValue() and empties it for the
    rest of this process and what it starts: JUCE reads HOME by itself (for its fonts and its
    folder chooser), and such bytes corrupt its heap. An empty HOME names no folder, so there
    is then no data folder unless XDG_CONFIG_HOME names one.

    Call first thing in main(), before JUCE runs or any thread starts. Does nothing on Windows.
*/
void setAsideHomeThatIsNotUtf8();
