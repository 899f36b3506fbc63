#include "../support/Processes.h"
#include "CliProcess.h"
#include "CommandLineTest.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

#include <algorithm>

using clitest::joined;
using clitest::messagesOf;

// LV2 through the real command line: a bundle is the plug-in file the engine tracks, excludes
// and removes, while the cache names each of its plug-ins by its URI.
class Lv2Scan : public clitest::CommandLineTest
{
protected:
    Lv2Scan()
    {
        for (auto* fixture : { "QvTone.lv2", "Broken.lv2" })
            fixtures.getChildFile (fixture).copyDirectoryTo (folder.getChildFile (fixture));

        // A preset collection: data alone, as LV2's packages install dozens of such bundles.
        const auto presets = folder.getChildFile ("Presets.lv2");
        presets.createDirectory();
        presets.getChildFile ("manifest.ttl")
            .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "<urn:qv:fixture:preset> a <http://lv2plug.in/ns/ext/presets#Preset> .\n");
    }

    juce::StringArray scan()
    {
        const auto run = qvtest::runCli ({ "--formats", "LV2", "--jobs", "1", folder.getFullPathName() });
        EXPECT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 0) << run.output << run.errorOutput;
        return messagesOf (run.outputLines);
    }

    /** The cache's LV2 entries, by their fileOrIdentifier. */
    juce::StringArray cachedUris() const
    {
        juce::KnownPluginList cache;
        loadPluginCache (cache, dataFile (DataFileNames::pluginCache), {});
        juce::StringArray uris;

        for (auto& type : cache.getTypes())
            if (type.pluginFormatName == "LV2")
                uris.add (type.fileOrIdentifier);

        uris.sort (false);
        return uris;
    }

    ScanRecords records() const
    {
        ScanRecords loaded;
        loaded.load (dataFile (DataFileNames::scanRecords));
        return loaded;
    }

    juce::String bundle (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    const juce::File fixtures { QV_LV2_FIXTURES };
    const qvtest::ScopedEnvironmentVariable lv2Path { "LV2_PATH", plugins.getFile().getFullPathName() };
    const juce::File folder = plugins.getFile().getChildFile ("lv2");
    const juce::StringArray toneUris { "urn:qv:fixture:gain", "urn:qv:fixture:tone" };
};

TEST_F (Lv2Scan, EachBundleIsOnePluginFileAndARescanSkipsTheUnchanged)
{
    const auto first = scan();
    const auto tone = bundle ("QvTone.lv2");

    EXPECT_TRUE (first.contains ("Scanned: " + tone)) << joined (first);
    EXPECT_TRUE (first.contains ("Skipped (holds no plug-in): " + bundle ("Presets.lv2"))) << joined (first);
    EXPECT_TRUE (first.contains ("FAILED: " + bundle ("Broken.lv2"))) << joined (first);

    // A bundle that gives no plug-in says why, in the parser's words, and is excluded for it
    // until it changes.
    const auto brokenLine = "Skipped (broken data: manifest.ttl, line 2: ";
    EXPECT_TRUE (std::any_of (first.begin(), first.end(), [&] (const juce::String& m)
                              { return m.startsWith (brokenLine) && m.endsWith ("): " + bundle ("Broken.lv2")); }))
        << joined (first);
    EXPECT_TRUE (records().get (bundle ("Broken.lv2")).exclusionReason.startsWith ("broken data: manifest.ttl, line 2: "));
    EXPECT_FALSE (first.contains ("FAILED: " + bundle ("Presets.lv2"))) << joined (first);
    EXPECT_EQ (cachedUris(), toneUris);

    // The bundle's record names the plug-ins the cache holds of it; its stamp is the bundle's.
    auto recordedUris = records().get (tone).pluginIdentifiers;
    recordedUris.sort (false);
    EXPECT_EQ (recordedUris, toneUris);

    for (auto& uri : toneUris)
        EXPECT_EQ (records().getPluginFile (uri), tone);

    ScanFileTracker tracker;
    tracker.load (dataFile (DataFileNames::fileTracker));
    EXPECT_EQ (tracker.getEntries().count (tone), 1u);

    // A listing names the bundle as the plug-ins' file, and the URI beside it.
    const auto listing = qvtest::runCli ({ "--list", "--json" });
    EXPECT_TRUE (listing.output.contains ("\"file\": " + juce::JSON::toString (tone) + ",\n    \"uri\": \"urn:qv:fixture:tone\""))
        << listing.output;

    const auto second = scan();
    EXPECT_TRUE (second.contains ("Skipped 2 unchanged LV2 bundles")) << joined (second);
    EXPECT_TRUE (second.contains ("Excluded 1 plugins from LV2 scan")) << joined (second);

    for (auto& message : second)
        EXPECT_FALSE (message.startsWith ("Scanned: ") || message.startsWith ("FAILED: ")) << message;

    EXPECT_EQ (cachedUris(), toneUris);
}

