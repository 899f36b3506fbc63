#pragma once

#include <juce_core/juce_core.h>

/** The arguments the program was started with, without its own path, as the user typed them.

    On Windows they are read from the UTF-16 command line, not from argv: argv holds them in
    the ANSI code page, which cannot spell every file name (a folder named "Ünï€" would
    arrive as question marks), and the scan child would be handed a path that is not there.
*/
juce::StringArray getCommandLineArguments (int argc, char* argv[]);
