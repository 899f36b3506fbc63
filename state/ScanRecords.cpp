/*
 * Keeps one record per path in memory and stores changes in a file of JSON lines, one object each.
 * load() replays the lines in order, so the last line of a path wins. change() updates the
 * records, the output total and the identifier index together and returns the line to write, which
 * update() and updateAll() pass on to append(). rewrite() replaces the file with one line per
 * record once outdated lines pile up. load() has to come first, as it sets the file and the valid
 * length that append() builds on.
 */
#include "state/ScanRecords.h"

#include "state/FileReplacement.h"
#include "state/JsonString.h"
#include "state/DamagedStateFile.h"
#include "state/JsonReader.h"
#include "state/Utf8.h"

#include <cstring>
#include <limits>
#include <optional>

namespace
{
    // A record is a handful of short fields; a longer line is no record.
    constexpr int maxLineBytes = 256 * 1024;

    // Takes whole numbers only: a decimal, a string or a missing value becomes 0.
    juce::int64 toInt64 (const juce::var& value)
    {
        return value.isInt() || value.isInt64() ? static_cast<juce::int64> (value) : 0;
    }

    FileStamp readStamp (const juce::var& object)
    {
        return { toInt64 (object["modTime"]), toInt64 (object["fileSize"]) };
    }

    // Begins with a comma, so another member of the object must already stand before it.
    void writeStamp (juce::MemoryOutputStream& out, const char* name, FileStamp stamp)
    {
        out << ",\"" << name << "\":{\"modTime\":" << stamp.modTime << ",\"fileSize\":" << stamp.fileSize << "}";
    }

    // A scan makes two attempts on a file at most; more in a line are no record of ours.
    constexpr size_t maxEarlierAttempts = 8;

    // The extra byte per line lets empty lines count too, so a flood of them cannot pass for no
    // output.
    size_t outputBytes (const ScanAttempt& attempt)
    {
        size_t bytes = 0;

        for (auto& line : attempt.output)
            bytes += line.getNumBytesAsUTF8() + 1;

        return bytes;
    }

    size_t outputBytes (const ScanRecord& record)
    {
        auto bytes = outputBytes (record.lastAttempt);

        for (auto& attempt : record.earlierAttempts)
            bytes += outputBytes (attempt);

        return bytes;
    }

    ScanAttempt readAttempt (const juce::var& object)
    {
        ScanAttempt attempt;
        attempt.startedAt = toInt64 (object["startedAt"]);
        // Clamped before the cast, as int cannot hold every 64-bit value: 3000000000 becomes
        // 2147483647, and a negative duration becomes 0.
        attempt.durationMs = (int) juce::jlimit ((juce::int64) 0, (juce::int64) std::numeric_limits<int>::max(),
                                                 toInt64 (object["durationMs"]));
        attempt.outcome = object["outcome"].toString();
        attempt.detail = object["detail"].toString();

        // getArray() gives null for anything but an array, so a missing list leaves the output
        // empty.
        if (const auto* lines = object["output"].getArray())
            for (auto& line : *lines)
                if (line.isString())
                    attempt.output.add (line.toString());

        return attempt;
    }

    void writeAttempt (juce::MemoryOutputStream& out, const ScanAttempt& attempt)
    {
        out << "{\"startedAt\":" << attempt.startedAt << ",\"durationMs\":" << attempt.durationMs
            << ",\"outcome\":";
        writeJsonString (out, attempt.outcome);

        // An empty detail or output is left out of the line and reads back as empty.
        if (attempt.detail.isNotEmpty())
        {
            out << ",\"detail\":";
            writeJsonString (out, attempt.detail);
        }

        if (! attempt.output.isEmpty())
        {
            out << ",\"output\":[";

            for (int i = 0; i < attempt.output.size(); ++i)
            {
                if (i > 0)
                    out << ",";

                writeJsonString (out, attempt.output[i]);
            }

            out << "]";
        }

        out << "}";
    }

    // Elements that are not objects are skipped, while a missing field only leaves its text empty.
    std::vector<RecordedPlugin> readPlugins (const juce::var& list)
    {
        std::vector<RecordedPlugin> plugins;

        if (const auto* array = list.getArray())
            for (auto& plugin : *array)
                if (plugin.isObject())
                    plugins.push_back ({ plugin["name"].toString(), plugin["format"].toString(),
                                         plugin["vendor"].toString(), plugin["category"].toString(),
                                         plugin["identifier"].toString() });

        return plugins;
    }

