// The programs as users run them: installed with `cmake --install` or as the Debian package,
// started by bare name through PATH from some other folder (as the desktop entry and a shell
// do), and started with standard streams closed (as some launchers, cron and service managers
// do).

#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"
#include "WindowLibraries.h"

#include "state/DataFolder.h"

#include <sys/resource.h>
#include <unistd.h>

namespace
{
    juce::String shellQuoted (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    /** Installs the build into a fresh prefix once for the whole suite; returns its bin folder. */
    const juce::File& getPrefixBinFolder()
    {
        static qvtest::TemporaryFolder prefix;
        static const juce::File bin = []
        {
            const auto run = qvtest::runProcess ({ QV_CMAKE_COMMAND, "--install", QV_BUILD_DIR,
                                                   "--prefix", prefix.getFile().getFullPathName() },
                                                 120000);
            EXPECT_EQ (run.exitCode, 0) << run.stdOut << run.stdErr;
            return prefix.getFile().getChildFile ("bin");
        }();

        return bin;
    }

    /** A shell line that runs a command from another folder with the given programs first on PATH. */
    juce::StringArray byNameFrom (const juce::File& binFolder, const juce::File& workingFolder,
                                  const juce::String& commandLine)
    {
        return { "/bin/sh", "-c",
                 "PATH=" + shellQuoted (binFolder.getFullPathName()) + ":\"$PATH\"; export PATH; cd "
                     + shellQuoted (workingFolder.getFullPathName()) + " && exec " + commandLine };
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

    void expectCommandLineByNameFindsThePlugIn (const juce::File& binFolder)
    {
        const auto plugin = addTrivialPlugin();

        const auto run = qvtest::runProcess (
            byNameFrom (binFolder, elsewhere.getFile(),
                        "qv-host-plugin-scanner-cli " + shellQuoted (plugins.getFile().getFullPathName())),
            90000);

        EXPECT_EQ (run.exitCode, 0) << run.stdOut << run.stdErr;
        EXPECT_FALSE (run.stdOut.contains ("Failed to start scanner process")) << run.stdOut;
        EXPECT_TRUE (run.stdOut.contains ("Scanned: " + plugin)) << run.stdOut;
        EXPECT_TRUE (readCache().contains ("name=\"Trivial\"")) << readCache();
    }

    void expectWindowByNameFindsThePlugIn (const juce::File& binFolder)
    {
        qvtest::XvfbServer xvfb;
        ASSERT_TRUE (xvfb.isRunning());
        const auto plugin = addTrivialPlugin();

        // VST_PATH makes the test's folder one of the window's default search folders.
        qvtest::BackgroundProcess window (byNameFrom (binFolder, elsewhere.getFile(),
                                                      "env VST_PATH=" + shellQuoted (plugins.getFile().getFullPathName())
                                                          + " qv-host-plugin-scanner"));
        qvtest::X11Client x11;
        ASSERT_TRUE (x11.isConnected());
        const auto handle = x11.waitForWindow ("QV Host Plugin Scanner", 20000);
        ASSERT_NE (handle, 0ul);

        const juce::Point<int> scanButton { 70, 174 };
        ASSERT_TRUE (x11.click (handle, scanButton));

        EXPECT_TRUE (qvtest::pumpUntil ([&] { return readCache().contains (juce::File (plugin).getFileName()); }, 60000))
            << "the window's scan never recorded " << plugin;

        x11.requestClose (handle);
        int exitCode = -1;
        ASSERT_TRUE (window.waitForExit (20000, exitCode));
        EXPECT_EQ (exitCode, 0);
    }
};

TEST_F (InstalledProgram, CommandLineStartedByNameFindsThePlugIn)
{
    expectCommandLineByNameFindsThePlugIn (getPrefixBinFolder());
}

TEST_F (InstalledProgram, WindowStartedByNameFindsThePlugIn)
{
    expectWindowByNameFindsThePlugIn (getPrefixBinFolder());
}

//==============================================================================
// The Debian package, made from this build as a user makes it, installed with apt on this
// machine, used, and removed again without a trace.
class DebianPackage : public InstalledProgram
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing a package needs root";
    }

    static juce::File getPackageFile()
    {
        return juce::File (QV_BUILD_DIR).getChildFile ("qv-host-plugin-scanner_" QV_VERSION "_amd64.deb");
    }

    /** The package names in one relationship field of the package file (Depends, Recommends),
        without versions; every alternative counts.
    */
    static juce::StringArray readRelationship (const char* field)
    {
        const auto run = qvtest::runProcess ({ "/usr/bin/dpkg-deb", "--field", getPackageFile().getFullPathName(), field });
        juce::StringArray names;

        for (auto& alternative : juce::StringArray::fromTokens (run.stdOut.replaceCharacter ('|', ','), ",", {}))
            names.add (alternative.trim().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (":", false, false));

        return names;
    }

    static juce::StringArray listInstalledFiles()
    {
        const auto run = qvtest::runProcess ({ "/usr/bin/dpkg-query", "-L", "qv-host-plugin-scanner" });
        juce::StringArray files;

        for (auto& line : juce::StringArray::fromLines (run.stdOut))
            if (juce::File::isAbsolutePath (line) && ! juce::File (line).isDirectory())
                files.add (line);

        return files;
    }
};