TEST_F (Lv2Scan, ABundleExcludedOrGoneTakesItsPluginsOutOfTheCache)
{
    const auto tone = bundle ("QvTone.lv2");

    const struct
    {
        const char* what;
        std::function<void()> change;
        juce::String line;
    } cases[] = {
        { "excluded by the user",
          [&] { dataFile (DataFileNames::excludeList).appendText (tone + "\n"); },
          "Removed 2 excluded plugins from cache" },
        { "removed", [&] { juce::File (tone).deleteRecursively(); },
          "Removed from cache (file no longer exists): " + tone },
    };

    for (const auto& c : cases)
    {
        dataFile (DataFileNames::excludeList).deleteFile();
        fixtures.getChildFile ("QvTone.lv2").copyDirectoryTo (juce::File (tone));
        scan();
        ASSERT_EQ (cachedUris(), toneUris) << c.what;

        c.change();
        const auto messages = scan();
        EXPECT_TRUE (messages.contains (c.line)) << c.what << "\n" << joined (messages);
        EXPECT_EQ (cachedUris(), juce::StringArray()) << c.what;

        // The plug-ins may come from another bundle now: this one no longer claims them.
        EXPECT_TRUE (records().get (tone).pluginIdentifiers.isEmpty()) << c.what;
        EXPECT_EQ (records().getPluginFile ("urn:qv:fixture:tone"), "urn:qv:fixture:tone") << c.what;
    }
}

// The records that name each LV2 plug-in's bundle were lost (moved aside as damaged): every
// bundle is described again and claims its plug-ins anew, and none is cached twice.
TEST_F (Lv2Scan, LostRecordsAreRebuiltWithoutDuplicateEntries)
{
    scan();
    ASSERT_EQ (cachedUris(), toneUris);
    ASSERT_TRUE (dataFile (DataFileNames::scanRecords).replaceWithText ("not a record\n"));

    const auto messages = scan();
    EXPECT_TRUE (messages.contains ("Scanned: " + bundle ("QvTone.lv2"))) << joined (messages);
    EXPECT_EQ (cachedUris(), toneUris);
    EXPECT_EQ (records().getPluginFile ("urn:qv:fixture:gain"), bundle ("QvTone.lv2"));
}

