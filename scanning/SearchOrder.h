#pragma once

#include <juce_core/juce_core.h>

/** Whether plug-in file a comes before b in the order a host searches the folders: the file
    under an earlier folder first (a user's ~/.lv2 before /usr/lib/lv2, as LV2_PATH lists
    them), then, under one folder, by path. Without a folder holding either (a scan of named
    files) neither comes first, and this is false both ways.
*/
bool comesFirstInSearchOrder (const juce::String& a, const juce::String& b, const juce::FileSearchPath& folders);
