/*
 * Gives a test its own configuration and home folders by swapping two environment variables and
 * putting the old values back on destruction. Both folders are created before the variables name
 * them, and the previous values live in the object meanwhile.
 */
#include "TestSupport.h"
#include "Environment.h"

#include <cstdlib>

// The data folder follows XDG_CONFIG_HOME, so each test gets one of its own.
namespace qvtest
{
    namespace
    {
        void swapEnvironment (const char* name, const juce::String& value, juce::String& previous, bool& hadPrevious)
        {
            if (const char* old = std::getenv (name))
            {
                previous = old;
                // Kept apart from the value, so that a variable set to an empty text is told from
                // one not set.
                hadPrevious = true;
            }

            setEnvironmentVariable (name, value);
        }

        void restoreEnvironment (const char* name, const juce::String& previous, bool hadPrevious)
        {
            if (hadPrevious)
                setEnvironmentVariable (name, previous);
            else
                unsetEnvironmentVariable (name);
        }
    }

    TemporaryDataFolder::TemporaryDataFolder()
        : configHome (root.getFile().getChildFile ("config")),
          home (root.getFile().getChildFile ("home"))
    {
        configHome.createDirectory();
        home.createDirectory();
        swapEnvironment ("XDG_CONFIG_HOME", configHome.getFullPathName(), previousConfigHome, hadConfigHome);
        swapEnvironment ("HOME", home.getFullPathName(), previousHome, hadHome);
    }

    // This body runs before the root member deletes the folders, so the variables stop naming them
    // first.
    TemporaryDataFolder::~TemporaryDataFolder()
    {
        restoreEnvironment ("HOME", previousHome, hadHome);
        restoreEnvironment ("XDG_CONFIG_HOME", previousConfigHome, hadConfigHome);
    }
}
