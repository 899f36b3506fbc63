#include "../support/TestSupport.h"
#include "../support/Processes.h"

#include "scanning/Lv2Bundle.h"
#include "scanning/ScannerFormat.h"

#include <set>

namespace
{
    const juce::File fixtures (QV_LV2_FIXTURES);

    /** Where Debian installs LV2 bundles, its core data among them. */
    juce::StringArray systemLv2Folders()
    {
        juce::StringArray folders { "/usr/lib/lv2", "/usr/local/lib/lv2" };
        const auto triplet = qvtest::runProcess ({ "/usr/bin/gcc", "-print-multiarch" }).stdOut.trim();

        if (triplet.isNotEmpty())
            folders.add ("/usr/lib/" + triplet + "/lv2");

        return folders;
    }

    /** What lilv's own lv2info says of a plug-in, with the machine-wide folders as LV2_PATH. */
    struct Lv2Info
    {
        juce::String name, author, className, bundle, binary;
        int audioInputs = 0, audioOutputs = 0;
    };

    Lv2Info runLv2Info (const juce::String& uri)
    {
        const auto run = qvtest::runProcess ({ "/usr/bin/env", "LV2_PATH=" + systemLv2Folders().joinIntoString (":"),
                                               "/usr/bin/lv2info", uri });
        EXPECT_EQ (run.exitCode, 0) << uri << ": " << run.stdErr;

        Lv2Info info;
        juce::StringArray portTypes;

        const auto countPort = [&]
        {
            if (portTypes.contains ("http://lv2plug.in/ns/lv2core#AudioPort"))
            {
                info.audioInputs += portTypes.contains ("http://lv2plug.in/ns/lv2core#InputPort") ? 1 : 0;
                info.audioOutputs += portTypes.contains ("http://lv2plug.in/ns/lv2core#OutputPort") ? 1 : 0;
            }

            portTypes.clear();
        };

        bool inTypes = false;

        for (const auto& line : juce::StringArray::fromLines (run.stdOut))
        {
            const auto text = line.trim();
            const auto value = text.fromFirstOccurrenceOf (":", false, false).trim();

            if (line.startsWith ("\tPort "))
                countPort();

            if (text.startsWith ("Type:"))
            {
                portTypes.add (value);
                inTypes = true;
                continue;
            }

            // Further types of the port stand alone on the lines after "Type:".
            if (inTypes && ! text.containsChar (' ') && text.contains ("://"))
            {
                portTypes.add (text);
                continue;
            }

            inTypes = false;

            if (line.startsWith ("\tName:") && info.name.isEmpty())
                info.name = value;
            else if (line.startsWith ("\tAuthor:"))
                info.author = value;
            else if (line.startsWith ("\tClass:"))
                info.className = value;
            else if (line.startsWith ("\tBundle:"))
                info.bundle = value;
            else if (line.startsWith ("\tBinary:"))
                info.binary = value;
        }

        countPort();
        return info;
    }

    /** The LV2 bundles installed packages put into the machine-wide folders, as dpkg lists them. */
    juce::StringArray findPackagedLv2Bundles()
    {
        juce::StringArray bundles;

        for (const auto& folder : systemLv2Folders())
        {
            const auto run = qvtest::runProcess ({ "/usr/bin/dpkg-query", "--search", folder + "/*/manifest.ttl" });

            for (const auto& line : juce::StringArray::fromLines (run.stdOut))
                if (! line.startsWith ("diversion by ") && line.contains (": /"))
                    bundles.addIfNotAlreadyThere (juce::File (line.fromFirstOccurrenceOf (": ", false, false))
                                                      .getParentDirectory().getFullPathName());
        }

        bundles.sort (false);
        return bundles;
    }
}

TEST (Lv2Bundle, IsAFolderHoldingAManifest)
{
    EXPECT_TRUE (isLv2Bundle (fixtures.getChildFile ("QvTone.lv2")));
    EXPECT_FALSE (isLv2Bundle (fixtures));
    EXPECT_FALSE (isLv2Bundle (fixtures.getChildFile ("QvTone.lv2/manifest.ttl")));
    EXPECT_FALSE (isLv2Bundle (fixtures.getChildFile ("Missing.lv2")));
}

