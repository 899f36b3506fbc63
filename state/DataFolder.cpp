#include "state/DataFolder.h"

#include "state/ApplicationDataFolder.h"

juce::File getDataFolder()
{
    return getApplicationDataFolder().getChildFile ("QV").getChildFile ("Host");
}

juce::File getDataFile (const char* name)
{
    return getDataFolder().getChildFile (name);
}