    void writePlugins (juce::MemoryOutputStream& out, const std::vector<RecordedPlugin>& plugins)
    {
        out << "[";

        for (size_t i = 0; i < plugins.size(); ++i)
        {
            const auto& plugin = plugins[i];
            out << (i > 0 ? ",{\"name\":" : "{\"name\":");
            writeJsonString (out, plugin.name);
            out << ",\"format\":";
            writeJsonString (out, plugin.format);
            out << ",\"vendor\":";
            writeJsonString (out, plugin.vendor);
            out << ",\"category\":";
            writeJsonString (out, plugin.category);
            out << ",\"identifier\":";
            writeJsonString (out, plugin.identifier);
            out << "}";
        }

        out << "]";
    }

    /** The record of one line, or nothing when the line is not one. */
    std::optional<std::pair<juce::String, ScanRecord>> parseLine (const juce::String& line)
    {
        // A line over the limit is not parsed at all, and load() counts it as damaged.
        if (line.getNumBytesAsUTF8() > (size_t) maxLineBytes)
            return {};

        const auto parsed = readJson ({ line.toRawUTF8(), line.getNumBytesAsUTF8() });

        if (! parsed.has_value() || ! parsed->isObject())
            return {};

        const auto& object = *parsed;

        const auto path = object["path"];

        // The path is the record's key, so a line without one cannot be assigned to a file.
        if (! path.isString() || path.toString().isEmpty())
            return {};

        // toLine() leaves out what is not set, so each member below is optional and the record's
        // defaults stand where it is absent.
        ScanRecord record;

        if (const auto excluded = object["excluded"]; excluded.isObject())
        {
            record.exclusionReason = excluded["reason"].toString();
            record.excludedStamp = readStamp (excluded);
        }

        // A missing flag is a void var, which converts to false.
        record.attemptDue = static_cast<bool> (object["attemptDue"]);

        if (const auto hangs = object["alwaysHangs"]; hangs.isObject())
            record.alwaysHangsStamp = readStamp (hangs);

        record.crashSuspect = static_cast<bool> (object["crashSuspect"]);
        record.failed = static_cast<bool> (object["failed"]);
        record.holdsNoPlugin = static_cast<bool> (object["holdsNoPlugin"]);

        if (const auto incompatible = object["incompatible"]; incompatible.isObject())
        {
            record.incompatibleReason = incompatible["reason"].toString();
            record.incompatibleStamp = readStamp (incompatible);
        }

        if (const auto attempt = object["lastAttempt"]; attempt.isObject())
            record.lastAttempt = readAttempt (attempt);

        // The first eight objects are kept and further ones dropped, without rejecting the line.
        if (const auto* earlier = object["earlierAttempts"].getArray())
            for (auto& attempt : *earlier)
                if (attempt.isObject() && record.earlierAttempts.size() < maxEarlierAttempts)
                    record.earlierAttempts.push_back (readAttempt (attempt));

        record.excludedPlugins = readPlugins (object["excludedPlugins"]);

        // The two parts are read as a pair: when "as" is no string, the plug-ins beside it are
        // ignored too.
        if (const auto sameUri = object["sameUri"]; sameUri.isObject() && sameUri["as"].isString())
        {
            record.sameUriAs = sameUri["as"].toString();
            record.sameUriPlugins = readPlugins (sameUri["plugins"]);
        }

        if (const auto* identifiers = object["pluginIdentifiers"].getArray())
            for (auto& identifier : *identifiers)
                if (identifier.isString() && identifier.toString().isNotEmpty())
                    record.pluginIdentifiers.addIfNotAlreadyThere (identifier.toString());

        return std::make_pair (path.toString(), record);
    }
} // namespace

