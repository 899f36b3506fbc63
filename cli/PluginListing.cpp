#include "cli/PluginListing.h"

#include "state/ControlCharacters.h"
#include "state/JsonString.h"
#include "state/PluginPath.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace
{
    juce::StringArray rowOf (const juce::PluginDescription& d)
    {
        return { d.pluginFormatName, d.name, d.manufacturerName, d.category,
                 juce::String (d.numInputChannels) + "/" + juce::String (d.numOutputChannels),
                 d.fileOrIdentifier };
    }
}

PluginListing::PluginListing (juce::Array<juce::PluginDescription> list, std::vector<UncachedFile> files)
    : plugins (std::move (list)), uncached (std::move (files))
{
    std::stable_sort (plugins.begin(), plugins.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        if (const auto byFormat = a.pluginFormatName.compare (b.pluginFormatName); byFormat != 0)
            return byFormat < 0;

        if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
            return byName < 0;

        return a.fileOrIdentifier.compare (b.fileOrIdentifier) < 0;
    });
}

std::vector<PluginListing::UncachedFile> PluginListing::findUncachedFiles (const juce::Array<juce::PluginDescription>& list,
                                                                          const juce::StringArray& excluded,
                                                                          const ScanRecords::Records& records)
{
    std::unordered_set<juce::String> named;

    for (auto& plugin : list)
        named.insert (getPluginPathKey (plugin.fileOrIdentifier));

    std::vector<UncachedFile> files;

    const auto add = [&] (const juce::String& status, const juce::String& path, const juce::String& reason)
    {
        if (named.insert (getPluginPathKey (path)).second)
            files.push_back ({ status, path, reason });
    };

    for (auto& path : excluded)
    {
        const auto record = records.find (path);
        add ("excluded", path, record != records.end() ? record->second.exclusionReason : juce::String());
    }

    for (auto& [path, record] : records)
    {
        if (record.isIncompatible())
            add ("incompatible", path, record.incompatibleReason);
        else if (record.failed)
            add ("failed", path, {});
    }

    std::stable_sort (files.begin(), files.end(), [] (const UncachedFile& a, const UncachedFile& b)
    {
        return a.file.compare (b.file) < 0;
    });

    return files;
}

juce::String PluginListing::toTable() const
{
    std::vector<juce::StringArray> rows { { "Format", "Name", "Manufacturer", "Category", "In/Out", "File" } };

    for (auto& plugin : plugins)
    {
        auto row = rowOf (plugin);

        for (auto& cell : row)
            cell = escapeControlCharacters (cell);

        rows.push_back (row);
    }

    const auto numColumns = rows.front().size();
    std::vector<int> widths ((size_t) numColumns, 0);

    for (auto& row : rows)
        for (int c = 0; c < numColumns; ++c)
            widths[(size_t) c] = juce::jmax (widths[(size_t) c], row[c].length());

    juce::String table;

    for (auto& row : rows)
    {
        juce::String line;

        for (int c = 0; c < numColumns; ++c)
        {
            line += row[c];

            if (c + 1 < numColumns)
                line += juce::String::repeatedString (" ", widths[(size_t) c] - row[c].length() + 2);
        }

        table += line.trimEnd() + "\n";
    }

    return table;
}

juce::String PluginListing::toJson() const
{
    if (plugins.isEmpty() && uncached.empty())
        return "[]\n";

    juce::StringArray objects;

    for (auto& plugin : plugins)
    {
        objects.add ("  {\n"
                     "    \"format\": " + toJsonString (plugin.pluginFormatName) + ",\n"
                     "    \"name\": " + toJsonString (plugin.name) + ",\n"
                     "    \"manufacturer\": " + toJsonString (plugin.manufacturerName) + ",\n"
                     "    \"category\": " + toJsonString (plugin.category) + ",\n"
                     "    \"numInputs\": " + juce::String (plugin.numInputChannels) + ",\n"
                     "    \"numOutputs\": " + juce::String (plugin.numOutputChannels) + ",\n"
                     "    \"file\": " + toJsonString (plugin.fileOrIdentifier) + "\n"
                     "  }");
    }

    for (auto& file : uncached)
    {
        objects.add ("  {\n"
                     "    \"status\": " + toJsonString (file.status) + ",\n"
                     "    \"file\": " + toJsonString (file.file)
                     + (file.reason.isNotEmpty() ? ",\n    \"reason\": " + toJsonString (file.reason) : juce::String()) + "\n"
                     "  }");
    }

    return "[\n" + objects.joinIntoString (",\n") + "\n]\n";
}
