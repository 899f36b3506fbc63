#pragma once

#include <juce_core/juce_core.h>

/** The per-user folder in which applications keep their settings and data: $XDG_CONFIG_HOME
    (or $HOME/.config) on Linux, the roaming AppData folder on Windows, ~/Library/Application
    Support on macOS.

    Asks the system afresh on every call and creates nothing. Returns an empty File if the
    system has no answer; describeMissingApplicationDataFolder() then says what to set.
*/
juce::File getApplicationDataFolder();

/** Why there is no application-data folder, for the user: what the system lacks, and what
    to set where there is something to set.
*/
juce::String describeMissingApplicationDataFolder();
