/*
 * Writes the summary of the latest scan as JSON, reads it back, and folds a scan of given files
 * into the summary stored before it. Reading is lenient with the lists, where an entry of the
 * wrong type is skipped, but strict with the two optional count objects, which are taken whole or
 * not at all. Writer and reader spell the same keys separately, so a key changed in one must
 * change in the other. Files are matched by path key, not by raw text, when one scan's entries
 * replace another's.
 */
#include "state/LastScanSummary.h"

#include "state/FileReplacement.h"
#include "state/JsonString.h"
#include "state/JsonReader.h"
#include "state/PluginPath.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace
{
    // Lets a caller loop over a value that may be absent or no array: either gives the shared
    // empty one. Otherwise the reference points into the value's own array, so the value must
    // outlive it.
    const juce::Array<juce::var>& arrayOf (const juce::var& value)
    {
        static const juce::Array<juce::var> none;
        const auto* array = value.getArray();
        return array != nullptr ? *array : none;
    }

    // Only an object's first field passes first = true, which leaves out the separating comma. The
    // name is written as it is, so it must need no JSON escaping.
    void writeField (juce::OutputStream& out, const char* name, const juce::String& text, bool first = false)
    {
        out << (first ? "\"" : ",\"") << name << "\":";
        writeJsonString (out, text);
    }

    // Starts with a comma, so the enclosing object must already hold a member; save writes
    // "finishedAt" before any list. The callback writes only what goes between an item's braces.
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

    /** A count of the file: a whole number from zero up that an int holds. */
    std::optional<int> readCount (const juce::var& value)
    {
        // A missing key, a string or a number with a fraction part is refused here, not converted.
        if (! (value.isInt() || value.isInt64()))
            return {};

        // Compared at 64 bits before narrowing: 4294967297 is refused, where a plain cast to int
        // would make it 1.
        const auto number = (juce::int64) value;

        if (number < 0 || number > std::numeric_limits<int>::max())
            return {};

        return (int) number;
    }

    /** One scan's counts, or nothing when the object is not all there: a line of a view made of
        half of them would say what no scan found. "files" is read only where one is written.
    */
    std::optional<LastScanSummary::Counts> readCounts (const juce::var& object, bool withFiles)
    {
        if (! object.isObject())
            return {};

        const auto finished = object["finishedAt"];

        if (! (finished.isInt() || finished.isInt64()))
            return {};

        LastScanSummary::Counts counts;
        counts.finishedAt = (juce::int64) finished;

        // Each key is paired with the member of the local counts that it fills, so the loop below
        // can check all of them alike.
        std::vector<std::pair<const char*, int*>> fields { { "new", &counts.newPlugins },
                                                           { "updated", &counts.updatedPlugins },
                                                           { "removed", &counts.removedPlugins },
                                                           { "failed", &counts.failedFiles } };

        if (withFiles)
            fields.push_back ({ "files", &counts.files });

        for (auto& [name, target] : fields)
        {
            const auto count = readCount (object[name]);

            if (! count.has_value())
                return {};

            *target = *count;
        }

        return counts;
    }

    // Takes the same withFiles as the readCounts call for that object: with it set, readCounts
    // refuses an object that has no "files".
    void writeCounts (juce::OutputStream& out, const char* name, const LastScanSummary::Counts& counts, bool withFiles)
    {
        out << ",\n\"" << name << "\":{\"finishedAt\":" << counts.finishedAt;

        if (withFiles)
            out << ",\"files\":" << counts.files;

        out << ",\"new\":" << counts.newPlugins << ",\"updated\":" << counts.updatedPlugins
            << ",\"removed\":" << counts.removedPlugins << ",\"failed\":" << counts.failedFiles << "}";
    }

    /** What the summary's own lists hold, as counts. */
    LastScanSummary::Counts countsOf (const LastScanSummary& summary)
    {
        // The files count stays zero, as the lists do not tell how many files a scan was given;
        // afterScanOfFiles fills it in.
        LastScanSummary::Counts counts;
        counts.finishedAt = summary.finishedAt;
        counts.newPlugins = (int) summary.newPlugins.size();
        counts.updatedPlugins = (int) summary.updatedPlugins.size();
        counts.removedPlugins = (int) summary.removedPlugins.size();
        counts.failedFiles = summary.failedFiles.size();
        return counts;
    }
} // namespace

