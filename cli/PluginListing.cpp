/*
 * Turns the cache's plug-ins and the library's rows into printable text. The constructor sorts the
 * plug-ins once, and both outputs walk them in that order. The table needs the plug-ins alone,
 * while the JSON also joins each one to its library row by identifier string and then appends an
 * object for every row that matched no plug-in. The small helpers build JSON fragments that start
 * with their own comma, so optional members can be chained without knowing which comes last.
 */
#include "cli/PluginListing.h"

#include "state/ControlCharacters.h"
#include "state/JsonString.h"
#include "state/PluginPath.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
    /** ",\n" and the row's "reason" and "lastAttempt" members, as far as it has them. */
    juce::String reasonAndAttempt (const PluginLibraryRow& row)
    {
        // Stays empty when there is neither a reason nor an attempt. Otherwise it begins with a
        // comma, so it may only follow a member already written.
        juce::String fields;

        if (const auto reason = row.getStatusReason(); reason.isNotEmpty())
            fields << ",\n    \"reason\": " << toJsonString (reason);

        const auto& attempt = row.lastAttempt;

        if (attempt.isEmpty())
            return fields;

        fields << ",\n    \"lastAttempt\": {\n"
               << "      \"startedAt\": " << toJsonString (juce::Time (attempt.startedAt).toISO8601 (true)) << ",\n"
               << "      \"durationMs\": " << attempt.durationMs << ",\n"
               << "      \"outcome\": " << toJsonString (attempt.outcome);

        if (attempt.detail.isNotEmpty())
            fields << ",\n      \"detail\": " << toJsonString (attempt.detail);

        // The lines are joined rather than appended one by one, so no comma trails the last one,
        // which JSON would not allow.
        if (! attempt.output.isEmpty())
        {
            juce::StringArray lines;

            for (auto& line : attempt.output)
                lines.add ("        " + toJsonString (line));

            fields << ",\n      \"output\": [\n" << lines.joinIntoString (",\n") << "\n      ]";
        }

        return fields + "\n    }";
    }

    juce::String statusFields (const PluginLibraryRow& row)
    {
        return ",\n    \"status\": " + toJsonString (row.getStatusWord().toLowerCase()) + reasonAndAttempt (row);
    }

    // The order of these cells must match the header row in toTable, since columns are paired by
    // index alone.
    juce::StringArray rowOf (const juce::PluginDescription& d, const juce::String& file)
    {
        return { d.pluginFormatName, d.name, d.manufacturerName, d.category,
                 juce::String (d.numInputChannels) + "/" + juce::String (d.numOutputChannels), file };
    }
}

PluginListing::PluginListing (juce::Array<juce::PluginDescription> list, std::vector<PluginLibraryRow> libraryRows,
                              PluginFileOf fileOf)
    : plugins (std::move (list)), rows (std::move (libraryRows)), fileOfIdentifier (std::move (fileOf))
{
    // Plug-ins that tie on all three keys keep the order they came in, so the same cache prints
    // the same way each time.
    std::stable_sort (plugins.begin(), plugins.end(), [this] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        if (const auto byFormat = a.pluginFormatName.compare (b.pluginFormatName); byFormat != 0)
            return byFormat < 0;

        if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
            return byName < 0;

        // The "this->" is needed: the constructor's parameter has the same name as the method and
        // has already been moved from.
        return this->fileOf (a).compare (this->fileOf (b)) < 0;
    });
}

