#include "cli/CommandLineArguments.h"

#include "platform/WindowsApi_windows.h"

#include <shellapi.h>

juce::StringArray getCommandLineArguments (int, char*[])
{
    juce::StringArray arguments;
    int count = 0;

    // Split by the same rules as the C runtime splits argv, and as the window program's
    // arguments are split (JUCE uses this call too).
    if (auto** split = ::CommandLineToArgvW (::GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            arguments.add (juce::String (split[i]));

        ::LocalFree (split);
    }

    return arguments;
}
