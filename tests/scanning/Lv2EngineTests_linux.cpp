#include "EngineHarness.h"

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
    const auto other = folder.getChildFile ("Spec.lv2");
    other.createDirectory();
    other.getChildFile ("manifest.ttl").replaceWithText ("<urn:qv:spec> a <http://lv2plug.in/ns/lv2core#Specification> .\n");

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
