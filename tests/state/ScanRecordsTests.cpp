#include "StateTestHelpers.h"

#include "state/DataFolder.h"
#include "state/ScanRecords.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using statetest::bytesOf;
using statetest::writeBytes;

namespace
{
    ScanRecord excludedAt (juce::int64 modTime, juce::int64 size)
    {
        ScanRecord record;
        record.exclusionReason = "no plug-in found";
        record.excludedStamp = { modTime, size };
        return record;
    }

    ScanRecord due()
    {
        ScanRecord record;
        record.attemptDue = true;
        return record;
    }
} // namespace

TEST (ScanRecords, ReadsEachFilesLatestLineAndTellsACutRecordFromADamagedLine)
{
    const auto a = ScanRecords::toLine ("/p/a.so", excludedAt (5, 6));
    const auto b = ScanRecords::toLine ("/p/Grüße.so", due());
    const auto forgetA = ScanRecords::toLine ("/p/a.so", {});

    struct Case
    {
        const char* name;
        std::string bytes;
        ScanRecords::LoadResult result;
        int damagedLines;
        std::map<juce::String, bool> present; ///< path, and whether its record is there
    };

    const auto line = [] (const juce::String& text) { return text.toStdString() + "\n"; };

    const Case cases[] = {
        { "missing or empty", "", ScanRecords::LoadResult::loaded, 0, { { "/p/a.so", false } } },
        { "two records",
          line (a) + line (b),
          ScanRecords::LoadResult::loaded,
          0,
          { { "/p/a.so", true }, { "/p/Grüße.so", true } } },
        { "a later line forgets",
          line (a) + line (b) + line (forgetA),
          ScanRecords::LoadResult::loaded,
          0,
          { { "/p/a.so", false }, { "/p/Grüße.so", true } } },
        { "the last line cut short by a kill",
          line (a) + line (b).substr (0, 20),
          ScanRecords::LoadResult::loaded,
          0,
          { { "/p/a.so", true }, { "/p/Grüße.so", false } } },
        { "CR LF line ends and blank lines",
          a.toStdString() + "\r\n\r\n" + line (b),
          ScanRecords::LoadResult::loaded,
          0,
          { { "/p/a.so", true }, { "/p/Grüße.so", true } } },
        { "a broken line inside",
          line (a) + "{\"path\": \n" + line (b),
          ScanRecords::LoadResult::loaded,
          1,
          { { "/p/a.so", true }, { "/p/Grüße.so", true } } },
        { "a line without a path, and one nested far too deep",
          line (a) + "{\"attemptDue\":true}\n" + std::string (100000, '[') + "\n",
          ScanRecords::LoadResult::loaded,
          2,
          { { "/p/a.so", true } } },
        { "a line that is not UTF-8, and one holding a NUL",
          line (b) + "{\"path\":\"/p/\xe9.so\",\"failed\":true}\n" + std::string ("{\"path\":\"/p/a\0.so\"}\n", 20)
              + line (a),
          ScanRecords::LoadResult::loaded,
          2,
          { { "/p/a.so", true }, { "/p/Grüße.so", true } } },
        { "a damaged forgetting line leaves the record it would have forgotten",
          line (a) + line (forgetA).substr (0, 12) + "\n",
          ScanRecords::LoadResult::loaded,
          1,
          { { "/p/a.so", true } } },
        { "nothing but a damaged line", std::string (100000, '[') + "\n", ScanRecords::LoadResult::damaged, 0, {} },
        { "nothing but damaged lines and a cut record",
          "not a record\n\n[]\n" + line (a).substr (0, 20),
          ScanRecords::LoadResult::damaged,
          0,
          { { "/p/a.so", false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto file = getDataFile (DataFileNames::scanRecords);

        if (! c.bytes.empty())
            writeBytes (file, c.bytes);

        ScanRecords records;
        EXPECT_EQ (records.load (file), c.result);
        EXPECT_EQ (records.getNumDamagedLines(), c.damagedLines);

        for (const auto& [path, present] : c.present)
            EXPECT_EQ (! records.get (path).isEmpty(), present) << path;
    }
}

// A damaged line stays in the file until the scan's end compacts it, however few lines were
// replaced: it is written out then, with the records read around it.
TEST (ScanRecords, CompactionWritesTheFileWithoutItsDamagedLines)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::scanRecords);
    const auto a = ScanRecords::toLine ("/p/a.so", excludedAt (5, 6)).toStdString() + "\n";
    const auto b = ScanRecords::toLine ("/p/b.so", due()).toStdString() + "\n";
    writeBytes (file, a + "{\"path\":\"/p/x.so\",\"failed\":tru\n" + b);

    ScanRecords records;
    ASSERT_EQ (records.load (file), ScanRecords::LoadResult::loaded);
    ASSERT_EQ (records.getNumDamagedLines(), 1);

    // A change goes on the end as ever; the damaged line waits for the compaction.
    ASSERT_TRUE (records.update ("/p/c.so", due()));
    const auto c = ScanRecords::toLine ("/p/c.so", due()).toStdString() + "\n";
    EXPECT_EQ (bytesOf (file), a + "{\"path\":\"/p/x.so\",\"failed\":tru\n" + b + c);

    ASSERT_TRUE (records.compact());
    EXPECT_EQ (bytesOf (file), a + b + c);
    EXPECT_EQ (records.getNumDamagedLines(), 0);

    ScanRecords reread;
    ASSERT_EQ (reread.load (file), ScanRecords::LoadResult::loaded);
    EXPECT_EQ (reread.getNumDamagedLines(), 0);
    EXPECT_TRUE (reread.getRecords() == records.getRecords());
}

TEST (ScanRecords, AppendsOneLinePerChangeAfterACutRecordAndCompactsWhenMostLinesAreOld)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::scanRecords);
    const auto first = ScanRecords::toLine ("/p/a.so", excludedAt (1, 2)).toStdString() + "\n";
    // The file ends in the middle of a record with no line feed. A plain append would join the
    // next record to that remnant and spoil both.
    writeBytes (file, first + "{\"path\":\"/p/cu");

    ScanRecords records;
    ASSERT_EQ (records.load (file), ScanRecords::LoadResult::loaded);
    ASSERT_TRUE (records.update ("/p/b.so", due()));
    ASSERT_TRUE (records.update ("/p/b.so", due())); // unchanged: no line

    // The remnant is gone, the first line is untouched byte for byte, and the second update of the
    // same record added nothing.
    EXPECT_EQ (bytesOf (file), first + ScanRecords::toLine ("/p/b.so", due()).toStdString() + "\n");

    // Each stamp differs from the one before, so none of these updates is skipped as unchanged.
    // Only the last, 39 and 39, still counts afterwards; the 39 before it are out of date.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (records.update ("/p/c.so", excludedAt (i, i)));

    ASSERT_TRUE (records.compact());

    // A second object reads the file, so the checks see what compact wrote and not what the first
    // object holds in memory.
    ScanRecords reread;
    ASSERT_EQ (reread.load (file), ScanRecords::LoadResult::loaded);
    EXPECT_EQ (reread.getRecords().size(), 3u);
    EXPECT_EQ (reread.get ("/p/c.so").excludedStamp, (FileStamp{ 39, 39 }));
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (bytesOf (file))).size(), 4) << "three lines and the end";
}

