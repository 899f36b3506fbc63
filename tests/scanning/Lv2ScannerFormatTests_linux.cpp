/*
 * Checks LV2 as one of the scanner's formats, from choosing it to describing its bundles. The
 * first tests work within this process: whether the format is chosen, which paths count as
 * bundles, what the folder walk returns and which folders are searched by default. The last two
 * send bundles through OutOfProcessScanner, whose child reads the data and the binaries' headers.
 * After each call they compare the descriptions with what the scanner keeps about that call: its
 * ending, whether the bundle held no plug-in, and the verdict on its binaries.
 */
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "Lv2ToneBundle.h"

#include "scanning/DefaultSearchPaths.h"
#include "scanning/OutOfProcessScanner.h"
#include "scanning/ScannerFormat.h"

#include <optional>

namespace
{
    const juce::File fixtures (QV_LV2_FIXTURES);

    // The reference points into the list passed in, so each test keeps its formats in a local that
    // outlives it.
    const ScannerFormat& lv2Format (const ScannerFormats& formats)
    {
        const auto* format = findScannerFormat (formats, "LV2");
        EXPECT_NE (format, nullptr);
        return *format;
    }

    // The manifest holds a prefix line and declares no plug-in. That is enough for the walk, which
    // goes by the file being there and not by what it says.
    void makeBundle (const juce::File& folder)
    {
        ASSERT_TRUE (folder.createDirectory());
        const auto manifest = folder.getChildFile ("manifest.ttl");
        ASSERT_TRUE (manifest.replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"));
    }
}

TEST (Lv2ScannerFormat, IsChosenNotImposed)
{
    const auto formats = createScannerFormats();
    const auto& lv2 = lv2Format (formats);

    // Comparing addresses shows both that LV2 stands last in the list and that the lookup returns
    // the list's own object, not a copy.
    EXPECT_EQ (formats.back().get(), &lv2);
    EXPECT_EQ (lv2.createJuceFormat()->getName(), "LV2");

    EXPECT_EQ (getDefaultFormatNames(), juce::StringArray ({ "VST", "VST3" }));
    // An empty choice falls back on the defaults, which lack LV2, so it has to be named to be
    // scanned.
    EXPECT_FALSE (isFormatChosen (lv2, {}));
    EXPECT_TRUE (isFormatChosen (lv2, { "LV2" }));
    EXPECT_FALSE (isFormatChosen (lv2, { "VST3" }));
}

TEST (Lv2ScannerFormat, APluginFileIsAFolderHoldingAManifest)
{
    const auto formats = createScannerFormats();
    const auto& lv2 = lv2Format (formats);
    const qvtest::TemporaryFolder temporary;
    const auto empty = temporary.getFile().getChildFile ("Empty.lv2");
    ASSERT_TRUE (empty.createDirectory());

    // The presence of the manifest decides, not its content: Broken.lv2 counts as a plug-in file,
    // and its bad data shows only when a child reads it. A relative path, a URI and the manifest's
    // own path are all turned down.
    const struct
    {
        const char* what;
        juce::String path;
        bool isPlugin;
    } cases[] = {
        { "bundle", fixtures.getChildFile ("QvTone.lv2").getFullPathName(), true },
        { "bundle with a broken manifest", fixtures.getChildFile ("Broken.lv2").getFullPathName(), true },
        { "bundle named relatively", "tests/fixtures/lv2/QvTone.lv2", false },
        { "the manifest itself", fixtures.getChildFile ("QvTone.lv2/manifest.ttl").getFullPathName(), false },
        { "*.lv2 folder without a manifest", empty.getFullPathName(), false },
        { "folder of bundles", fixtures.getFullPathName(), false },
        { "URI", "urn:qv:fixture:tone", false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (lv2.fileMightContainThisPluginType (c.path), c.isPlugin) << c.what;
        // The bundle's binary is named by its data, which only the child reads.
        EXPECT_EQ (lv2.getPluginLibraryFile (c.path), juce::File()) << c.what;
    }
}

TEST (Lv2ScannerFormat, TheWalkFindsEveryBundleAndEntersNone)
{
    const auto formats = createScannerFormats();
    const auto& lv2 = lv2Format (formats);
    const qvtest::TemporaryFolder temporary;
    const auto root = temporary.getFile();

    // Inner.lv2 is a complete bundle but lies inside A.lv2, so it must not turn up: the walk stops
    // at a bundle. NoSuffix must turn up, since the manifest and not the folder's name makes a
    // bundle, and B.lv2 is reached through a plain folder.
    makeBundle (root.getChildFile ("A.lv2"));
    makeBundle (root.getChildFile ("A.lv2/Inner.lv2"));
    makeBundle (root.getChildFile ("vendor/B.lv2"));
    makeBundle (root.getChildFile ("NoSuffix"));
    ASSERT_TRUE (root.getChildFile ("vendor/Plain").createDirectory());

    auto found = lv2.findPluginFiles (juce::FileSearchPath (root.getFullPathName()), true);
    // The order of the walk is not part of the test. The case-sensitive sort gives A.lv2,
    // NoSuffix, vendor/B.lv2, the order in which the expected list is built.
    found.sort (false);

    juce::StringArray expected;

    for (const auto* bundle : { "A.lv2", "NoSuffix", "vendor/B.lv2" })
        expected.add (root.getChildFile (bundle).getFullPathName());

    EXPECT_EQ (found, expected);
}

TEST (Lv2ScannerFormat, SearchFoldersAreThoseOfLv2PathOrLv2sOwnDefaults)
{
    const qvtest::TemporaryDataFolder data;
    const auto triplet = qvtest::runProcess ({ "/usr/bin/gcc", "-print-multiarch" }).stdOut.trim();
    // The comparison below includes the order: the home folder first, then /usr/local, then
    // /usr/lib, and the multiarch folder last, when gcc names one, such as
    // /usr/lib/x86_64-linux-gnu/lv2.
    juce::StringArray defaults { juce::File ("~/.lv2").getFullPathName(), "/usr/local/lib/lv2", "/usr/lib/lv2" };

    if (triplet.isNotEmpty())
        defaults.add ("/usr/lib/" + triplet + "/lv2");

    const struct
    {
        const char* what;
        // No value means the variable is not set at all, which differs from set but empty. Both
        // lead to the defaults, and so does "lv2:plugins", whose two entries are relative and
        // therefore dropped.
        std::optional<juce::String> lv2Path;
        juce::StringArray expected;
    } cases[] = {
        { "unset", std::nullopt, defaults },
        { "empty", juce::String(), defaults },
        { "only relative entries", juce::String ("lv2:plugins"), defaults },
        { "two folders", juce::String ("/opt/lv2:/srv/lv2"), { "/opt/lv2", "/srv/lv2" } },
        { "a folder of the home", juce::String ("~/my-lv2"), { juce::File ("~/my-lv2").getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, and must be in place before the search paths are asked
        // for.
        const qvtest::ScopedEnvironmentVariable lv2Path ("LV2_PATH", c.lv2Path);
        EXPECT_EQ (getDefaultSearchPaths ({ "LV2" }), c.expected) << c.what;
    }
}

// Each bundle in a child of its own, through the child protocol: the descriptions name URIs,
// and the child says which bundle they came from.
TEST (Lv2ScannerFormat, EachBundleIsDescribedInAChild)
{
    const qvtest::TemporaryDataFolder data;
    const auto formats = createScannerFormats();
    const auto& lv2 = lv2Format (formats);
    // One scanner serves all the cases, and its getters tell of the latest call, so they are read
    // before the next bundle is scanned.
    OutOfProcessScanner scanner ({}, qvtest::getScannerExecutable());

    // Data alone, as LV2's own extensions and preset collections are installed; and a manifest that declares a
    // plug-in whose data is missing.
    const qvtest::TemporaryFolder temporary;
    const auto writeBundle = [&] (const char* name, const char* manifest)
    {
        const auto folder = temporary.getFile().getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("manifest.ttl").replaceWithText (manifest);
        return folder;
    };

    writeBundle ("Presets.lv2", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "<urn:qv:preset> a <http://lv2plug.in/ns/ext/presets#Preset> .\n");
    writeBundle ("Missing.lv2", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                "<urn:qv:missing> a lv2:Plugin ; lv2:binary <m.so> ; "
                                "<http://www.w3.org/2000/01/rdf-schema#seeAlso> <missing.ttl> .\n");

    const struct
    {
        juce::File bundle;
        juce::StringArray uris;
        // Tells a bundle that declares no plug-in from one whose data could not be read.
        // Presets.lv2, Broken.lv2 and Missing.lv2 all give no URIs, but only Presets.lv2 sets
        // this.
        bool holdsNoPlugin;
    } cases[] = {
        { fixtures.getChildFile ("QvTone.lv2"), { "urn:qv:fixture:gain", "urn:qv:fixture:tone" }, false },
        { fixtures.getChildFile ("Broken.lv2"), {}, false },
        { temporary.getFile().getChildFile ("Presets.lv2"), {}, true },
        { temporary.getFile().getChildFile ("Missing.lv2"), {}, false },
    };

    for (const auto& c : cases)
    {
        juce::OwnedArray<juce::PluginDescription> result;
        const auto bundle = c.bundle.getFullPathName();
        // True together with the ending "scanned" means that the child did its work, not that it
        // found a plug-in: both hold for Broken.lv2 too.
        EXPECT_TRUE (scanner.findPluginTypesFor (lv2, result, bundle)) << bundle;
        EXPECT_EQ (scanner.getLastEnding(), OutOfProcessScanner::Ending::scanned) << bundle;
        EXPECT_EQ (scanner.lastFileHeldNoPlugin(), c.holdsNoPlugin) << bundle;

        juce::StringArray uris;

        for (const auto* d : result)
        {
            uris.add (d->fileOrIdentifier);
            EXPECT_EQ (d->pluginFormatName, "LV2") << bundle;
        }

        uris.sort (false);
        EXPECT_EQ (uris, c.uris) << bundle;
    }
}

// The child reads the header of each plug-in's binary, which only the bundle's data names: a
// plug-in that cannot load here is left out, and a bundle left with none says what its
// binaries are, as the parent says it of a VST file. A binary that is not there says nothing.
TEST (Lv2ScannerFormat, ABundleIsDescribedWithThePluginsItsBinariesCanLoad)
{
    using Kind = PluginBinaryVerdict::Kind;
    using lv2test::Binary;
    const qvtest::TemporaryDataFolder data;
    const qvtest::TemporaryFolder temporary;
    const auto formats = createScannerFormats();
    const auto& lv2 = lv2Format (formats);
    OutOfProcessScanner scanner ({}, qvtest::getScannerExecutable());

    const juce::StringArray both { "urn:qv:fixture:gain", "urn:qv:fixture:tone" };

    const struct
    {
        const char* what;
        Binary tone, gain;
        juce::StringArray uris;
        // Stays unknown as long as one plug-in is left, even if another was dropped: with tone for
        // x86 and gain missing, gain is still described. With none left, incompatible outweighs
        // noEntryPoint, so noEntryPoint with arm64 gives incompatible, and "ARM64" as the only
        // reason.
        Kind kind;
        juce::StringArray reasons;
    } cases[] = {
        { "binaries for this machine",             Binary::thisMachine, Binary::thisMachine, both, Kind::unknown, {} },
        { "one for another machine",               Binary::x86, Binary::thisMachine, { "urn:qv:fixture:gain" }, Kind::unknown, {} },
        { "one without an entry point",            Binary::thisMachine, Binary::noEntryPoint, { "urn:qv:fixture:tone" }, Kind::unknown, {} },
        { "one for another machine, one missing",  Binary::x86, Binary::missing, { "urn:qv:fixture:gain" }, Kind::unknown, {} },
        { "both missing",                          Binary::missing, Binary::missing, both, Kind::unknown, {} },
        { "both for another machine",              Binary::x86, Binary::x86, {}, Kind::incompatible, { "32-bit x86" } },
        { "for two other machines",                Binary::x86, Binary::arm64, {}, Kind::incompatible, { "32-bit x86", "ARM64" } },
        { "for another machine, without entry",    Binary::noEntryPoint, Binary::arm64, {}, Kind::incompatible, { "ARM64" } },
        { "both without an entry point",           Binary::noEntryPoint, Binary::noEntryPoint, {}, Kind::noEntryPoint, {} },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        // Each case gets a folder of its own, named 0 to 8, so no binary of an earlier case is
        // left in its bundle.
        const auto bundle = lv2test::makeToneBundle (temporary.getFile().getChildFile (juce::String (index++)), c.tone, c.gain);
        juce::OwnedArray<juce::PluginDescription> result;
        EXPECT_TRUE (scanner.findPluginTypesFor (lv2, result, bundle.getFullPathName())) << c.what;
        EXPECT_EQ (scanner.getLastEnding(), OutOfProcessScanner::Ending::scanned) << c.what;

        juce::StringArray uris;

        for (const auto* d : result)
        {
            uris.add (d->fileOrIdentifier);
            EXPECT_EQ (d->pluginFormatName, "LV2") << c.what;
        }

        uris.sort (false);
        EXPECT_EQ (uris, c.uris) << c.what;

        // The reasons arrive as one comma-separated text. Split, trimmed and sorted, "ARM64,
        // 32-bit x86" becomes "32-bit x86" and "ARM64", whichever binary was read first; an empty
        // text becomes an empty list. Two binaries for the same machine are expected to give their
        // reason once.
        auto reasons = juce::StringArray::fromTokens (scanner.getLastBinaryVerdict().reason, ",", "");
        reasons.trim();
        reasons.removeEmptyStrings();
        reasons.sort (false);
        EXPECT_EQ (scanner.getLastBinaryVerdict().kind, c.kind) << c.what;
        EXPECT_EQ (reasons, c.reasons) << c.what;
    }
}