// One plug-in URI in two bundles (a user's copy beside the system's): the cache holds the one
// a host's search finds first, the log and the listing name the other, and the other takes
// over once the first is gone.
TEST_F (Lv2Scan, OfTwoBundlesDeclaringOneUriTheFirstInSearchOrderIsCached)
{
    const auto user = plugins.getFile().getChildFile ("user");
    const auto system = plugins.getFile().getChildFile ("system");
    const auto userTone = user.getChildFile ("QvTone.lv2").getFullPathName();
    const auto systemTone = system.getChildFile ("QvTone.lv2").getFullPathName();

    for (auto& copy : { userTone, systemTone })
        fixtures.getChildFile ("QvTone.lv2").copyDirectoryTo (juce::File (copy));

    const auto scanIn = [] (const juce::File& first, const juce::File& second)
    {
        const auto run = qvtest::runCli ({ "--formats", "LV2", first.getFullPathName(), second.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output << run.errorOutput;
        return messagesOf (run.outputLines);
    };

    const struct
    {
        const char* what;
        std::function<juce::StringArray()> step;
        juce::String cachedFrom, line;
    } steps[] = {
        { "the user's folder first", [&] { return scanIn (user, system); }, userTone,
          "Same plug-in URI as " + userTone + ": " + systemTone },
        { "the system's first", [&] { return scanIn (system, user); }, systemTone,
          "Same plug-in URI as " + systemTone + ": " + userTone },
        { "the first removed", [&] { juce::File (systemTone).deleteRecursively(); return scanIn (system, user); },
          userTone, {} },
    };

    for (const auto& s : steps)
    {
        const auto messages = s.step();

        if (s.line.isNotEmpty())
            EXPECT_TRUE (messages.contains (s.line)) << s.what << "\n" << joined (messages);

        EXPECT_EQ (cachedUris(), toneUris) << s.what;

        for (auto& uri : toneUris)
            EXPECT_EQ (records().getPluginFile (uri), s.cachedFrom) << s.what;
    }

    // While both are there, the listing shows the other's plug-ins and why they are not cached.
    scanIn (user, system);
    fixtures.getChildFile ("QvTone.lv2").copyDirectoryTo (juce::File (systemTone));
    scanIn (user, system);
    const auto listing = qvtest::runCli ({ "--list", "--json" });
    EXPECT_TRUE (listing.output.contains ("\"status\": \"duplicate\",\n    \"file\": " + juce::JSON::toString (systemTone)))
        << listing.output;
}

// The machine's own LV2 install, whatever its packages: every plug-in lilv's own lv2ls lists
// in the machine-wide folders is cached after one scan, each bundle described in a child.
TEST_F (Lv2Scan, EveryInstalledPluginIsCachedAsLv2lsListsIt)
{
    juce::StringArray folders;

    const auto triplet = qvtest::runProcess ({ "/usr/bin/gcc", "-print-multiarch" }).stdOut.trim();

    for (const auto& folder : juce::StringArray { "/usr/lib/lv2", "/usr/lib/" + triplet + "/lv2" })
        if (juce::File (folder).isDirectory())
            folders.addIfNotAlreadyThere (folder);

    const qvtest::ScopedEnvironmentVariable installed ("LV2_PATH", folders.joinIntoString (":"));
    const auto listed = qvtest::runProcess ({ "/usr/bin/lv2ls" });
    ASSERT_EQ (listed.exitCode, 0) << listed.stdErr;

    auto expected = juce::StringArray::fromLines (listed.stdOut.trim());
    expected.removeEmptyStrings();
    expected.sort (false);

    const auto run = qvtest::runCli ({ "--formats", "LV2" });
    ASSERT_EQ (run.exitCode, 0) << run.output << run.errorOutput;
    EXPECT_EQ (cachedUris(), expected);

    // One child per bundle: its path is the file each line names, and no bundle fails.
    const auto messages = messagesOf (run.outputLines);

    for (const auto& message : messages)
    {
        EXPECT_FALSE (message.startsWith ("FAILED: ")) << message;

        if (message.startsWith ("Scanned: "))
            EXPECT_TRUE (juce::File (message.fromFirstOccurrenceOf (": ", false, false)).getChildFile ("manifest.ttl").existsAsFile())
                << message;
    }
}

// A bundle with a dynamic manifest runs its own code while its data is read: one that hangs
// or crashes takes its child alone, and fails with the reason, as any plug-in file does.
TEST_F (Lv2Scan, ADynamicManifestThatHangsOrCrashesFailsItsBundleAlone)
{
    const struct
    {
        const char* fixture;
        const char* line;   ///< what the log says of the bundle
        const char* reason; ///< what the listing says
    } cases[] = {
        { QV_FIXTURE_LV2_DYNAMIC_HANG, "TIMEOUT (1s): ", "timed out" },
        { QV_FIXTURE_LV2_DYNAMIC_CRASH, "Scanner process crashed (exit -11): ", "crashed, signal 11" },
    };

    for (const auto& c : cases)
        juce::File (c.fixture).copyDirectoryTo (folder.getChildFile (juce::File (c.fixture).getFileName()));

    const auto run = qvtest::runCli ({ "--formats", "LV2", "--timeout", "1", "--retry-timeout", "0", folder.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output << run.errorOutput;
    const auto messages = messagesOf (run.outputLines);
    const auto listing = qvtest::runCli ({ "--list", "--json" }).output;

    for (const auto& c : cases)
    {
        const auto bundle = folder.getChildFile (juce::File (c.fixture).getFileName()).getFullPathName();
        EXPECT_TRUE (messages.contains (c.line + bundle)) << joined (messages);
        EXPECT_TRUE (messages.contains ("FAILED: " + bundle)) << joined (messages);
        EXPECT_TRUE (listing.contains ("\"status\": \"failed\",\n    \"file\": " + juce::JSON::toString (bundle)
                                       + ",\n    \"reason\": \"" + c.reason))
            << listing;
    }

    // The others are described as ever.
    EXPECT_EQ (cachedUris(), toneUris);
}