// What JUCE's LV2 format writes for each plug-in, and the binary the data names, read from the
// data alone: the fixture has no binary at all.
TEST (Lv2Bundle, DescribesEachPluginAsJuceDoesFromItsDataAlone)
{
    const struct
    {
        const char* uri;
        const char* binary;
        const char* name;
        const char* category;
        bool isInstrument;
        int ins, outs;
    } expected[] = {
        { "urn:qv:fixture:gain", "qv-tone.so", "QV Gain", "Amplifier Plugin", false, 1, 1 },
        { "urn:qv:fixture:tone", "qv-tone.so", "QV Tone", "Instrument Plugin", true, 0, 2 },
    };

    const auto bundle = fixtures.getChildFile ("QvTone.lv2");
    auto found = describeLv2Bundle (bundle, systemLv2Folders());
    std::sort (found.begin(), found.end(),
               [] (auto& a, auto& b) { return a.description.fileOrIdentifier < b.description.fileOrIdentifier; });
    ASSERT_EQ (found.size(), std::size (expected));

    for (size_t i = 0; i < found.size(); ++i)
    {
        const auto& d = found[i].description;
        const auto& e = expected[i];
        EXPECT_EQ (found[i].binary, bundle.getChildFile (e.binary)) << e.uri;
        EXPECT_EQ (d.fileOrIdentifier, e.uri);
        EXPECT_EQ (d.pluginFormatName, "LV2");
        EXPECT_EQ (d.name, e.name);
        EXPECT_EQ (d.descriptiveName, e.name);
        EXPECT_EQ (d.manufacturerName, "QV Fixtures");
        EXPECT_EQ (d.category, e.category) << e.uri;
        EXPECT_EQ (d.isInstrument, e.isInstrument) << e.uri;
        EXPECT_EQ (d.numInputChannels, e.ins) << e.uri;
        EXPECT_EQ (d.numOutputChannels, e.outs) << e.uri;
        // JUCE's ID of the URI, as a host's KnownPluginList matches it.
        EXPECT_EQ (d.uniqueId, (int) ((juce::uint32) juce::String (e.uri).hashCode() % (juce::uint32) 0x7fffffff));
        EXPECT_EQ (d.deprecatedUid, d.uniqueId);
    }
}

TEST (Lv2Bundle, ABrokenManifestDescribesNothingAndHarmsNothing)
{
    EXPECT_TRUE (describeLv2Bundle (fixtures.getChildFile ("Broken.lv2"), systemLv2Folders()).empty());
    EXPECT_TRUE (describeLv2Bundle (fixtures.getChildFile ("Missing.lv2"), systemLv2Folders()).empty());
}

// Each packaged bundle alone, beside the core data, gives what lilv's own tools give with
// the whole install loaded; and every plug-in they list in it is found. The binary of each is
// one the scanner takes for a plug-in of this machine, so none is left out of the cache.
TEST (Lv2Bundle, EveryPackagedPluginIsDescribedAsLv2InfoDescribesIt)
{
    const auto bundles = findPackagedLv2Bundles();
    const auto entryPoints = findScannerFormat (createScannerFormats(), "LV2")->getEntryPointNames();
    std::set<juce::String> described;

    for (const auto& bundle : bundles)
    {
        for (const auto& [d, binary] : describeLv2Bundle (juce::File (bundle), systemLv2Folders()))
        {
            described.insert (d.fileOrIdentifier);
            const auto info = runLv2Info (d.fileOrIdentifier);
            const auto what = bundle + ": " + d.fileOrIdentifier;

            EXPECT_EQ (juce::File (juce::URL (info.bundle).getLocalFile()).getFullPathName(), bundle) << what;
            EXPECT_EQ (d.name, info.name) << what;
            EXPECT_EQ (d.manufacturerName, info.author) << what;
            EXPECT_EQ (d.category, info.className) << what;
            EXPECT_EQ (d.numInputChannels, info.audioInputs) << what;
            EXPECT_EQ (d.numOutputChannels, info.audioOutputs) << what;
            EXPECT_EQ (binary, juce::URL (info.binary).getLocalFile()) << what;
            const auto kind = inspectPluginBinary (binary, entryPoints).kind;
            EXPECT_TRUE (isRegularFile (binary)) << what;
            EXPECT_NE (kind, PluginBinaryVerdict::Kind::incompatible) << what;
            EXPECT_NE (kind, PluginBinaryVerdict::Kind::noEntryPoint) << what;
        }
    }

    // lv2ls over the same folders names no plug-in of these bundles that the describer missed.
    const auto listed = qvtest::runProcess ({ "/usr/bin/env", "LV2_PATH=" + systemLv2Folders().joinIntoString (":"),
                                              "/usr/bin/lv2ls" });
    ASSERT_EQ (listed.exitCode, 0) << listed.stdErr;

    for (const auto& uri : juce::StringArray::fromLines (listed.stdOut.trim()))
        if (uri.isNotEmpty() && described.count (uri) == 0)
            EXPECT_FALSE (bundles.contains (juce::File (juce::URL (runLv2Info (uri).bundle).getLocalFile()).getFullPathName()))
                << uri << " was not described";
}

