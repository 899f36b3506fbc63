#include "cli/CommandLineArguments.h"

#include "platform/WindowsApi_windows.h"

#include <shellapi.h>

CommandLineArguments getCommandLineArguments (int, char*[])
{
    CommandLineArguments arguments;
    int count = 0;

    // Split by the same rules as the C runtime splits argv, and as the window program's
    // arguments are split (JUCE uses this call too).
    if (auto** split = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.texts.add (juce::String (split[i]));

        ::LocalFree (split);
    }

    arguments.workingDirectory = juce::File::getCurrentWorkingDirectory();
    return arguments;
}
