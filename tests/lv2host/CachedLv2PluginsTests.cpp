// What the scanner caches of LV2, opened by a JUCE host: the real command line scans copies of
// our LV2 fixtures and the machine's own LV2 folders, and qv_lv2_test_host creates every LV2
// plug-in of the cache it wrote, whatever LV2 packages the machine holds.
#include "../cli/CliProcess.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

namespace
{
    const juce::File testHost (QV_LV2_TEST_HOST);

    /** The folders Debian's LV2 packages install into, of those this machine has. */
    juce::StringArray installedLv2Folders()
    {
        juce::StringArray folders;

        for (const juce::String folder : { "/usr/lib/lv2", "/usr/lib/" QV_MULTIARCH_TRIPLET "/lv2" })
            if (juce::File (folder).isDirectory())
                folders.addIfNotAlreadyThere (folder);

        return folders;
    }

    bool hasLineStartingWith (const juce::StringArray& lines, const juce::String& start)
    {
        for (const auto& line : lines)
            if (line.startsWith (start))
                return true;

        return false;
    }
}

TEST (CachedLv2Plugins, AJuceHostCreatesEveryOneInTheFoldersTheScannerSearched)
{
    const qvtest::TemporaryDataFolder data;   // HOME too, so no ~/.lv2 of the user's comes in
    const qvtest::TemporaryFolder plugins;
    qvtest::copyFixture (QV_FIXTURE_LV2_TONE_BUNDLE, plugins.getFile());
    qvtest::copyFixture (QV_FIXTURE_LV2_BROKEN_BUNDLE, plugins.getFile());

    juce::StringArray folders { plugins.getFile().getFullPathName() };
    folders.addArray (installedLv2Folders());

    const qvtest::ScopedEnvironmentVariable lv2Path ("LV2_PATH", folders.joinIntoString (":"));
    const qvtest::ScopedEnvironmentVariable display ("DISPLAY", std::nullopt);
    const qvtest::ScopedEnvironmentVariable waylandDisplay ("WAYLAND_DISPLAY", std::nullopt);

    // Describing a bundle takes a blink, but a loaded machine may start a child slowly: limits
    // far beyond any start keep every bundle in the cache.
    const auto scan = qvtest::runCli ({ "--formats", "LV2", "--timeout", "120", "--retry-timeout", "0" }, 280000);
    ASSERT_TRUE (scan.finished) << scan.output;
    ASSERT_EQ (scan.exitCode, 0) << scan.output << scan.errorOutput;

    const auto cache = data.getDataFolder().getChildFile ("scannedplugins.xml").getFullPathName();

    const struct
    {
        const char* what;
        juce::StringArray hostFolders;
        int exitCode;
        juce::StringArray fixtureLines;
    } cases[] = {
        // Our plug-ins are created; the machine's may fail by their own faults (swh-lv2's mbeq
        // needs FFTW without linking it, some of its filters crash at random as they are made),
        // but each must be found where the cache says.
        { "given the folders",
          folders,
          0,
          { "Created urn:qv:fixture:gain (QV Gain)", "Created urn:qv:fixture:tone (QV Tone)" } },
        // JUCE's format hands lilv its own default folders, so LV2_PATH never reaches it.
        { "with LV2_PATH alone",
          {},
          1,
          { "Failed urn:qv:fixture:gain: Unable to locate plugin", "Failed urn:qv:fixture:tone: Unable to locate plugin" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray arguments { testHost.getFullPathName(), cache };
        arguments.addArray (c.hostFolders);
        const auto host = qvtest::runProcess (arguments, 280000);
        const auto lines = juce::StringArray::fromLines (host.stdOut.trimEnd());

        ASSERT_TRUE (host.started && ! host.timedOut && ! host.signalled) << c.what;
        EXPECT_EQ (host.exitCode, c.exitCode) << c.what << "\n" << host.stdOut << host.stdErr;

        for (const auto& expected : c.fixtureLines)
            EXPECT_TRUE (hasLineStartingWith (lines, expected)) << c.what << ": " << expected << "\n" << host.stdOut;

        if (c.exitCode == 0)
        {
            for (const auto& line : lines)
                EXPECT_FALSE (line.startsWith ("Failed ")) << c.what << ": " << line;
        }
    }
}

// JUCE's LV2 hosting carries its own lilv: the host must not also take Debian's, whose symbols
// of the same names would stand in for JUCE's copy.
TEST (CachedLv2Plugins, TheHostLinksNoLilvButJucesOwn)
{
    const auto ldd = qvtest::runProcess ({ "/usr/bin/ldd", testHost.getFullPathName() });

    ASSERT_EQ (ldd.exitCode, 0) << ldd.stdErr;
    EXPECT_FALSE (ldd.stdOut.contains ("liblilv")) << ldd.stdOut;
}
