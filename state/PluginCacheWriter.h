#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/** Writes a KnownPluginList to the plug-in cache again and again, each time the same bytes as
    savePluginCache, at a cost that follows what it writes rather than what it rebuilds.

    Each description is turned into its XML text once and kept; a save walks the list under its
    lock (no copy of the list) and joins the kept texts. A description's text is kept until
    forgetFile() is told that its file's descriptions may have changed, so the owner must call
    it for every file whose entries it lets change in place (a rescan that finds the same
    plug-in with other details replaces the entry where it stands).
*/
class PluginCacheWriter final
{
public:
    PluginCacheWriter() = default;

    /** Writes the list as savePluginCache does: empties the list's blacklist first, creates the
        file's folder and replaces the file whole. Returns false when the file could not be
        written; the previous file is then left in place.
    */
    bool save (juce::KnownPluginList& list, const juce::File& cacheFile);

    /** The whole document for the list's entries as they are now, without a blacklist. */
    const std::string& createDocument (const juce::KnownPluginList& list);

    /** Drops the texts kept for the descriptions of this file. */
    void forgetFile (const juce::String& fileOrIdentifier);

    /** Drops every kept text, as for a list that was replaced whole. */
    void forgetAll();

private:
    struct Text
    {
        int deprecatedUid;
        int uniqueId;
        std::string xml; ///< the line break before the element, then the element as JUCE writes it
    };

    struct FileTexts
    {
        juce::String file; ///< owns the bytes the map's key refers to
        std::vector<Text> texts;
    };

    const std::string& textFor (const juce::PluginDescription& description);

    std::unordered_map<std::string_view, FileTexts> texts;
    std::string document;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCacheWriter)
};
