#include "platform/UsableProcessors.h"
#include "platform/WindowsApi_windows.h"

#include <juce_core/juce_core.h>

#include <bitset>

int countUsableProcessors()
{
    DWORD_PTR processMask = 0, systemMask = 0;

    // The mask covers the process's processor group; a process is in one group unless it
    // asks for more, which the scanner never does.
    if (GetProcessAffinityMask (GetCurrentProcess(), &processMask, &systemMask) && processMask != 0)
        return (int) std::bitset<sizeof (DWORD_PTR) * 8> (processMask).count();

    return juce::jmax (1, juce::SystemStats::getNumCpus());
}