ScanRecords::LoadResult ScanRecords::load (const juce::File& recordsFile)
{
    // Set before anything can fail, so that append() and rewrite() have their target even when
    // there is no file yet.
    file = recordsFile;
    records.clear();
    filesOfIdentifiers.clear();
    numLines = 0;
    numDamagedLines = 0;
    validLength = 0;
    totalOutputBytes = 0;

    juce::MemoryBlock bytes;

    // A missing file counts as loaded with no records; the first append() creates it.
    if (const auto read = readStateFileContent (file, bytes); read != StateFileRead::read)
        return read == StateFileRead::missing ? LoadResult::loaded : LoadResult::damaged;

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    size_t start = 0;

    while (start < size)
    {
        const auto* end = static_cast<const char*> (std::memchr (data + start, '\n', size - start));

        // The last line has no line end: its writer died before finishing it.
        if (end == nullptr)
            break;

        // With start at 0 and the line end at offset 40, length is 40, and start and validLength
        // both become 41, the first byte after the line end.
        const auto length = (size_t)(end - (data + start));
        const auto* lineStart = data + start;
        start += length + 1;
        // Moves on for blank and damaged lines too, since it marks the end of the last finished
        // line and not of the last good record.
        validLength = (juce::int64)start;

        // Each line stands alone, so one that a disk error or an edit spoilt costs only its own
        // record: losing them all would make every exclusion of the scanner pass for the user's.
        // Nothing the scanner writes holds bytes that are not UTF-8, which JUCE's strings
        // would read past.
        if (! isValidUtf8 (lineStart, length) || std::memchr (lineStart, 0, length) != nullptr)
        {
            ++numDamagedLines;
            continue;
        }

        // trimEnd() also takes off the "\r" that an editor may have put before the line end.
        const auto text = juce::String::fromUTF8 (lineStart, (int)length).trimEnd();

        if (text.isEmpty())
            continue;

        const auto parsed = parseLine (text);

        if (! parsed.has_value())
        {
            ++numDamagedLines;
            continue;
        }

        // Counts lines and not records: a path written three times adds three, and
        // needsCompaction() weighs that surplus.
        ++numLines;

        // An empty record cancels the earlier lines of its path, so records never holds an empty
        // one.
        if (parsed->second.isEmpty())
            records.erase (parsed->first);
        else
            records[parsed->first] = parsed->second;
    }

    // Not one record among lines that cannot be read: no file the scanner wrote, whose bytes
    // are its owner's to keep aside rather than ours to write over.
    if (numLines == 0 && numDamagedLines > 0)
    {
        // With these back at 0 the object stands as it does after a missing file.
        numDamagedLines = 0;
        validLength = 0;
        return LoadResult::damaged;
    }

    // Done after the replay, so that replaced records leave nothing in the total or the index. The
    // map's order decides here who gets an identifier that several files claim: the first path.
    for (auto& entry : records)
    {
        totalOutputBytes += outputBytes (entry.second);
        indexIdentifiers (entry.first, entry.second);
    }

    return LoadResult::loaded;
}

// Gives a copy, and an empty record for an unknown path.
ScanRecord ScanRecords::get (const juce::String& path) const
{
    const auto found = records.find (path);
    return found != records.end() ? found->second : ScanRecord();
}

// An identifier that no record claims comes back unchanged, so the result is not necessarily a
// path.
juce::String ScanRecords::getPluginFile (const juce::String& fileOrIdentifier) const
{
    if (juce::File::isAbsolutePath (fileOrIdentifier))
        return fileOrIdentifier;

    const auto found = filesOfIdentifiers.find (fileOrIdentifier);
    return found != filesOfIdentifiers.end() ? found->second : fileOrIdentifier;
}

// emplace() does nothing for a key already present, which is what keeps the earlier claim.
void ScanRecords::indexIdentifiers (const juce::String& path, const ScanRecord& record)
{
    // Two files claiming one identifier is a clash of plug-ins, not of records: the one that
    // claimed it first keeps it until it lets go.
    for (auto& identifier : record.pluginIdentifiers)
        filesOfIdentifiers.emplace (identifier, path);
}

// The search for a new owner passes over the path itself, so it does not matter that change()
// calls this while records still holds the old record.
void ScanRecords::unindexIdentifiers (const juce::String& path, const ScanRecord& record)
{
    for (auto& identifier : record.pluginIdentifiers)
    {
        const auto found = filesOfIdentifiers.find (identifier);

        // An entry that names another file is that file's claim and must stay.
        if (found == filesOfIdentifiers.end() || found->second != path)
            continue;

        // Erased before the search, as emplace() would otherwise leave the old owner in place. Of
        // several other claimants, the first in path order gets the identifier.
        filesOfIdentifiers.erase (found);

        // Another file that claims it too takes it over.
        for (auto& [otherPath, other] : records)
        {
            if (otherPath != path && other.pluginIdentifiers.contains (identifier))
            {
                filesOfIdentifiers.emplace (identifier, otherPath);
                break;
            }
        }
    }
}