// What a bundle that gives no plug-in has wrong with its data, in a few words for the log.
TEST (Lv2Bundle, TellsWhichDataFileCannotBeReadAndWhy)
{
    const qvtest::TemporaryFolder temporary;
    const auto bundleWith = [&] (const char* name, std::initializer_list<std::pair<const char*, const char*>> files)
    {
        const auto folder = temporary.getFile().getChildFile (name);
        folder.createDirectory();

        for (const auto& [file, text] : files)
            folder.getChildFile (file).replaceWithText (text);

        return folder;
    };

    const juce::String manifest = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "<urn:qv:p> a lv2:Plugin ; lv2:binary <p.so> ; "
                                  "<http://www.w3.org/2000/01/rdf-schema#seeAlso> <p.ttl> .\n";

    const struct
    {
        juce::File bundle;
        juce::String problemStart; ///< empty: nothing wrong
    } cases[] = {
        { fixtures.getChildFile ("QvTone.lv2"), {} },
        { fixtures.getChildFile ("Broken.lv2"), "manifest.ttl, line 2: " },
        { bundleWith ("Missing.lv2", { { "manifest.ttl", manifest.toRawUTF8() } }), "p.ttl is missing" },
        { bundleWith ("BadData.lv2", { { "manifest.ttl", manifest.toRawUTF8() }, { "p.ttl", "<urn:qv:p>\n  <urn:x> <<< .\n" } }),
          "p.ttl, line 2: " },
    };

    for (const auto& c : cases)
    {
        const auto problem = describeLv2DataProblem (c.bundle);

        if (c.problemStart.isEmpty())
            EXPECT_EQ (problem, "") << c.bundle.getFullPathName();
        else
            EXPECT_TRUE (problem.startsWith (c.problemStart)) << c.bundle.getFullPathName() << ": " << problem;
    }
}

// A feature the data says a plug-in requires is the host's to judge, and no scanner's: one
// the scanner has never heard of leaves the plug-in described.
TEST (Lv2Bundle, APluginRequiringAnUnknownFeatureIsDescribed)
{
    const qvtest::TemporaryFolder temporary;
    const auto bundle = temporary.getFile().getChildFile ("Needs.lv2");
    bundle.createDirectory();
    bundle.getChildFile ("manifest.ttl")
        .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                          "<urn:qv:needs> a lv2:Plugin ; lv2:binary <needs.so> ; doap:name \"Needs\" ;\n"
                          "    lv2:requiredFeature <urn:qv:feature-no-host-has> ;\n"
                          "    lv2:port [ a lv2:OutputPort , lv2:AudioPort ; lv2:index 0 ; lv2:symbol \"out\" ;"
                          " lv2:name \"Out\" ] .\n");

    const auto described = describeLv2Bundle (bundle, systemLv2Folders());
    ASSERT_EQ (described.size(), 1u);
    EXPECT_EQ (described[0].description.name, "Needs");
}