// A batch waits for the disk once: a few changes go on the end of the file as update() would
// append them one by one, and a batch that would leave mostly replaced lines writes the file
// anew with one line per record.
TEST (ScanRecords, ABatchIsAppendedInOneGoOrRewritesTheFileWhenMostOfItWouldBeOld)
{
    const auto line = [] (const juce::String& path, const ScanRecord& record)
    { return ScanRecords::toLine (path, record).toStdString() + "\n"; };
    const auto gone = [] (int i) { return "/p/gone" + juce::String (i) + ".so"; };

    ScanRecord failed;
    failed.failed = true;
    failed.lastAttempt = { 1000, 5, "crashed, signal 11", {}, { "last words" } };

    std::string wholeLines;

    for (int i = 0; i < 30; ++i)
        wholeLines += line (gone (i), failed);

    wholeLines += line ("/p/keep.so", excludedAt (1, 2));

    const struct
    {
        const char* name;
        int numForgotten;
        std::string expected;
    } cases[] = {
        { "a few forgotten: appended after the cut record",
          2,
          wholeLines + line (gone (0), {}) + line (gone (1), {}) + line ("/p/new.so", due()) },
        { "all but one forgotten: rewritten", 30, line ("/p/keep.so", excludedAt (1, 2)) + line ("/p/new.so", due()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto file = getDataFile (DataFileNames::scanRecords);
        writeBytes (file, wholeLines + "{\"path\":\"/p/cu");

        ScanRecords records;
        ASSERT_EQ (records.load (file), ScanRecords::LoadResult::loaded);

        std::vector<std::pair<juce::String, ScanRecord>> changes;

        for (int i = 0; i < c.numForgotten; ++i)
            changes.emplace_back (gone (i), ScanRecord());

        changes.emplace_back ("/p/keep.so", excludedAt (1, 2)); // unchanged: no line
        changes.emplace_back ("/p/new.so", due());

        ASSERT_TRUE (records.updateAll (changes));
        EXPECT_EQ (bytesOf (file), c.expected);
        EXPECT_EQ (records.getRecords().size(), (size_t) (30 - c.numForgotten + 2));

        ScanRecords reread;
        ASSERT_EQ (reread.load (file), ScanRecords::LoadResult::loaded);
        EXPECT_TRUE (reread.getRecords() == records.getRecords());

        // Later single changes go on after the batch's lines, whichever way they were written.
        ASSERT_TRUE (records.update ("/p/later.so", due()));
        EXPECT_EQ (bytesOf (file), c.expected + line ("/p/later.so", due()));
    }
}

// Every field a scan sets comes back from the file as it was written.
TEST (ScanRecords, EveryFieldSurvivesTheFile)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::scanRecords);

    ScanRecord full = excludedAt (5, 6);
    full.attemptDue = true;
    full.alwaysHangsStamp = { 7, 8 };
    full.crashSuspect = true;
    full.failed = true;
    full.incompatibleReason = "32-bit x86";
    full.incompatibleStamp = { 9, 10 };
    full.lastAttempt = { 3000, 120, "crashed, signal 11", {}, { "second \\x1b words" } };
    full.earlierAttempts = { { 1000, 8000, "timed out", "limit 8 s", { "first words" } } };
    full.holdsNoPlugin = true;
    full.pluginIdentifiers = { "urn:qv:a", "http://example.org/b#\"quoted\"" };

    // What the cache said of an excluded file's plug-ins; a record that holds nothing else
    // is still a record.
    ScanRecord pluginsOnly;
    pluginsOnly.excludedPlugins = { { "Hall \"Big\"", "VST", "Acme", "Reverb", "VST-Hall-1" },
                                    { "Hall Small", "VST", "", "", "VST-Hall-2" } };

    ScanRecord incompatibleOnly;
    incompatibleOnly.incompatibleReason = "Windows DLL";
    incompatibleOnly.incompatibleStamp = { 11, 12 };

    {
        ScanRecords records;
        records.load (file);
        ASSERT_TRUE (records.update ("/p/full.so", full));
        ASSERT_TRUE (records.update ("/p/Old.dll", incompatibleOnly));
        ASSERT_TRUE (records.update ("/p/Hall.so", pluginsOnly));
    }

    ScanRecords again;
    ASSERT_EQ (again.load (file), ScanRecords::LoadResult::loaded);
    EXPECT_TRUE (again.get ("/p/full.so") == full) << ScanRecords::toLine ("/p/full.so", again.get ("/p/full.so"));
    EXPECT_TRUE (again.get ("/p/Old.dll") == incompatibleOnly);
    EXPECT_TRUE (again.get ("/p/Hall.so") == pluginsOnly) << ScanRecords::toLine ("/p/Hall.so", again.get ("/p/Hall.so"));

    // A line an older version wrote, without earlier attempts, and one from a later version
    // with a field this one does not know: both read as far as they go.
    writeBytes (file, "{\"path\":\"/p/old.so\",\"failed\":true,\"lastAttempt\":{\"startedAt\":1,\"durationMs\":2,"
                      "\"outcome\":\"timed out\"}}\n"
                      "{\"path\":\"/p/new.so\",\"failed\":true,\"earlierAttempts\":[{\"startedAt\":1,\"outcome\":\"timed out\"},7],"
                      "\"laterField\":{\"x\":1}}\n");
    ScanRecords mixed;
    ASSERT_EQ (mixed.load (file), ScanRecords::LoadResult::loaded);
    EXPECT_EQ (mixed.getNumDamagedLines(), 0);
    EXPECT_EQ (mixed.get ("/p/old.so").lastAttempt.outcome, "timed out");
    EXPECT_TRUE (mixed.get ("/p/old.so").earlierAttempts.empty());
    ASSERT_EQ (mixed.get ("/p/new.so").earlierAttempts.size(), 1u);
    EXPECT_EQ (mixed.get ("/p/new.so").earlierAttempts[0].outcome, "timed out");
}

