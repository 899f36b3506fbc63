#include "state/ApplicationDataFolder.h"

#include <cstdlib>

juce::File getApplicationDataFolder()
{
    // JUCE only looks in ~/.config/user-dirs.dirs, so the environment variable that the XDG
    // rules make authoritative is read here. A relative value is to be ignored, by those rules.
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
        if (configHome[0] == '/')
            return juce::File (juce::CharPointer_UTF8 (configHome));

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
