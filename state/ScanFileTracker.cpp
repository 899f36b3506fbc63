/*
 * Keeps a map from path to stamp and a second map with the JSON text of each entry, both sorted by
 * path. load() fills the stamps through setStamp(), which drops the text of a changed stamp;
 * createDocument() makes the absent texts and joins them all, and save() writes the result.
 * hasChanged() compares a stored stamp with one that getCurrentStamp() takes from the disk.
 * createDocument() and save() are const but write to mutable members, so calls on one tracker must
 * not overlap between threads.
 */
#include "state/ScanFileTracker.h"

#include "state/FileInfo.h"
#include "state/FileReplacement.h"
#include "state/JsonString.h"
#include "state/JsonReader.h"
#include "state/SameText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // A missing property arrives as a void var and becomes 0, the stamp's value for unknown.
    juce::int64 toInt64 (const juce::var& value)
    {
        // A double outside the 64-bit range cannot be cast; clamp it instead.
        if (value.isDouble())
        {
            const auto number = static_cast<double> (value);

            if (std::isnan (number))
                return 0;

            // The literal is 2 to the power of 63, one more than the largest int64. That maximum
            // has no double of its own and rounds up to this value, hence >= and not >.
            if (number >= 9.2233720368547758e18)
                return std::numeric_limits<juce::int64>::max();

            if (number <= -9.2233720368547758e18)
                return std::numeric_limits<juce::int64>::min();

            return static_cast<juce::int64> (number);
        }

        return static_cast<juce::int64> (value);
    }

    // Deep enough for any bundle layout, and an end to a loop of links inside one.
    constexpr int maxBundleDepth = 8;

    /** Adds the files inside a bundle folder to its stamp: the newest time and the total size. */
    void addBundleContent (const juce::File& folder, const juce::File& skippedFolder, int depth, FileStamp& stamp)
    {
        // getCurrentStamp() starts at depth 1 for the bundle's own content, so the eighth level is
        // the last one read.
        if (depth > maxBundleDepth)
            return;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto child = entry.getFile();
            const auto info = getFileInfo (child);

            if (! info.has_value())
                continue;

            // A subfolder's own time and size are left out; only the files below it count.
            if (info->isDirectory)
            {
                if (child != skippedFolder)
                    addBundleContent (child, skippedFolder, depth + 1, stamp);

                continue;
            }

            // An older file put in place of another may leave the newest time as it was; the total
            // size then shows the change, unless both sizes are equal.
            stamp.modTime = std::max (stamp.modTime, info->modTimeNs);
            stamp.fileSize += info->size;
        }
    }

    std::string toJson (const juce::String& path, FileStamp stamp)
    {
        juce::MemoryOutputStream out;
        out << "  {\r\n    \"path\": ";
        writeJsonString (out, path);
        out << ",\r\n    \"modTime\": " << stamp.modTime << ",\r\n    \"fileSize\": " << stamp.fileSize << "\r\n  }";
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }
}

StateFileRead ScanFileTracker::load (const juce::File& file)
{
    entries.clear();
    jsonTexts.clear();

    juce::String text;

    if (const auto read = readStateFileText (file, text); read != StateFileRead::read)
        return read;

    const auto json = readJson ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

    if (! json.has_value() || ! json->isArray())
        return StateFileRead::damaged;

    for (const auto& element : *json->getArray())
    {
        const auto* object = element.getDynamicObject();

        if (object == nullptr)
            continue;

        const auto path = object->getProperty ("path").toString();

        if (path.isEmpty())
            continue;

        setStamp (path, { toInt64 (object->getProperty ("modTime")), toInt64 (object->getProperty ("fileSize")) });
    }

    return StateFileRead::read;
}

// The reference returned is to a member and its text holds until the next call rewrites it.
const std::string& ScanFileTracker::createDocument() const
{
    document.assign (entries.empty() ? "[]" : "[\r\n");

    // Both maps hold their keys in the same order, the texts' a subset of the entries'.
    auto text = jsonTexts.begin();

    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
    {
        // A key that differs belongs to a later entry, so this one has no text yet. With entries
        // a, b, c and texts a, c, the text of b goes in before that of c, and text then moves on
        // to c.
        if (text == jsonTexts.end() || ! isSameText (text->first, entry->first))
            text = jsonTexts.emplace_hint (text, entry->first, toJson (entry->first, entry->second));

        document += text->second;
        document += std::next (entry) != entries.end() ? ",\r\n" : "\r\n]";
        ++text;
    }

    return document;
}

bool ScanFileTracker::save (const juce::File& file) const
{
    const auto& bytes = createDocument();
    file.getParentDirectory().createDirectory();
    return replaceFileContent (file, bytes.data(), bytes.size());
}

FileStamp ScanFileTracker::getCurrentStamp (const juce::String& path)
{
    // Plug-in identifiers are not paths, and a juce::File made from one would be resolved
    // against the working folder (and assert).
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    const auto info = getFileInfo (file);

    if (! info.has_value())
        return {};

    FileStamp stamp { info->modTimeNs, info->size };

    // A bundle updated in place (its library replaced) keeps the folder's own time.
    if (info->isDirectory)
        addBundleContent (file, file.getChildFile ("Contents").getChildFile ("Resources"), 1, stamp);

    return stamp;
}

bool ScanFileTracker::hasChanged (const juce::String& path) const
{
    // updateFile() stores 0 and 0 for a path with nothing at it, which would equal the current
    // stamp while it stays missing; the test for existence makes it count as changed.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return true;

    const auto entry = entries.find (path);

    if (entry == entries.end())
        return true;

    return getCurrentStamp (path) != entry->second;
}

void ScanFileTracker::updateFile (const juce::String& path)
{
    setStamp (path, getCurrentStamp (path));
}

void ScanFileTracker::setStamp (const juce::String& path, FileStamp stamp)
{
    const auto [entry, isNew] = entries.try_emplace (path, stamp);

    if (! isNew && entry->second != stamp)
    {
        entry->second = stamp;
        // The text spells out the old stamp, so it must go with it.
        jsonTexts.erase (path);
    }
}

void ScanFileTracker::removeFile (const juce::String& path)
{
    // Both maps must let go of the key, as createDocument() relies on each text belonging to an
    // entry.
    entries.erase (path);
    jsonTexts.erase (path);
}
