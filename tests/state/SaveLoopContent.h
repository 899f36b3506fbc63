#pragma once

#include "state/ScanFileTracker.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What the save-loop helper writes at each version, shared with the test that checks the
    files it leaves behind when it is killed. Each version's files are large enough that a
    kill often lands in the middle of writing one.
*/
namespace saveloop
{
    /** Fills the list with the plug-ins of a version (the list should start empty). */
    void fillPluginList (juce::KnownPluginList& list, int version);

    /** The tracker content of a version. */
    ScanFileTracker makeTracker (int version);

    /** The path the helper adds to the exclude list at a version. */
    juce::String getExcludedPath (int version);

    /** The plug-in the helper writes into the crash marker at a version. */
    juce::String getMarkerText (int version);

    /** Writes the crash marker the way JUCE's PluginDirectoryScanner does. */
    void writeMarkerLikeJuce (const juce::File& marker, const juce::String& text);
}
