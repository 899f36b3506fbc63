#pragma once

#include "platform/WindowsApi_windows.h"

#include <juce_core/juce_core.h>

/** The system's own words for an error code, with the code itself after them, since the
    words do not always name what went wrong (a missing DLL): "Access is denied. (error 5)";
    only "error 5" when the system has no words for it.
*/
juce::String describeSystemError (DWORD code);
