#include "state/ApplicationDataFolder.h"

#include <cstdlib>

namespace
{
    /** The variable's value when it names an absolute folder; the XDG rules ignore any other. */
    juce::String absoluteFolderIn (const char* variableName)
    {
        if (const char* value = std::getenv (variableName))
            if (value[0] == '/')
                return juce::CharPointer_UTF8 (value);

        return {};
    }
}

juce::File getApplicationDataFolder()
{
    // Read here rather than through JUCE, which looks in ~/.config/user-dirs.dirs and, with
    // HOME unset, falls back to the password database: a scanner started without HOME (by a
    // service manager, or `env -i`) would then write to a home folder nobody gave it.
    if (const auto configHome = absoluteFolderIn ("XDG_CONFIG_HOME"); configHome.isNotEmpty())
        return juce::File (configHome);

    if (const auto home = absoluteFolderIn ("HOME"); home.isNotEmpty())
        return juce::File (home).getChildFile (".config");

    return {};
}

juce::String describeMissingApplicationDataFolder()
{
    return "neither XDG_CONFIG_HOME nor HOME names an absolute folder";
}
