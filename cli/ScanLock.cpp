#include "cli/ScanLock.h"

juce::String ScanLock::getLockName()
{
    // The prefix is the one JUCEApplicationBase gives its single-instance lock.
    return juce::String ("juceAppLock_") + JUCE_APPLICATION_NAME_STRING;
}

ScanLock::ScanLock()
    : lock (getLockName())
{
}

bool ScanLock::tryToAcquire()
{
    if (! held)
        held = lock.enter (0);

    return held;
}
