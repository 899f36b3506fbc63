#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Does what KnownPluginList::recreateFromXml does, with the same result (the same entries
    in the same order, the same blacklist), in time that grows linearly with the cache.

    JUCE's own load adds one entry at a time, each time looking through every entry for a
    duplicate and inserting at the front; with tens of thousands of cached plug-ins that
    alone takes many seconds.
*/
void recreateKnownPluginListFromXml (juce::KnownPluginList& list, const juce::XmlElement& xml);
