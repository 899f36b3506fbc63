/*
 * Works out what a scan changed by comparing plug-in identifiers held at its start with those in
 * the cache at its end. begin() takes the starting set and must run first, since the other methods
 * test against it. Replacements noted during the scan are only candidates: createSummary() checks
 * them against the final cache before reporting them.
 */
#include "scanning/ScanChanges.h"

#include "state/KnownPluginListLoader.h"

void ScanChanges::begin (const juce::KnownPluginList& cache)
{
    updatedPlugins.clear();
    removedPlugins.clear();
    failedFiles.clear();
    initialIdentifiers.clear();
    initialCount = cache.getNumTypes();

    readKnownTypes (cache, [this] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& type : types)
            initialIdentifiers.insert (type.createIdentifierString());
    });
}

void ScanChanges::noteReplaced (const juce::String& path, const juce::Array<juce::PluginDescription>& previous,
                                const juce::Array<juce::PluginDescription>& found, bool fileChanged)
{
    std::unordered_set<juce::String> foundIdentifiers;

    for (auto& description : found)
    {
        const auto identifier = description.createIdentifierString();
        foundIdentifiers.insert (identifier);

        // An identifier absent at the start is left out here, because the summary lists it as new.
        if (fileChanged && initialIdentifiers.count (identifier) > 0)
            updatedPlugins[identifier] = { path, identifier };
    }

    for (auto& description : previous)
    {
        const auto identifier = description.createIdentifierString();

        // The details are copied now because the cache may no longer hold this description when
        // the summary is made.
        if (foundIdentifiers.count (identifier) == 0)
            removedPlugins[identifier] = { path, identifier, description.name, description.pluginFormatName,
                                           description.manufacturerName, description.category };
    }
}

void ScanChanges::noteMoved (const juce::PluginDescription& before, const juce::PluginDescription& after)
{
    // JUCE builds the identifier partly from the file path, so a move changes it. Adding the new
    // one to the starting set keeps the plug-in from counting as new: if A moves to B, the set
    // holds both and B adds 0. A plug-in that was itself new stays new, as its old identifier is
    // not in the set.
    if (initialIdentifiers.count (before.createIdentifierString()) > 0)
        initialIdentifiers.insert (after.createIdentifierString());
}

int ScanChanges::countNewPlugins (const juce::KnownPluginList& cache) const
{
    int added = 0;

    readKnownTypes (cache, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& type : types)
            if (initialIdentifiers.count (type.createIdentifierString()) == 0)
                ++added;
    });

    return added;
}

LastScanSummary ScanChanges::createSummary (const juce::KnownPluginList& cache, const PluginFileOf& fileOf) const
{
    LastScanSummary summary;
    summary.finishedAt = juce::Time::currentTimeMillis();
    summary.failedFiles = failedFiles;
    std::unordered_set<juce::String> identifiersNow;

    readKnownTypes (cache, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& type : types)
        {
            const auto identifier = type.createIdentifierString();
            identifiersNow.insert (identifier);

            // New is tested first, so an entry is listed as new or updated, never both; an updated
            // plug-in that has since left the cache is not listed.
            if (initialIdentifiers.count (identifier) == 0)
                summary.newPlugins.push_back ({ getPluginFileOf (fileOf, type.fileOrIdentifier), identifier });
            else if (const auto updated = updatedPlugins.find (identifier); updated != updatedPlugins.end())
                summary.updatedPlugins.push_back (updated->second);
        }
    });

    // A plug-in counts as removed only if it was there at the start and is gone now. One added and
    // dropped within the scan fails the first test, and one dropped and found again fails the
    // second.
    for (auto& [identifier, removed] : removedPlugins)
        if (initialIdentifiers.count (identifier) > 0 && identifiersNow.count (identifier) == 0)
            summary.removedPlugins.push_back (removed);

    return summary;
}
