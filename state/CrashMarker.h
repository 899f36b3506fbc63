#pragma once

#include "state/ExcludeList.h"
#include "state/LogFunction.h"

#include <juce_core/juce_core.h>

/** The plug-in named by the crash marker: its last line that is not blank, trimmed.

    Accepts any line-end convention, UTF-8 (with or without byte-order mark) and UTF-16 with a
    byte-order mark, which is how JUCE's PluginDirectoryScanner writes the file. Returns an
    empty string for a missing, empty or blank marker, or a folder of that name.
*/
juce::String readLoadingMarker (const juce::File& marker);

/** Deletes the crash marker. A missing marker is fine; the result is ignored. */
void clearLoadingMarker (const juce::File& marker);

/** Turns a marker left behind by a run that died while loading a plug-in into an exclusion.

    Does nothing when the marker does not exist as a file. Otherwise, if it names a plug-in,
    logs "Detected crashed plugin from previous session: <plug-in>" and hands the plug-in to
    ExcludeList::add (which logs its own line, or nothing when it does not take it); then
    deletes the marker in every case.
*/
void checkForCrashedPlugin (const juce::File& marker, ExcludeList& excludeList, const juce::File& excludeListFile,
                            const LogFunction& log);

/** The name shown for the plug-in being loaded, given the marker's text (readLoadingMarker):
    "..." when it is empty, else the part after the last '/' or '\', else the whole text.
*/
juce::String getMarkerDisplayName (const juce::String& markerText);
