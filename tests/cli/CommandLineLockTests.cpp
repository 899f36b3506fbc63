// The window and the command line never scan one data folder at once: both hold the data
// folder's lock while they scan, and the open window keeps to one per user with a lock of
// its own, so that a command-line scan may run while the window is open.
#include "CliProcess.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include <csignal>

namespace
{
    const juce::String windowTitle { "QV Host Plugin Scanner" };
}

class CommandLineBesideTheWindow : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    qvtest::XvfbServer xvfb;

    juce::File folderWith (const char* fixture) const
    {
        const auto folder = plugins.getFile().getChildFile ("plugins");
        qvtest::copyFixture (fixture, folder);
        return folder;
    }
};

TEST_F (CommandLineBesideTheWindow, WithTheWindowOpenAScanRunsAndASecondWindowAsksTheFirstForward)
{
    ASSERT_TRUE (xvfb.isRunning());
    const auto folder = folderWith (QV_FIXTURE_TRIVIAL_VST);

    qvtest::BackgroundProcess window (juce::StringArray { qvtest::getScannerExecutable().getFullPathName() });
    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());
    const auto handle = x11.waitForWindow (windowTitle, 20000);
    ASSERT_NE (handle, 0ul);

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.errorOutput;
    EXPECT_TRUE (data.getDataFolder().getChildFile ("scannedplugins.xml").existsAsFile());

    // A second start leaves its request for the open window, which answers it, and opens nothing.
    {
        qvtest::BackgroundProcess second (juce::StringArray { qvtest::getScannerExecutable().getFullPathName() });
        int exitCode = -1;
        ASSERT_TRUE (second.waitForExit (10000, exitCode));
        EXPECT_EQ (exitCode, 0);
    }

    const auto request = data.getDataFolder().getChildFile ("PluginScanner-Window.request");
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return ! request.exists(); }, 5000)) << "the open window did not answer";
    EXPECT_EQ (x11.findWindow (windowTitle), handle);

    x11.requestClose (handle);
    int exitCode = -1;
    ASSERT_TRUE (window.waitForExit (10000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

TEST_F (CommandLineBesideTheWindow, WhileTheCommandLineScansNoOtherScanStartsButTheWindowOpensAndReadingWorks)
{
    ASSERT_TRUE (xvfb.isRunning());
    const auto folder = folderWith (QV_FIXTURE_HANG_VST);
    const auto hang = folder.getChildFile (juce::File (QV_FIXTURE_HANG_VST).getFileName()).getFullPathName();

    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine (hang).isEmpty(); }, 30000));

    // Nothing else may scan, or change the exclude list, under the running scan.
    for (const auto& arguments : { juce::StringArray { folder.getFullPathName() }, juce::StringArray { "--forget", hang },
                                   juce::StringArray { "--rescan", folder.getFullPathName() } })
    {
        const auto refused = qvtest::runCli (arguments);
        EXPECT_EQ (refused.exitCode, 3) << arguments.joinIntoString (" ");
        EXPECT_EQ (refused.errorOutput, "Another QV Host Plugin Scanner is running; close it first.\n");
    }

    // What only reads works meanwhile.
    for (const auto& arguments : { juce::StringArray { "--excluded" }, juce::StringArray { "--list" } })
        EXPECT_EQ (qvtest::runCli (arguments).exitCode, 0) << arguments.joinIntoString (" ");

    // The window opens, and stays open (its status says it waits; see the window's own tests).
    qvtest::BackgroundProcess window (juce::StringArray { qvtest::getScannerExecutable().getFullPathName() });
    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());
    const auto handle = x11.waitForWindow (windowTitle, 20000);
    ASSERT_NE (handle, 0ul) << "the window did not open beside a running scan";

    cli.sendSignal (SIGINT);
    ASSERT_TRUE (cli.waitForExit (30000));
    EXPECT_EQ (cli.getExitCode(), 130);

    x11.requestClose (handle);
    int exitCode = -1;
    ASSERT_TRUE (window.waitForExit (10000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

//==============================================================================
// The lock belongs to one user's data folder: scans of other data folders (other users) run
// beside each other, and a lock that cannot be taken at all stops the scan instead of
// letting it run unguarded.
class ScanLockOfTheDataFolder : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;

    juce::File folderWith (const char* fixture, const char* folderName) const
    {
        const auto folder = plugins.getFile().getChildFile (folderName);
        qvtest::copyFixture (fixture, folder);
        return folder;
    }
};

TEST_F (ScanLockOfTheDataFolder, ScansOfAnotherDataFolderRunBesideEachOther)
{
    const auto hangFolder = folderWith (QV_FIXTURE_HANG_VST, "hang");
    const auto trivialFolder = folderWith (QV_FIXTURE_TRIVIAL_VST, "trivial");
    const auto hang = hangFolder.getChildFile (juce::File (QV_FIXTURE_HANG_VST).getFileName()).getFullPathName();

    qvtest::CliProcess cli (juce::StringArray { hangFolder.getFullPathName() });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine (hang).isEmpty(); }, 30000));

    {
        // Another user's data folder, and the machine-wide lock that earlier versions took.
        qvtest::TemporaryDataFolder otherUser;
        juce::InterProcessLock machineWideLock ("juceAppLock_QV Host Plugin Scanner");
        ASSERT_TRUE (machineWideLock.enter (0));

        const auto other = qvtest::runCli ({ trivialFolder.getFullPathName() });
        EXPECT_EQ (other.exitCode, 0) << other.errorOutput;
        EXPECT_TRUE (otherUser.getDataFolder().getChildFile ("scannedplugins.xml").existsAsFile());
    }

    cli.sendSignal (SIGINT);
    ASSERT_TRUE (cli.waitForExit (30000));
    EXPECT_EQ (cli.getExitCode(), 130);
}

TEST_F (ScanLockOfTheDataFolder, ALockThatCannotBeTakenStopsTheScanWithAReason)
{
    const auto folder = folderWith (QV_FIXTURE_TRIVIAL_VST, "trivial");

    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> spoil;
    } cases[] {
        { "data folder is a file", [] (const juce::File& dataFolder)
          {
              dataFolder.getParentDirectory().createDirectory();
              dataFolder.replaceWithText ("not a folder");
          } },
        { "lock file is a folder", [] (const juce::File& dataFolder)
          {
              dataFolder.getChildFile ("PluginScanner.lock").createDirectory();
          } },
    };

    for (const auto& c : cases)
    {
        qvtest::TemporaryDataFolder ownData;
        c.spoil (ownData.getDataFolder());

        const auto run = qvtest::runCli ({ folder.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << c.what;
        EXPECT_TRUE (run.errorOutput.startsWith ("Cannot lock the data folder")) << c.what << ": " << run.errorOutput;
        EXPECT_FALSE (run.output.contains ("Starting plugin scan")) << c.what;
    }
}