juce::String PluginListing::toTable() const
{
    std::vector<juce::StringArray> cells { { "Format", "Name", "Manufacturer", "Category", "In/Out", "File" } };
    cells.reserve ((size_t) plugins.size() + 1);

    for (auto& plugin : plugins)
    {
        auto row = rowOf (plugin, fileOf (plugin));

        // Escaping comes before the widths are measured, because an escaped character takes more
        // columns than the one it replaces.
        for (auto& cell : row)
            cell = escapeControlCharacters (cell);

        cells.push_back (row);
    }

    const auto numColumns = cells.front().size();
    std::vector<int> widths ((size_t) numColumns, 0);

    for (auto& row : cells)
        for (int c = 0; c < numColumns; ++c)
            widths[(size_t) c] = juce::jmax (widths[(size_t) c], row[c].length());

    // Joined once at the end: a String grown line by line looks for its own end and copies
    // itself at every line, which takes the square of the table's length.
    juce::StringArray lines;
    lines.ensureStorageAllocated ((int) cells.size());

    for (auto& row : cells)
    {
        juce::String line;

        for (int c = 0; c < numColumns; ++c)
        {
            line += row[c];

            // Pads to the column's width plus the gap: in a column 12 wide, "Reverb" gets 12 - 6 +
            // 2 = 8 blanks. The last column gets none.
            if (c + 1 < numColumns)
                line += juce::String::repeatedString (" ", widths[(size_t) c] - row[c].length() + 2);
        }

        // An empty last cell would otherwise leave the padding of the column before it at the end
        // of the row.
        lines.add (line.trimEnd());
    }

    return lines.joinIntoString ("\n") + "\n";
}

juce::String PluginListing::toJson() const
{
    // Holds pointers into rows, which stay valid because this const method never changes that
    // vector.
    std::unordered_map<juce::String, const PluginLibraryRow*> rowOfPlugin;
    std::vector<const PluginLibraryRow*> uncached;

    // Every plug-in is entered with a null row first, so that the lookup below can tell a cached
    // identifier from an unknown one.
    for (auto& plugin : plugins)
        rowOfPlugin.emplace (plugin.createIdentifierString(), nullptr);

    for (auto& row : rows)
    {
        // A row without an identifier, or with one that no plug-in has, describes a file to be
        // listed separately. If two rows share an identifier, the later one is used.
        if (const auto found = rowOfPlugin.find (row.identifier); row.identifier.isNotEmpty() && found != rowOfPlugin.end())
            found->second = &row;
        else
            uncached.push_back (&row);
    }

    std::stable_sort (uncached.begin(), uncached.end(),
                      [] (const PluginLibraryRow* a, const PluginLibraryRow* b) { return a->file.compare (b->file) < 0; });

    if (plugins.isEmpty() && uncached.empty())
        return "[]\n";

    juce::StringArray objects;

    for (auto& plugin : plugins)
    {
        // The key is always present, as it was entered above. Null means no row matched, and the
        // object then carries no status members.
        const auto* row = rowOfPlugin[plugin.createIdentifierString()];

        objects.add ("  {\n"
                     "    \"format\": " + toJsonString (plugin.pluginFormatName) + ",\n"
                     "    \"name\": " + toJsonString (plugin.name) + ",\n"
                     "    \"manufacturer\": " + toJsonString (plugin.manufacturerName) + ",\n"
                     "    \"category\": " + toJsonString (plugin.category) + ",\n"
                     "    \"numInputs\": " + juce::String (plugin.numInputChannels) + ",\n"
                     "    \"numOutputs\": " + juce::String (plugin.numOutputChannels) + ",\n"
                     "    \"file\": " + toJsonString (fileOf (plugin))
                     + (juce::File::isAbsolutePath (plugin.fileOrIdentifier)
                            ? juce::String()
                            : ",\n    \"uri\": " + toJsonString (plugin.fileOrIdentifier))
                     + (row != nullptr ? statusFields (*row) : juce::String()) + "\n"
                     "  }");
    }

    for (auto* row : uncached)
    {
        // Compared before lower-casing, so the capital matters here. Only these rows print a name
        // and format.
        const bool removed = row->getStatusWord() == "Removed";

        objects.add ("  {\n"
                     "    \"status\": " + toJsonString (row->getStatusWord().toLowerCase()) + ",\n"
                     "    \"file\": " + toJsonString (row->file)
                     + (removed ? ",\n    \"name\": " + toJsonString (row->name) + ",\n    \"format\": " + toJsonString (row->format)
                                : juce::String())
                     + reasonAndAttempt (*row) + "\n"
                     "  }");
    }

    return "[\n" + objects.joinIntoString (",\n") + "\n]\n";
}
