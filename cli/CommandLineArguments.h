#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** The arguments the program was started with, without its own path, as the user typed them,
    and the folder that relative ones are taken from.

    On Windows they are read from the UTF-16 command line, not from argv: argv holds them in
    the ANSI code page, which cannot spell every file name (a folder named "Ünï€" would
    arrive as question marks), and the scan child would be handed a path that is not there.

    On POSIX systems an argument is bytes, which need not be UTF-8 (a folder unpacked from a
    Latin-1 archive). Each one is looked at before JUCE sees it: JUCE's string code takes every
    byte for UTF-8, and hangs or writes out of bounds on others.
*/
struct CommandLineArguments final
{
    /** Each argument as text; one that is not UTF-8 with each byte that is not part of a
        character written as \xNN (see escapeBytesThatAreNotUtf8), which names nothing.
    */
    juce::StringArray texts;

    /** What an argument names, taken as a path, when that path is not UTF-8: the argument is
        not, or it is relative and the working folder is not.
    */
    struct PathNotUtf8
    {
        juce::String escapedPath; ///< absolute, with the bytes that are not UTF-8 as \xNN
        bool exists = false;
        bool isFolder = false;
    };

    /** The arguments whose paths are not UTF-8, by their index in texts. */
    std::map<int, PathNotUtf8> pathsNotUtf8;

    /** The working folder; File() when its path is not UTF-8. */
    juce::File workingDirectory;
};

/** Reads the arguments and the working folder from the system. */
CommandLineArguments getCommandLineArguments (int argc, char* argv[]);
