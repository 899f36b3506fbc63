#pragma once

#include "state/ExcludeList.h"
#include "state/FileReplacement.h"
#include "state/LogFunction.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The plug-in named by the crash marker: its last line that is not blank, trimmed.

    Accepts any line-end convention, UTF-8 (with or without byte-order mark) and UTF-16 with a
    byte-order mark, which is how JUCE's PluginDirectoryScanner writes the file. Returns an
    empty string for a missing, empty or blank marker, or a folder of that name.
*/
juce::String readLoadingMarker (const juce::File& marker);

/** Every plug-in the crash marker names, in its order: its lines that are not blank, trimmed.
    Empty for a missing, empty or blank marker, or a folder of that name, and for a marker that
    cannot be read (see the overload that tells).
*/
juce::StringArray readLoadingMarkerLines (const juce::File& marker);

/** The same, with what was found at the path (see readStateFileBytes): a marker that is there
    but cannot be read (a FIFO, a file too large to be a marker, no permission) names files the
    scanner must not load unawares, so a scan must not start then.
*/
StateFileBytesRead readLoadingMarkerLines (const juce::File& marker, juce::StringArray& lines);

/** Makes the crash marker name exactly the files being loaded, one per line (UTF-8, lines
    joined by "\r\n"), replacing it whole through a temporary file beside it so that a reader
    sees either the old or the new list; with no files it becomes an empty file. Returns false
    when it could not be written.

    With DiskSync::none the marker outlives a scanner that is killed or crashes, but not
    necessarily the machine's power loss.
*/
bool writeLoadingMarker (const juce::File& marker, const juce::StringArray& filesBeingLoaded,
                         DiskSync sync = DiskSync::beforeRename);

/** Deletes the crash marker. A missing marker is fine; the result is ignored. */
void clearLoadingMarker (const juce::File& marker);

/** Turns a marker left behind by a run that died while loading plug-ins into what the next
    scan must do about them.

    Does nothing when the marker does not exist as a file. If it names one plug-in, that one
    was loading alone: logs "Detected crashed plugin from previous session: <plug-in>"; when
    excludeAtOnce says so, hands it to ExcludeList::add (which logs its own line, or nothing
    when it does not take it), and otherwise returns it, for the scan to load it first and
    alone. If it names several, they were loading side by side and any one of them (or none)
    may be to blame: nothing is excluded, each is logged as "Scanning alone first (loading
    when the previous session ended): <plug-in>" and returned, for the scan to load each
    alone. The marker is deleted in every case.
*/
juce::StringArray checkForCrashedPlugin (const juce::File& marker, ExcludeList& excludeList,
                                         const juce::File& excludeListFile, const LogFunction& log,
                                         const std::function<bool (const juce::String&)>& excludeAtOnce);

/** The name shown for the plug-in being loaded, given the marker's text (readLoadingMarker):
    "..." when it is empty, else the part after the last '/' or '\', else the whole text.
*/
juce::String getMarkerDisplayName (const juce::String& markerText);