// Returns nothing when the record equals the one held, which tells the callers that there is no
// line to write. Otherwise memory is up to date on return, before anything is written.
std::optional<juce::String> ScanRecords::change (const juce::String& path, const ScanRecord& newRecord)
{
    const auto previous = get (path);

    if (previous == newRecord)
        return {};

    auto record = newRecord;
    // The old output leaves the total first, so that a replaced record is not charged twice. The
    // total is unsigned, and jmin keeps it from wrapping around below 0.
    totalOutputBytes -= juce::jmin (totalOutputBytes, outputBytes (previous));

    // Over the limit, the new record keeps its attempts and loses only their output lines. If the
    // limit were 1000, with 950 counted and 80 to come, 1030 would be too many and the total would
    // stay at 950; exactly 1000 would still fit.
    if (totalOutputBytes + outputBytes (record) > maxTotalOutputBytes)
    {
        record.lastAttempt.output.clear();

        for (auto& attempt : record.earlierAttempts)
            attempt.output.clear();
    }

    totalOutputBytes += outputBytes (record);

    // An unchanged list is left alone, which keeps its claims and spares the walk through all
    // records.
    if (previous.pluginIdentifiers != record.pluginIdentifiers)
    {
        unindexIdentifiers (path, previous);
        indexIdentifiers (path, record);
    }

    if (record.isEmpty())
        records.erase (path);
    else
        records[path] = record;

    // Made for an empty record too, since without that line the next load() would bring the old
    // record back.
    return toLine (path, record);
}

bool ScanRecords::update (const juce::String& path, const ScanRecord& newRecord)
{
    const auto line = change (path, newRecord);

    // An unchanged record is a success that does not touch the file.
    if (! line.has_value())
        return true;

    juce::MemoryOutputStream text;
    text << *line << "\n";
    return append (text.getData(), text.getDataSize(), 1);
}

bool ScanRecords::updateAll (const std::vector<std::pair<juce::String, ScanRecord>>& changes)
{
    juce::MemoryOutputStream lines;
    int numNewLines = 0;

    // Changes apply in the order given, so a path that comes twice with different records gets two
    // lines, and the later one wins at the next load().
    for (const auto& [path, record] : changes)
    {
        if (const auto line = change (path, record))
        {
            lines << *line << "\n";
            ++numNewLines;
        }
    }

    if (numNewLines == 0)
        return true;

    // A library's worth of records forgotten at once would double the file until the scan's
    // end compacts it; the compacted file costs the same single wait for the disk. Where it
    // cannot be written, the lines are still appended.
    if (needsCompaction (numNewLines) && rewrite())
        return true;

    // Not reached after a successful rewrite(), which has already written these changes from
    // records; appending them as well would only repeat them.
    return append (lines.getData(), lines.getDataSize(), numNewLines);
}

bool ScanRecords::append (const void* lines, size_t numBytes, int numNewLines)
{
    // Before a load() there is no file to write to.
    if (file == juce::File())
        return false;

    file.getParentDirectory().createDirectory();

    // A line cut short by a kill is dropped by the next load; one that was written whole
    // stays whole, as the stream is only ever extended.
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return false;

    // A previous writer that died mid-line left a record without its line end, which load()
    // dropped: cut it off, so that it cannot run into this line.
    if (out.getPosition() > validLength)
    {
        // The stream opens at the file's end, so a position past validLength means bytes that were
        // not accounted for. With validLength 41 and a file of 60 bytes, the byte at offset 59
        // decides: a line end there means nothing is cut.
        juce::FileInputStream in (file);
        in.setPosition (out.getPosition() - 1);

        if (in.readByte() != '\n')
        {
            // truncate() cuts at the current position, so the position has to be set first. The
            // new lines then follow the last finished one.
            out.setPosition (validLength);
            out.truncate();
        }
    }

    // flush() waits for the disk (fsync), so that a scanner killed later keeps these lines:
    // one wait, however many lines there are.
    const bool written = out.write (lines, numBytes);
    out.flush();

    // write() may only fill the stream's buffer, so an error can show as late as the flush; the
    // status is therefore read after it.
    if (! written || out.getStatus().failed())
        return false;

    // Only lines that were written count, and validLength moves to the new end, so that the next
    // append() finds nothing to cut.
    numLines += numNewLines;
    validLength = out.getPosition();
    return true;
}

