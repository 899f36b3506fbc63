#include "state/ScanLock.h"

#include "state/DataFolder.h"

juce::File ScanLock::getDefaultDataFolder()
{
    return getDataFolder();
}

juce::String ScanLock::getHeldByAnotherMessage()
{
    return juce::String ("Another ") + JUCE_APPLICATION_NAME_STRING + " is running; close it first.";
}