TEST_F (DebianPackage, InstallsRunsByNameAndRemovesWithoutATrace)
{
    const auto made = qvtest::runProcess ({ "/bin/sh", "-c", "cd " + shellQuoted (QV_BUILD_DIR) + " && " QV_CPACK_COMMAND " -G DEB" },
                                          300000);
    ASSERT_EQ (made.exitCode, 0) << made.stdOut << made.stdErr;
    ASSERT_TRUE (getPackageFile().existsAsFile()) << made.stdOut;

    // lintian prints a line starting with "E: " for each error it finds, "W: " for each warning.
    const auto lintian = qvtest::runProcess ({ "/usr/bin/lintian", getPackageFile().getFullPathName() }, 300000);
    EXPECT_FALSE (("\n" + lintian.stdOut).contains ("\nE: ")) << lintian.stdOut;
    EXPECT_FALSE (("\n" + lintian.stdOut).contains ("\nW: ")) << lintian.stdOut;

    // JUCE opens the X libraries with dlopen, where dpkg-shlibdeps cannot see them: without
    // them named, a minimal system installs the window without what it needs to open.
    const auto depends = readRelationship ("Depends");

    for (const auto& library : qvtest::windowLibraryPackages)
        EXPECT_TRUE (depends.contains (library.package)) << library.fileName << " in " << depends.joinIntoString (", ");

    // LV2's plug-in classes are named from core.lv2, which only lv2-dev installs; lilv itself
    // comes from the programs' own libraries.
    EXPECT_TRUE (depends.contains ("lv2-dev")) << depends.joinIntoString (", ");
    EXPECT_TRUE (depends.contains ("liblilv-0-0")) << depends.joinIntoString (", ");

    const auto recommends = readRelationship ("Recommends");
    EXPECT_TRUE (recommends.contains ("zenity")) << recommends.joinIntoString (", ");
    EXPECT_TRUE (recommends.contains ("libxss1")) << recommends.joinIntoString (", ");

    // Software centres read the metainfo file, and find the program through the desktop entry
    // it names. appstreamcli checks both in the package's tree, and fails on an error or a
    // warning.
    {
        qvtest::TemporaryFolder tree;
        const auto unpacked = qvtest::runProcess ({ "/usr/bin/dpkg-deb", "--extract", getPackageFile().getFullPathName(),
                                                    tree.getFile().getFullPathName() });
        ASSERT_EQ (unpacked.exitCode, 0) << unpacked.stdErr;

        const auto validated = qvtest::runProcess ({ "/usr/bin/appstreamcli", "validate-tree", "--no-net",
                                                     tree.getFile().getFullPathName() },
                                                   60000);
        EXPECT_EQ (validated.exitCode, 0) << validated.stdOut << validated.stdErr;
    }

    const auto installed = qvtest::runProcess ({ "/usr/bin/env", "DEBIAN_FRONTEND=noninteractive", "/usr/bin/apt-get",
                                                 "install", "-y", "--no-install-recommends",
                                                 getPackageFile().getFullPathName() },
                                               600000);
    ASSERT_EQ (installed.exitCode, 0) << installed.stdOut << installed.stdErr;

    const auto files = listInstalledFiles();
    EXPECT_TRUE (files.contains ("/usr/bin/qv-host-plugin-scanner")) << files.joinIntoString ("\n");
    EXPECT_TRUE (files.contains ("/usr/share/man/man1/qv-host-plugin-scanner-cli.1.gz")) << files.joinIntoString ("\n");
    EXPECT_TRUE (files.contains ("/usr/share/applications/" QV_APP_ID ".desktop")) << files.joinIntoString ("\n");
    EXPECT_TRUE (files.contains ("/usr/share/metainfo/" QV_APP_ID ".metainfo.xml")) << files.joinIntoString ("\n");

    // bash-completion loads a command's completion by the command's name, the first time it is
    // completed.
    const auto completion = qvtest::runProcess ({ "/bin/bash", "-c",
                                                  "source /usr/share/bash-completion/bash_completion;"
                                                  " _completion_loader qv-host-plugin-scanner-cli;"
                                                  " complete -p qv-host-plugin-scanner-cli" });
    EXPECT_TRUE (completion.stdOut.contains ("-F _qv_host_plugin_scanner_cli")) << completion.stdOut << completion.stdErr;

    const juce::File bin ("/usr/bin");
    expectCommandLineByNameFindsThePlugIn (bin);
    expectWindowByNameFindsThePlugIn (bin);

    const auto removed = qvtest::runProcess ({ "/usr/bin/env", "DEBIAN_FRONTEND=noninteractive", "/usr/bin/apt-get",
                                               "purge", "-y", "qv-host-plugin-scanner" },
                                             600000);
    ASSERT_EQ (removed.exitCode, 0) << removed.stdOut << removed.stdErr;

    for (auto& file : files)
        EXPECT_FALSE (juce::File (file).exists()) << file << " is left behind";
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
        byNameFrom (getPrefixBinFolder(), elsewhere.getFile(), "env QV_FIXTURE_SLOW_MS=2000 qv-host-plugin-scanner-cli "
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
