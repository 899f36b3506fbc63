#include "cli/PluginListing.h"

#include "cli/ControlCharacters.h"
#include "state/JsonString.h"

#include <algorithm>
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

PluginListing::PluginListing (juce::Array<juce::PluginDescription> list)
    : plugins (std::move (list))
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
    if (plugins.isEmpty())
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

    return "[\n" + objects.joinIntoString (",\n") + "\n]\n";
}
