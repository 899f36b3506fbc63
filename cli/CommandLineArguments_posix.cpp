/*
 * Turns argv and the working folder from raw bytes into JUCE strings, checking each for UTF-8
 * before JUCE handles it. Text passes through unchanged, and other bytes are escaped first. An
 * argument whose full path is not UTF-8 also gets an entry saying whether it exists and is a
 * folder, asked of the system with the original bytes, since the escaped text names no file.
 */
#include "cli/CommandLineArguments.h"

#include "state/EscapedBytes.h"
#include "state/Utf8.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool isText (const std::string& bytes)
    {
        return isValidUtf8 (bytes.data(), bytes.size());
    }

    juce::String escape (const std::string& bytes)
    {
        return escapeBytesThatAreNotUtf8 (bytes.data(), bytes.size());
    }

    /** The working folder as the system names it; empty when it cannot say (it was removed). */
    std::string readWorkingDirectory()
    {
        std::string buffer (4096, '\0');

        // ERANGE means the buffer is too small, so it doubles from 4096 bytes up to 2 MiB; any
        // other error gives an empty path.
        while (::getcwd (buffer.data(), buffer.size()) == nullptr)
        {
            if (errno != ERANGE || buffer.size() > (1u << 20))
                return {};

            buffer.resize (buffer.size() * 2);
        }

        buffer.resize (std::strlen (buffer.c_str()));
        return buffer;
    }
} // namespace

CommandLineArguments getCommandLineArguments (int argc, char* argv[])
{
    CommandLineArguments arguments;
    const auto workingDirectory = readWorkingDirectory();
    const bool workingDirectoryIsText = isText (workingDirectory);

    if (! workingDirectory.empty() && workingDirectoryIsText)
        arguments.workingDirectory =
            juce::File (juce::String::fromUTF8 (workingDirectory.data(), (int)workingDirectory.size()));

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        const bool argumentIsText = isText (argument);
        const bool isAbsolute = argument.rfind ("/", 0) == 0;

        arguments.texts.add (argumentIsText ? juce::String::fromUTF8 (argument.data(), (int)argument.size())
                                            : escape (argument));

        // In a working folder that is not UTF-8, "a.so" goes on to get an entry but "/a.so" does
        // not. An empty argument names nothing to look up.
        if (argumentIsText && (isAbsolute || workingDirectoryIsText || argument.empty()))
            continue;

        // The system is asked by the bytes themselves (a relative path from the working
        // folder): no juce::File can name this path.
        CommandLineArguments::PathNotUtf8 path;

        if (isAbsolute)
            path.escapedPath = juce::File (escape (argument)).getFullPathName();
        else if (! workingDirectory.empty())
            path.escapedPath =
                juce::File (escape (workingDirectory)).getChildFile (escape (argument)).getFullPathName();
        else
            path.escapedPath = escape (argument);

        struct stat info;

        if (::stat (argument.c_str(), &info) == 0)
        {
            path.exists = true;
            path.isFolder = S_ISDIR (info.st_mode);
        }

        // texts leaves out the program's own path, so argv[3] is texts[2].
        arguments.pathsNotUtf8[i - 1] = path;
    }

    return arguments;
}
