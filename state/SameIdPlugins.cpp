/*
 * Groups the list's indices by format and unique ID, then reduces each group to the distinct files
 * behind it. A group that spans two or more files yields one result per member, naming the files
 * other than its own. The map hands the groups over in ID order, so the results are sorted by
 * index at the end.
 */
#include "state/SameIdPlugins.h"

#include "state/PluginPath.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

std::vector<PluginWithSameId> findPluginsWithSameId (const juce::Array<juce::PluginDescription>& plugins,
                                                     const PluginFileOf& fileOf)
{
    std::map<std::pair<juce::String, int>, std::vector<int>> byId;

    for (int i = 0; i < plugins.size(); ++i)
        byId[{ plugins.getReference (i).pluginFormatName, plugins.getReference (i).uniqueId }].push_back (i);

    std::vector<PluginWithSameId> found;

    for (const auto& [id, indices] : byId)
    {
        if (indices.size() < 2)
            continue;

        // Each file once, as the list first names it.
        juce::StringArray files, keys;
        std::unordered_set<juce::String> seen;

        for (auto index : indices)
        {
            const auto file = getPluginFileOf (fileOf, plugins.getReference (index).fileOrIdentifier);

            if (auto key = getPluginPathKey (file); seen.insert (key).second)
            {
                files.add (file);
                keys.add (key);
            }
        }

        if (files.size() < 2)
            continue;

        // With entries of files A, A and B in a group, files holds A and B: both entries of A get
        // B, and the entry of B gets A.
        for (auto index : indices)
        {
            const auto ownKey = getPluginPathKey (getPluginFileOf (fileOf, plugins.getReference (index).fileOrIdentifier));
            PluginWithSameId twin;
            twin.index = index;

            for (int f = 0; f < files.size(); ++f)
                if (keys[f] != ownKey)
                    twin.otherFiles.add (files[f]);

            found.push_back (std::move (twin));
        }
    }

    std::sort (found.begin(), found.end(),
               [] (const PluginWithSameId& a, const PluginWithSameId& b) { return a.index < b.index; });
    return found;
}
