#pragma once

#include <juce_core/juce_core.h>

/** The default plug-in search folders: the default locations of the VST format, then those of
    the VST3 format, each in the order the format reports them, without identical duplicates,
    and with the per-user and unwanted folders removed (see filterDefaultSearchPaths).

    Creates two format objects for the length of the call and has no other side effect.
*/
juce::StringArray getDefaultSearchPaths();

/** Drops the folders that do not belong in the defaults, keeping the order of the rest:
    - "C:\Program Files\Cakewalk\Vstplugins" in any letter case;
    - every path containing "\AppData\Local\Programs\Common\VST3" in any letter case (the
      per-user VST3 folder on Windows);
    - every path beginning with "/Users/" (per-user folders on macOS);
    - the home folder and every path inside it (per-user folders on Linux). A home folder
      that is empty or the root folder removes nothing.
*/
juce::StringArray filterDefaultSearchPaths (const juce::StringArray& paths, const juce::String& homeFolder);
