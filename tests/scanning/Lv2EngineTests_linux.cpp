#include "EngineHarness.h"
#include "Lv2ToneBundle.h"

#include "state/DataFolder.h"
#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

// What LV2 users of other hosts miss: a bundle installed, changed or removed while the window
// stays open is seen by its next scan. Every scan describes in children of its own, so nothing
// the window's process read of LV2's data can go stale.
TEST (Lv2Engine, EachScanSeesBundlesInstalledChangedOrRemovedSinceTheLast)
{
    EngineHarness harness;
    qvtest::TemporaryFolder plugins;
    const auto folder = plugins.getFile();
    const auto tone = folder.getChildFile ("QvTone.lv2");
    const juce::File fixture (juce::String (QV_LV2_FIXTURES) + "/QvTone.lv2");
    const qvtest::ScopedEnvironmentVariable lv2Path ("LV2_PATH", folder.getFullPathName());

    const auto scan = [&]
    {
        harness.reset();
        harness.engine->formatNames = { "LV2" };
        EXPECT_TRUE (harness.scan ({ folder.getFullPathName() }));
    };

    // Another bundle stays: a folder whose walk finds nothing at all (a disk not mounted)
    // judges nothing, and keeps what the cache held of it.
    const auto other = folder.getChildFile ("Presets.lv2");
    other.createDirectory();
    other.getChildFile ("manifest.ttl").replaceWithText ("<urn:qv:preset> a <http://lv2plug.in/ns/ext/presets#Preset> .\n");

    scan();
    ASSERT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray());

    const struct
    {
        const char* what;
        std::function<void()> change;
        juce::String line;
    } steps[] = {
        { "installed", [&] { fixture.copyDirectoryTo (tone); }, "Scanned: " + tone.getFullPathName() },
        { "unchanged", [] {}, "Skipped 2 unchanged LV2 bundles" },
        // An edit of a data file keeps the folder's own time; a preset lives in a sub-folder.
        { "a data file edited", [&] { tone.getChildFile ("gain.ttl").appendText ("\n"); },
          "Scanned: " + tone.getFullPathName() },
        { "a preset added in a sub-folder",
          [&] { tone.getChildFile ("presets").createDirectory(); tone.getChildFile ("presets/Soft.ttl").replaceWithText ("\n"); },
          "Scanned: " + tone.getFullPathName() },
        { "removed", [&] { tone.deleteRecursively(); },
          "Removed from cache (file no longer exists): " + tone.getFullPathName() },
    };

    for (const auto& step : steps)
    {
        step.change();
        scan();
        EXPECT_TRUE (harness.getLines().contains (step.line)) << step.what << "\n"
                                                               << harness.getLines().joinIntoString ("\n");
    }
}

// The engine takes the child's word as it takes a VST file's header: a bundle built for another
// machine is named once, kept in the records with its stamp, neither excluded nor failed, and
// passed over until it changes; one without an entry point is excluded.
TEST (Lv2Engine, ABundleThatCannotLoadHereIsTreatedAsAVstFileThatCannotIs)
{
    using lv2test::Binary;
    using lv2test::makeToneBundle;
    const qvtest::TemporaryFolder temporary;
    const auto folder = temporary.getFile().getChildFile ("lv2");
    const auto old = makeToneBundle (folder.getChildFile ("Old"), Binary::x86, Binary::x86).getFullPathName();
    const auto noEntry = makeToneBundle (folder.getChildFile ("NoEntry"), Binary::noEntryPoint, Binary::noEntryPoint)
                             .getFullPathName();

    EngineHarness harness;
    harness.engine->formatNames = { "LV2" };
    ASSERT_TRUE (harness.scan ({ folder.getFullPathName() }));
    auto lines = harness.getLines();

    EXPECT_TRUE (lines.contains ("Incompatible (32-bit x86): " + old)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("No LV2 entry point: " + noEntry)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Added to exclude list: " + noEntry)) << lines.joinIntoString ("\n");
    EXPECT_EQ (harness.completions.getLast(), std::make_pair (0, 0));

    const auto excluded = harness.dataFile (DataFileNames::excludeList).loadFileAsString();
    EXPECT_TRUE (excluded.contains (noEntry)) << excluded;
    EXPECT_FALSE (excluded.contains (old)) << excluded;

    ScanRecords records;
    ASSERT_EQ (records.load (harness.dataFile (DataFileNames::scanRecords)), ScanRecords::LoadResult::loaded);
    EXPECT_EQ (records.get (old).incompatibleReason, "32-bit x86");
    EXPECT_EQ (records.get (old).incompatibleStamp, ScanFileTracker::getCurrentStamp (old));
    EXPECT_FALSE (records.get (old).failed);

    // Unchanged, it is passed over without a word; a new binary makes it a bundle to read again.
    harness.reset();
    harness.engine->formatNames = { "LV2" };
    ASSERT_TRUE (harness.scan ({ folder.getFullPathName() }));
    lines = harness.getLines();

    for (const auto& line : lines)
        EXPECT_FALSE (line.contains (old)) << line;

    lv2test::putBinary (juce::File (old).getChildFile ("qv-gain.so"), Binary::thisMachine);
    harness.reset();
    harness.engine->formatNames = { "LV2" };
    ASSERT_TRUE (harness.scan ({ folder.getFullPathName() }));
    lines = harness.getLines();
    EXPECT_TRUE (lines.contains ("Scanned: " + old)) << lines.joinIntoString ("\n");
}
