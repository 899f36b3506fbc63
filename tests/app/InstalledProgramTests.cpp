// The programs as users run them: installed with `cmake --install`, started by bare name
// through PATH from some other folder (as the desktop entry and a shell do), and started
// with standard streams closed (as some launchers, cron and service managers do).

#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include "state/DataFolder.h"

#include <sys/resource.h>

namespace
{
    juce::String shellQuoted (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    /** Installs the build into a fresh prefix once for the whole suite. */
    const juce::File& getInstallPrefix()
    {
        static qvtest::TemporaryFolder prefix;
        static const bool installed = []
        {
            const auto run = qvtest::runProcess ({ QV_CMAKE_COMMAND, "--install", QV_BUILD_DIR,
                                                   "--prefix", prefix.getFile().getFullPathName() },
                                                 120000);
            EXPECT_EQ (run.exitCode, 0) << run.stdOut << run.stdErr;
            return run.exitCode == 0;
        }();

        EXPECT_TRUE (installed);
        return prefix.getFile();
    }

    /** A shell line that runs a command from another folder with the installed programs first on PATH. */
    juce::StringArray byNameFrom (const juce::File& workingFolder, const juce::String& commandLine)
    {
        const auto bin = getInstallPrefix().getChildFile ("bin").getFullPathName();
        return { "/bin/sh", "-c",
                 "PATH=" + shellQuoted (bin) + ":\"$PATH\"; export PATH; cd " + shellQuoted (workingFolder.getFullPathName())
                     + " && exec " + commandLine };
    }
}

class InstalledProgram : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins, elsewhere;

    juce::String addTrivialPlugin()
    {
        return qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile()).getFullPathName();
    }

    juce::String readCache() const
    {
        return data.getDataFolder().getChildFile (DataFileNames::pluginCache).loadFileAsString();
    }
};

TEST_F (InstalledProgram, CommandLineStartedByNameFindsThePlugIn)
{
    const auto plugin = addTrivialPlugin();

    const auto run = qvtest::runProcess (
        byNameFrom (elsewhere.getFile(), "qv-host-plugin-scanner-cli " + shellQuoted (plugins.getFile().getFullPathName())),
        90000);

    EXPECT_EQ (run.exitCode, 0) << run.stdOut << run.stdErr;
    EXPECT_FALSE (run.stdOut.contains ("Failed to start scanner process")) << run.stdOut;
    EXPECT_TRUE (run.stdOut.contains ("Scanned: " + plugin)) << run.stdOut;
    EXPECT_TRUE (readCache().contains ("name=\"Trivial\"")) << readCache();
}

TEST_F (InstalledProgram, WindowStartedByNameFindsThePlugIn)
{
    qvtest::XvfbServer xvfb;
    ASSERT_TRUE (xvfb.isRunning());
    const auto plugin = addTrivialPlugin();

    // VST_PATH makes the test's folder one of the window's default search folders.
    qvtest::BackgroundProcess window (byNameFrom (elsewhere.getFile(), "env VST_PATH=" + shellQuoted (plugins.getFile().getFullPathName())
                                                                          + " qv-host-plugin-scanner"));
    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());
    const auto handle = x11.waitForWindow ("QV Host Plugin Scanner", 20000);
    ASSERT_NE (handle, 0ul);

    const juce::Point<int> scanButton { 70, 260 };
    ASSERT_TRUE (x11.click (handle, scanButton));

    EXPECT_TRUE (qvtest::pumpUntil ([&] { return readCache().contains (juce::File (plugin).getFileName()); }, 60000))
        << "the window's scan never recorded " << plugin;

    x11.requestClose (handle);
    int exitCode = -1;
    ASSERT_TRUE (window.waitForExit (20000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

//==============================================================================
struct ClosedStreamCase
{
    const char* name;
    const char* redirection;
};

class ClosedStandardStream : public InstalledProgram, public ::testing::WithParamInterface<ClosedStreamCase>
{
protected:
    /** Processor time used by this process's ended and reaped children. */
    static double getChildrenCpuSeconds()
    {
        rusage usage {};
        ::getrusage (RUSAGE_CHILDREN, &usage);
        return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
             + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1.0e6;
    }
};

// With a descriptor closed, the next file or socket the program opens takes its number: with
// standard output closed the log went into JUCE's own message socket, and the message loop
// spun at full speed (and could spin for ever) instead of waiting for the child.
TEST_P (ClosedStandardStream, CommandLineScanWaitsQuietlyAndCompletes)
{
    qvtest::copyFixture (QV_FIXTURE_SLOW_VST, plugins.getFile());
    const auto childrenBefore = getChildrenCpuSeconds();

    const auto run = qvtest::runProcess (
        byNameFrom (elsewhere.getFile(), "env QV_FIXTURE_SLOW_MS=2000 qv-host-plugin-scanner-cli "
                                             + shellQuoted (plugins.getFile().getFullPathName()) + " "
                                             + GetParam().redirection),
        60000);

    EXPECT_FALSE (run.timedOut) << "the scan never ended";
    EXPECT_EQ (run.exitCode, 0) << run.stdOut << run.stdErr;
    EXPECT_TRUE (readCache().contains ("name=\"Slow\"")) << readCache();

    // Two seconds of waiting for the plug-in cost next to nothing unless the loop spins.
    EXPECT_LT (getChildrenCpuSeconds() - childrenBefore, 0.6) << "the scanner spun while it waited";
}

INSTANTIATE_TEST_SUITE_P (Streams, ClosedStandardStream,
                          ::testing::Values (ClosedStreamCase { "Input", "<&-" },
                                             ClosedStreamCase { "Output", ">&-" },
                                             ClosedStreamCase { "Error", "2>&-" },
                                             ClosedStreamCase { "All", "<&- >&- 2>&-" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
