#include "state/DataFolder.h"

#include "state/ApplicationDataFolder.h"

juce::File getDataFolder()
{
    // Without this check an empty folder would turn into "/QV/Host", or "\QV\Host" on the
    // current drive.
    const auto applicationData = getApplicationDataFolder();

    if (applicationData == juce::File())
        return {};

    return applicationData.getChildFile ("QV").getChildFile ("Host");
}

juce::File getDataFile (const char* name)
{
    const auto folder = getDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}

juce::String describeMissingDataFolder()
{
    return "ERROR: Cannot find the data folder: " + describeMissingApplicationDataFolder();
}
