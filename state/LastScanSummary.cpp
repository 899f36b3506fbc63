#include "state/LastScanSummary.h"

#include "state/FileReplacement.h"
#include "state/JsonString.h"
#include "state/JsonReader.h"
#include "state/PluginPath.h"

#include <algorithm>
#include <unordered_set>

namespace
{
    const juce::Array<juce::var>& arrayOf (const juce::var& value)
    {
        static const juce::Array<juce::var> none;
        const auto* array = value.getArray();
        return array != nullptr ? *array : none;
    }

    void writeField (juce::OutputStream& out, const char* name, const juce::String& text, bool first = false)
    {
        out << (first ? "\"" : ",\"") << name << "\":";
        writeJsonString (out, text);
    }

    template <typename Item, typename Write>
    void writeArray (juce::OutputStream& out, const char* name, const std::vector<Item>& items, Write&& write)
    {
        out << ",\n\"" << name << "\":[";

        for (size_t i = 0; i < items.size(); ++i)
        {
            out << (i > 0 ? ",\n{" : "\n{");
            write (items[i]);
            out << "}";
        }

        out << "]";
    }
} // namespace

LastScanSummary LastScanSummary::load (const juce::File& file)
{
    LastScanSummary summary;
    read (file, summary);
    return summary;
}

StateFileRead LastScanSummary::read (const juce::File& file, LastScanSummary& summary)
{
    summary = {};
    juce::MemoryBlock bytes;

    if (const auto result = readStateFileContent (file, bytes); result != StateFileRead::read)
        return result;

    const auto parsed = readJson ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });

    if (! parsed.has_value() || ! parsed->isObject())
        return StateFileRead::damaged;

    const auto& root = *parsed;

    const auto finished = root["finishedAt"];
    summary.finishedAt = finished.isInt() || finished.isInt64() ? (juce::int64) finished : 0;

    for (auto& key : { std::make_pair ("new", &summary.newPlugins), std::make_pair ("updated", &summary.updatedPlugins) })
        for (auto& item : arrayOf (root[key.first]))
            if (item.isObject())
                key.second->push_back ({ item["file"].toString(), item["identifier"].toString() });

    for (auto& item : arrayOf (root["removed"]))
        if (item.isObject())
            summary.removedPlugins.push_back ({ item["file"].toString(), item["identifier"].toString(),
                                                item["name"].toString(), item["format"].toString(),
                                                item["vendor"].toString(), item["category"].toString() });

    for (auto& item : arrayOf (root["failed"]))
        if (item.isString())
            summary.failedFiles.add (item.toString());

    return StateFileRead::read;
}

bool LastScanSummary::save (const juce::File& file) const
{
    juce::MemoryOutputStream out;
    out << "{\"finishedAt\":" << finishedAt;

    const auto writePlugin = [&out] (const Plugin& p)
    {
        writeField (out, "file", p.file, true);
        writeField (out, "identifier", p.identifier);
    };

    writeArray (out, "new", newPlugins, writePlugin);
    writeArray (out, "updated", updatedPlugins, writePlugin);
    writeArray (out, "removed", removedPlugins, [&out] (const RemovedPlugin& p)
    {
        writeField (out, "file", p.file, true);
        writeField (out, "identifier", p.identifier);
        writeField (out, "name", p.name);
        writeField (out, "format", p.format);
        writeField (out, "vendor", p.vendor);
        writeField (out, "category", p.category);
    });

    out << ",\n\"failed\":[";

    for (int i = 0; i < failedFiles.size(); ++i)
    {
        out << (i > 0 ? ",\n" : "\n");
        writeJsonString (out, failedFiles[i]);
    }

    out << "]}\n";

    file.getParentDirectory().createDirectory();
    return replaceFileContent (file, out.getData(), out.getDataSize());
}

void LastScanSummary::replaceFiles (const juce::StringArray& files, const LastScanSummary& newer)
{
    std::unordered_set<juce::String> keys;

    for (auto& f : files)
        keys.insert (getPluginPathKey (f));

    const auto isGiven = [&keys] (const juce::String& path) { return keys.count (getPluginPathKey (path)) > 0; };

    const auto drop = [&isGiven] (auto& items)
    {
        items.erase (std::remove_if (items.begin(), items.end(), [&] (const auto& p) { return isGiven (p.file); }),
                     items.end());
    };

    drop (newPlugins);
    drop (updatedPlugins);
    drop (removedPlugins);

    juce::StringArray keptFailures;

    for (auto& f : failedFiles)
        if (! isGiven (f))
            keptFailures.add (f);

    failedFiles = keptFailures;

    newPlugins.insert (newPlugins.end(), newer.newPlugins.begin(), newer.newPlugins.end());
    updatedPlugins.insert (updatedPlugins.end(), newer.updatedPlugins.begin(), newer.updatedPlugins.end());
    removedPlugins.insert (removedPlugins.end(), newer.removedPlugins.begin(), newer.removedPlugins.end());
    failedFiles.addArray (newer.failedFiles);
    finishedAt = newer.finishedAt;
}
