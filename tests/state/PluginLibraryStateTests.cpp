// The plug-in library as the window's table reads it from the state files: one row per cached
// plug-in and per file the cache holds nothing of, each with the status its records give.

#include "../support/TestSupport.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/PluginLibraryState.h"
#include "state/ScanRecords.h"

// Each case writes a cache, a scan record and sometimes an exclude list into a fresh data folder,
// then reads one row back from that folder alone, so saving is covered along with the status
// rules.
TEST (PluginLibraryState, EachFileGetsTheStatusItsRecordsGive)
{
    qvtest::TemporaryFolder folder;
    const auto dataFolder = folder.getFile().getChildFile ("data");
    const auto present = folder.getFile().getChildFile ("Present.so");
    // Only this file exists on disk. Gone.so has the same cache entry and empty record as the
    // first case, so its absence alone turns "OK" into "Unavailable (file missing)".
    ASSERT_TRUE (present.create());
    const auto pathOf = [&] (const char* name) { return folder.getFile().getChildFile (name).getFullPathName(); };

    struct Case
    {
        const char* file;
        bool cached;
        ScanRecord record;
        const char* expectedStatus;
    };

    const auto record = [] (auto change)
    {
        ScanRecord r;
        change (r);
        return r;
    };

    const std::vector<Case> cases{
        { "Present.so", true, {}, "OK" },
        { "Gone.so", true, {}, "Unavailable (file missing)" },
        { "Present.so", true, record ([] (ScanRecord& r) { r.attemptDue = true; }), "Failed (kept)" },
        { "Present.so", true,
          record (
              [] (ScanRecord& r)
              {
                  r.attemptDue = true;
                  // The stamp comes on top of attemptDue and is all that separates this status
                  // from the plain "Failed (kept)" above.
                  r.alwaysHangsStamp = { 1, 1 };
              }),
          "Failed (timed out, kept)" },
        { "Empty.so", false, record ([] (ScanRecord& r) { r.exclusionReason = "no plug-in found"; }),
          "Excluded (no plug-in found)" },
        { "Mine.so", false, {}, "Excluded (by you)" },
        { "Old.so", false, record ([] (ScanRecord& r) { r.incompatibleReason = "32-bit x86"; }),
          "Incompatible (32-bit x86)" },
        { "Broken.so", false, record ([] (ScanRecord& r) { r.failed = true; }), "Failed" },
    };

    for (auto& c : cases)
    {
        // Drops the exclude list and records of the previous case, whose path would otherwise add
        // a row of its own.
        dataFolder.deleteRecursively();
        const auto path = pathOf (c.file);

        juce::KnownPluginList cache;

        if (c.cached)
        {
            juce::PluginDescription d;
            d.name = "Plug";
            d.pluginFormatName = "VST";
            d.fileOrIdentifier = path;
            cache.addType (d);
        }

        ASSERT_TRUE (savePluginCache (cache, dataFolder.getChildFile (DataFileNames::pluginCache)));

        // Mine.so has an empty record, so its line in the exclude list is all that gives it a row;
        // with no reason recorded, it reads as excluded by the user.
        if (! c.cached && (c.record.isExcludedByScanner() || c.record.isEmpty()))
        {
            ASSERT_TRUE (dataFolder.getChildFile (DataFileNames::excludeList).replaceWithText (path + "\n"));
        }

        ScanRecords records;
        records.load (dataFolder.getChildFile (DataFileNames::scanRecords));
        records.update (path, c.record);

        const auto rows = PluginLibraryState::read (dataFolder);
        // Stops the test before rows[0] is read from an empty result.
        ASSERT_EQ (rows.size(), 1u) << c.file << " " << c.expectedStatus;
        EXPECT_EQ (rows[0].status, c.expectedStatus) << c.file;
        EXPECT_EQ (rows[0].file, path);
        EXPECT_EQ (rows[0].name, c.cached ? juce::String ("Plug") : juce::File (path).getFileNameWithoutExtension());
    }
}

// The table's order and filter: numbers by value, letters without case, and equal cells kept
// in order of name, then file, whichever way the column goes.
TEST (PluginLibraryRows, SortNaturallyAndFilterWithoutCase)
{
    const auto row = [] (const char* name, const char* vendor, const char* file)
    {
        PluginLibraryRow r;
        r.name = juce::String::fromUTF8 (name);
        r.vendor = vendor;
        r.file = file;
        r.status = "OK";
        return r;
    };

    PluginLibraryRows rows;
    // The literal is split after \x9c because the "be" that follows would be read as more hex
    // digits.
    rows.setRows ({ row ("Plug 10", "b", "/z"), row ("plug 2", "a", "/y"), row ("Plug 02", "a", "/x"),
                    row ("\xc3\x9c" "ber", "b", "/w"), row ("Plug 2", "a", "/v") });

    const auto names = [&rows]
    {
        juce::StringArray shown;

        for (auto* r : rows.getShown())
            shown.add (r->name + "@" + r->file);

        return shown.joinIntoString (" ");
    };

    // "Plug 2", "Plug 02" and "plug 2" compare equal, so their files /v, /x, /y decide; 10 follows
    // 2 by value.
    EXPECT_EQ (names(), juce::String::fromUTF8 ("Plug 2@/v Plug 02@/x plug 2@/y Plug 10@/z \xc3\x9c" "ber@/w"));

    // Descending puts vendor b before a, but within each vendor the names and files still ascend.
    rows.setSort (PluginLibraryRows::vendor, false);
    EXPECT_EQ (names(), juce::String::fromUTF8 ("Plug 10@/z \xc3\x9c" "ber@/w Plug 2@/v Plug 02@/x plug 2@/y"));

    // The spaces around the text are ignored, and the case folding has to reach beyond ASCII.
    rows.setFilter (juce::String::fromUTF8 ("  \xc3\x9c" "BE "));
    EXPECT_EQ (names(), juce::String::fromUTF8 ("\xc3\x9c" "ber@/w"));

    // Only the file column holds a slash, so this match shows that the filter searches it too.
    rows.setFilter ("/Y");
    EXPECT_EQ (names(), "plug 2@/y");

    rows.setFilter ({});
    EXPECT_EQ (rows.getShown().size(), 5u);
}