// An LV2 bundle's record names the URIs the cache holds of it: the file of an entry named by
// an identifier is the bundle that claims it, as long as it claims it.
TEST (ScanRecords, TheFileOfAnEntryNamedByAnIdentifierIsTheFileWhoseRecordClaimsIt)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::scanRecords);

    ScanRecord first, second;
    first.pluginIdentifiers = { "urn:qv:shared", "urn:qv:first" };
    second.pluginIdentifiers = { "urn:qv:shared" };

    ScanRecords records;
    records.load (file);
    ASSERT_TRUE (records.update ("/lv2/A.lv2", first));
    ASSERT_TRUE (records.update ("/lv2/B.lv2", second));

    const struct
    {
        const char* fileOrIdentifier;
        const char* file;
    } claims[] = {
        { "/usr/lib/vst/Path.so", "/usr/lib/vst/Path.so" }, // a path names itself, claimed or not
        { "urn:qv:first", "/lv2/A.lv2" },
        { "urn:qv:shared", "/lv2/A.lv2" },                  // the first claim holds
        { "urn:qv:unclaimed", "urn:qv:unclaimed" },
    };

    // As kept in memory, and as read back from the file.
    ScanRecords reread;
    ASSERT_EQ (reread.load (file), ScanRecords::LoadResult::loaded);

    for (const auto* r : { &records, &reread })
        for (const auto& c : claims)
            EXPECT_EQ (r->getPluginFile (c.fileOrIdentifier), c.file) << c.fileOrIdentifier;

    // A file that lets go leaves its identifiers to another that claims them, or to none.
    ASSERT_TRUE (records.update ("/lv2/A.lv2", {}));
    EXPECT_EQ (records.getPluginFile ("urn:qv:shared"), "/lv2/B.lv2");
    EXPECT_EQ (records.getPluginFile ("urn:qv:first"), "urn:qv:first");
}
