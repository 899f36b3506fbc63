#include "ui/OtherScanWatch.h"

#include "state/DataFolder.h"
#include "state/ScanLock.h"

namespace
{
    constexpr int ticksPerLook = 4;
}

OtherScanWatch::Look OtherScanWatch::lookAtLock (const juce::File& dataFolder)
{
    ticksSinceLook = 0;

    // Where there is no lock file yet nobody holds it, and nothing is created to find that out.
    ScanLock probe (dataFolder);
    const auto result = dataFolder.getChildFile (ScanLock::lockFileName).existsAsFile() ? probe.tryToAcquire()
                                                                                          : ScanLock::Result::acquired;

    switch (result)
    {
        case ScanLock::Result::acquired:
        {
            // Gone, a killed scan's progress file no longer makes the window look every second.
            if (probe.isHeld())
                dataFolder.getChildFile (DataFileNames::scanProgress).deleteFile();

            probe.release();
            const bool wasWaiting = waiting;
            waiting = false;
            return wasWaiting ? Look::released : Look::free;
        }

        case ScanLock::Result::heldByAnother:
            waiting = true;
            return Look::heldByAnother;

        case ScanLock::Result::failed:
            break;
    }

    error = probe.getError();
    return Look::failed;
}

bool OtherScanWatch::isLookDue (const juce::File& dataFolder)
{
    if (++ticksSinceLook < ticksPerLook)
        return false;

    ticksSinceLook = 0;

    // Stat-ing the progress file is all an idle window costs: the lock waits for a reason.
    return waiting || (dataFolder != juce::File() && dataFolder.getChildFile (DataFileNames::scanProgress).existsAsFile());
}
