/*
 * Builds the argument list from argv, decoding entries as UTF-8 and skipping the program path.
 */
#include "cli/CommandLineArguments.h"

juce::StringArray getCommandLineArguments (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return arguments;
}
