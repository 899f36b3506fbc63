// The window and the command line never scan one data folder at once: both hold the data
// folder's lock, the window for its whole life and the command line while it scans.
#include "CliProcess.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include <csignal>

namespace
{
    const juce::String windowTitle { "QV Host Plugin Scanner" };

    /** Every file and folder below the folder, with its size and modification time. */
    juce::StringArray describeTree (const juce::File& folder)
    {
        juce::StringArray entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()) + " "
                         + juce::String (entry.getModificationTime().toMilliseconds()));

        entries.sort (false);
        return entries;
    }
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

TEST_F (CommandLineBesideTheWindow, WithTheWindowOpenAScanExitsWithThreeAndTouchesNothing)
{
    ASSERT_TRUE (xvfb.isRunning());
    const auto folder = folderWith (QV_FIXTURE_TRIVIAL_VST);

    qvtest::BackgroundProcess window (juce::StringArray { qvtest::getScannerExecutable().getFullPathName() });
    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());
    const auto handle = x11.waitForWindow (windowTitle, 20000);
    ASSERT_NE (handle, 0ul);

    const auto before = describeTree (data.getConfigHome());
    const auto refused = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 3);
    EXPECT_EQ (refused.errorOutput, "Another QV Host Plugin Scanner is running; close it first.\n");
    EXPECT_EQ (refused.output, "");
    EXPECT_EQ (describeTree (data.getConfigHome()), before) << "the refused scan changed the data folder";

    // Listing only reads, so it needs no lock.
    const auto listing = qvtest::runCli ({ "--list" });
    EXPECT_EQ (listing.exitCode, 0) << listing.errorOutput;

    x11.requestClose (handle);
    int exitCode = -1;
    ASSERT_TRUE (window.waitForExit (10000, exitCode));
    EXPECT_EQ (exitCode, 0);

    // The lock went with the window.
    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.errorOutput;
    EXPECT_TRUE (data.getDataFolder().getChildFile ("scannedplugins.xml").existsAsFile());
}

TEST_F (CommandLineBesideTheWindow, WhileTheCommandLineScansNeitherTheWindowNorAnotherScanStarts)
{
    ASSERT_TRUE (xvfb.isRunning());
    const auto folder = folderWith (QV_FIXTURE_HANG_VST);
    const auto hang = folder.getChildFile (juce::File (QV_FIXTURE_HANG_VST).getFileName()).getFullPathName();

    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine (hang).isEmpty(); }, 30000));

    // Neither a second command-line scan nor the window may start on the same data folder.
    const auto second = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (second.exitCode, 3);
    EXPECT_EQ (second.errorOutput, "Another QV Host Plugin Scanner is running; close it first.\n");

    // Nor may anything read or change the exclude list under the running scan.
    for (const auto& arguments : { juce::StringArray { "--excluded" }, juce::StringArray { "--forget", hang },
                                   juce::StringArray { "--rescan", folder.getFullPathName() } })
    {
        const auto refused = qvtest::runCli (arguments);
        EXPECT_EQ (refused.exitCode, 3) << arguments.joinIntoString (" ");
        EXPECT_EQ (refused.errorOutput, "Another QV Host Plugin Scanner is running; close it first.\n");
    }

    qvtest::BackgroundProcess window (juce::StringArray { qvtest::getScannerExecutable().getFullPathName() });
    int exitCode = -1;
    ASSERT_TRUE (window.waitForExit (20000, exitCode)) << "the window opened beside a running scan";
    EXPECT_EQ (exitCode, 0);

    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());
    EXPECT_EQ (x11.findWindow (windowTitle), 0ul);

    cli.sendSignal (SIGINT);
    ASSERT_TRUE (cli.waitForExit (30000));
    EXPECT_EQ (cli.getExitCode(), 130);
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
