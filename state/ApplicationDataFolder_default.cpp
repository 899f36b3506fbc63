/*
 * Takes the folder from JUCE's special locations and supplies a fixed text for its absence.
 */
#include "state/ApplicationDataFolder.h"

juce::File getApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::String describeMissingApplicationDataFolder()
{
    return "the system names no application-data folder for this user";
}
