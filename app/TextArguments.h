#pragma once

/** Replaces, in argv, each argument that is not UTF-8 by its escaped text (see
    escapeBytesThatAreNotUtf8), which names nothing. JUCE reads the window program's
    arguments by itself and takes every byte for UTF-8, so that such an argument would hang it
    or corrupt its heap; the window takes no path from its arguments. The replacements last as
    long as the program.

    Given main()'s argc and argv, as JUCE_MAIN_FUNCTION_ARGS has them; JUCE's Windows entry
    point has neither (JUCE reads the UTF-16 command line there), and then nothing is done.
*/
void replaceArgumentsThatAreNotUtf8 (int argc = 0, const char** argv = nullptr);
