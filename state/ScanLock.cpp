/*
 * Takes the lock in steps shared by the platforms: make sure that the folder exists, let
 * openAndLock() do the system's part, then turn the outcome into the error text. A handle is
 * present exactly while the lock is held, so it doubles as the held state.
 */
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

bool ScanLock::isHeld() const noexcept
{
    return handle != nullptr;
}


ScanLock::Result ScanLock::tryToAcquire()
{
    if (handle != nullptr)
        return Result::acquired;

    if (dataFolder == juce::File())
    {
        error = describeMissingDataFolder();
        return Result::failed;
    }

    const auto lockFile = dataFolder.getChildFile (fileName);
    juce::String whatFailed;
    auto result = Result::failed;

    if (! dataFolder.isDirectory() && ! dataFolder.createDirectory())
        whatFailed = "cannot create the folder of";
    else
        result = openAndLock (lockFile, whatFailed);

    if (result == Result::failed)
    {
        // Fetched before the message is put together, since later calls may replace the system's
        // last error.
        const auto why = describeLastSystemError();
        error = "Cannot lock the data folder: " + whatFailed + " " + lockFile.getFullPathName() + ": " + why;
    }
    else if (result == Result::heldByAnother)
        error = getHeldByAnotherMessage();
    else
        error.clear();

    return result;
}
