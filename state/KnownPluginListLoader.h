#pragma once

#include "state/PluginFileOf.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

/** Does what KnownPluginList::recreateFromXml does, with the same result (the same entries
    in the same order, the same blacklist), in time that grows linearly with the cache.

    JUCE's own load adds one entry at a time, each time looking through every entry for a
    duplicate and inserting at the front; with tens of thousands of cached plug-ins that
    alone takes many seconds.
*/
void recreateKnownPluginListFromXml (juce::KnownPluginList& list, const juce::XmlElement& xml);

/** Calls the function once with the list's entries, in list order, while holding the list's
    own lock: a look at them without the copy that getTypes() makes. The function must not
    call back into the list. Safe while another thread adds to the list.
*/
void readKnownTypes (const juce::KnownPluginList& list,
                     const std::function<void (const juce::Array<juce::PluginDescription>&)>& read);

/** Removes every entry of the file (whose fileOrIdentifier is the file, or names it through
    fileOf), in one pass under the list's lock, and returns them in list order. The list
    broadcasts a change when it lost any.
*/
juce::Array<juce::PluginDescription> takeKnownTypesOfFile (juce::KnownPluginList& list, const juce::String& file,
                                                           const PluginFileOf& fileOf = {});

/** Does what KnownPluginList::addType does (a duplicate, the same file and ids, is replaced
    where it stands; a new entry goes to the front, and the list broadcasts a change), with the
    ids compared before the file: JUCE compares every entry's file first, character by
    character, which made each new plug-in of a large scan cost a walk through long texts.
*/
bool addKnownType (juce::KnownPluginList& list, const juce::PluginDescription& type);

/** Puts entries taken out of the list back where they stood: each at its index in the list
    they were taken from, in order of those indexes, so that a list nothing else changed since
    is as it was. An entry whose plug-in (the same file and ids) the list holds again is left
    out. Returns the number put back; the list broadcasts a change when there is one.
*/
int putBackKnownTypes (juce::KnownPluginList& list, std::vector<std::pair<int, juce::PluginDescription>> entries);