// With 100 records the file may hold 216 lines, and the 217th makes a rewrite due; the 16 keeps a
// small file from being rewritten every few changes. updateAll() asks once its changes are in
// memory: after forgetting all of 100 records that had a line each, 100 + 100 lines stand against
// a limit of 16.
bool ScanRecords::needsCompaction (int numNewLines) const noexcept
{
    return numLines + numDamagedLines + numNewLines > 2 * (int) records.size() + 16;
}

bool ScanRecords::compact()
{
    // A single damaged line is reason enough, as only a rewrite removes it. Having nothing to do
    // counts as success.
    if (file == juce::File() || (numDamagedLines == 0 && ! needsCompaction (0)))
        return true;

    return rewrite();
}

bool ScanRecords::rewrite()
{
    if (file == juce::File())
        return false;

    juce::MemoryOutputStream out;

    for (const auto& [path, record] : records)
        out << toLine (path, record) << "\n";

    file.getParentDirectory().createDirectory();

    // On failure the counts stay as they were, so that they go on describing the old file.
    if (! replaceFileContent (file, out.getData(), out.getDataSize()))
        return false;

    // The new file holds one line per record and ends with a line end, so all of its bytes are
    // valid.
    numLines = (int)records.size();
    numDamagedLines = 0;
    validLength = (juce::int64)out.getDataSize();
    return true;
}

// Writes only what is set, under the names parseLine() reads, so the two must change together. A
// record with nothing but attemptDue gives {"path":"/a.vst3","attemptDue":true}.
juce::String ScanRecords::toLine (const juce::String& path, const ScanRecord& record)
{
    juce::MemoryOutputStream out;
    out << "{\"path\":";
    writeJsonString (out, path);

    if (record.isExcludedByScanner())
    {
        out << ",\"excluded\":{\"reason\":";
        writeJsonString (out, record.exclusionReason);
        out << ",\"modTime\":" << record.excludedStamp.modTime << ",\"fileSize\":" << record.excludedStamp.fileSize
            << "}";
    }

    if (record.attemptDue)
        out << ",\"attemptDue\":true";

    if (record.alwaysHangs())
        writeStamp (out, "alwaysHangs", record.alwaysHangsStamp);

    if (record.crashSuspect)
        out << ",\"crashSuspect\":true";

    if (record.failed)
        out << ",\"failed\":true";

    if (record.holdsNoPlugin)
        out << ",\"holdsNoPlugin\":true";

    if (record.isIncompatible())
    {
        out << ",\"incompatible\":{\"reason\":";
        writeJsonString (out, record.incompatibleReason);
        out << ",\"modTime\":" << record.incompatibleStamp.modTime
            << ",\"fileSize\":" << record.incompatibleStamp.fileSize << "}";
    }

    if (! record.lastAttempt.isEmpty())
    {
        out << ",\"lastAttempt\":";
        writeAttempt (out, record.lastAttempt);
    }

    if (! record.earlierAttempts.empty())
    {
        out << ",\"earlierAttempts\":[";

        for (size_t i = 0; i < record.earlierAttempts.size(); ++i)
        {
            if (i > 0)
                out << ",";

            writeAttempt (out, record.earlierAttempts[i]);
        }

        out << "]";
    }

    if (! record.excludedPlugins.empty())
    {
        out << ",\"excludedPlugins\":";
        writePlugins (out, record.excludedPlugins);
    }

    // The plug-ins decide whether the member is written; sameUriAs without them is not stored.
    if (! record.sameUriPlugins.empty())
    {
        out << ",\"sameUri\":{\"as\":";
        writeJsonString (out, record.sameUriAs);
        out << ",\"plugins\":";
        writePlugins (out, record.sameUriPlugins);
        out << "}";
    }

    if (! record.pluginIdentifiers.isEmpty())
    {
        out << ",\"pluginIdentifiers\":[";

        for (int i = 0; i < record.pluginIdentifiers.size(); ++i)
        {
            if (i > 0)
                out << ",";

            writeJsonString (out, record.pluginIdentifiers[i]);
        }

        out << "]";
    }

    out << "}";
    // The line end is left to the callers, which add one "\n" per record.
    return out.toUTF8();
}