LastScanSummary::Counts LastScanSummary::getFullScan() const
{
    return fullScan.value_or (countsOf (*this));
}

LastScanSummary LastScanSummary::load (const juce::File& file)
{
    LastScanSummary summary;
    read (file, summary);
    return summary;
}

StateFileRead LastScanSummary::read (const juce::File& file, LastScanSummary& summary)
{
    // Cleared before anything can fail, so a summary that the caller uses again keeps nothing of
    // its old content when the file is missing or damaged.
    summary = {};
    juce::MemoryBlock bytes;

    if (const auto result = readStateFileContent (file, bytes); result != StateFileRead::read)
        return result;

    const auto parsed = readJson ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });

    if (! parsed.has_value() || ! parsed->isObject())
        return StateFileRead::damaged;

    const auto& root = *parsed;

    const auto finished = root["finishedAt"];
    // A time that is missing or not a whole number becomes zero, and the lists are still read.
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

    // Counts that are absent or incomplete leave the optional empty without making the file
    // damaged; getFullScan then counts the lists instead.
    summary.fullScan = readCounts (root["fullScan"], false);
    summary.scanOfFiles = readCounts (root["scanOfFiles"], true);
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

    // These entries are plain strings, so writeArray, which puts braces around each item, does not
    // fit.
    out << ",\n\"failed\":[";

    for (int i = 0; i < failedFiles.size(); ++i)
    {
        out << (i > 0 ? ",\n" : "\n");
        writeJsonString (out, failedFiles[i]);
    }

    out << "]";

    // After the lists, which older readers take as they are: they pass over these.
    if (fullScan.has_value())
        writeCounts (out, "fullScan", *fullScan, false);

    if (scanOfFiles.has_value())
        writeCounts (out, "scanOfFiles", *scanOfFiles, true);

    out << "}\n";

    file.getParentDirectory().createDirectory();
    return replaceFileContent (file, out.getData(), out.getDataSize());
}

void LastScanSummary::replaceFiles (const juce::StringArray& files, const LastScanSummary& newer)
{
    std::unordered_set<juce::String> keys;

    for (auto& f : files)
        keys.insert (getPluginPathKey (f));

    const auto isGiven = [&keys] (const juce::String& path) { return keys.count (getPluginPathKey (path)) > 0; };

    // Generic because removed plug-ins have a type of their own; it needs only a file member, and
    // the entries that stay keep their order.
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

    // Added after the drop, which would otherwise take these out too. With A given, a stored "new"
    // list of A and B and a newer "updated" list of A, "new" ends as B and "updated" gains A.
    newPlugins.insert (newPlugins.end(), newer.newPlugins.begin(), newer.newPlugins.end());
    updatedPlugins.insert (updatedPlugins.end(), newer.updatedPlugins.begin(), newer.updatedPlugins.end());
    removedPlugins.insert (removedPlugins.end(), newer.removedPlugins.begin(), newer.removedPlugins.end());
    failedFiles.addArray (newer.failedFiles);
    finishedAt = newer.finishedAt;
}

LastScanSummary LastScanSummary::afterScanOfFiles (const LastScanSummary& stored, const juce::StringArray& files,
                                                   const LastScanSummary& scanOfGivenFiles)
{
    auto kept = stored;
    // Counted from the stored summary, not from the copy whose lists change next. Once set, it
    // passes unchanged through further scans of given files.
    kept.fullScan = stored.getFullScan();
    kept.replaceFiles (files, scanOfGivenFiles);

    std::unordered_set<juce::String> keys;

    for (auto& f : files)
        keys.insert (getPluginPathKey (f));

    auto own = countsOf (scanOfGivenFiles);
    // Counts distinct keys, so a path given twice counts once.
    own.files = (int) keys.size();
    kept.scanOfFiles = own;
    return kept;
}
