/*
 * Derives all content from the version number and fixed text, so another process that knows the
 * number can rebuild the same content and compare it with the files.
 */
#include "SaveLoopContent.h"

namespace saveloop
{
    void fillPluginList (juce::KnownPluginList& list, int version)
    {
        for (int i = 0; i < 60; ++i)
        {
            juce::PluginDescription description;
            description.name = "Plugin " + juce::String (i) + " of version " + juce::String (version);
            description.descriptiveName = "A plug-in with a long enough description to make the cache file large";
            description.pluginFormatName = i % 2 == 0 ? "VST" : "VST3";
            description.category = "Effect";
            description.manufacturerName = "Loop Maker";
            description.version = juce::String (version);
            description.fileOrIdentifier = "/usr/lib/vst3/loop-" + juce::String (i) + ".vst3";
            description.uniqueId = i + 1;
            description.deprecatedUid = i + 1;
            description.numInputChannels = 2;
            description.numOutputChannels = 2;
            list.addType (description);
        }
    }

    ScanFileTracker makeTracker (int version)
    {
        ScanFileTracker tracker;

        // The paths stay the same from version to version and the stamp carries the version: entry
        // 7 of version 3 is { 3, 7 }. Entries of two versions mixed in one file would therefore
        // show.
        for (int i = 0; i < 300; ++i)
            tracker.setStamp ("/usr/lib/vst3/tracked-" + juce::String (i) + ".vst3", { version, i });

        return tracker;
    }

    juce::String getExcludedPath (int version)
    {
        return "/usr/lib/vst/excluded-after-version-" + juce::String (version) + ".so";
    }

    juce::String getMarkerText (int version)
    {
        return "/usr/lib/vst3/loading-at-version-" + juce::String (version) + ".vst3";
    }

    void writeMarkerLikeJuce (const juce::File& marker, const juce::String& text)
    {
        // The two flags ask for UTF-16 text with a byte-order mark, so a reader of the marker
        // can't assume UTF-8.
        marker.replaceWithText (text, true, true);
    }
}
