// The Windows application's window under Wine on an X server: found by its title, worked
// with a real mouse click, photographed into the tests' artefact folder.

#include "../support/TestSupport.h"
#include "../support/WindowsDesktop_windows.h"
#include "../support/WindowsProcesses_windows.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanRecords.h"
#include "state/WindowSettings.h"
#include "ui/MainComponent.h"

namespace
{
    const juce::String windowTitle { "QV Host Plugin Scanner" };

    // Where "Scan Plugins", "Skip" and the progress bar sit in the window's 900 x 600 content.
    const juce::Rectangle<int> scanButtonArea { 10, 159, 120, 30 };
    const juce::Rectangle<int> skipButtonArea { 230, 159, 80, 30 };
    const juce::Rectangle<int> progressBarArea { 10, 229, 880, 25 };
    const juce::Rectangle<int> statusLineArea { 10, 199, 880, 25 };

    // The "Plug-ins" tab, its buttons, and the centre of a row of its table (sorted by name).
    const juce::Point<int> pluginsTabCentre { 89, 277 };
    const juce::Point<int> scanAgainCentre { 620, 307 };
    const juce::Point<int> undoCentre { 780, 134 };
    const juce::Point<int> excludeCentre { 718, 307 };

    juce::Point<int> tableRowCentre (int row) { return { 100, 370 + 20 * row + 10 }; }

    bool differ (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    }

    /** A fixture copied into one of the window's default folders, so that a scan from the window
        finds it, and gone again with the object. The folder is the tests' own: the Wine prefix
        is theirs.
    */
    struct PluginInDefaultFolder
    {
        PluginInDefaultFolder (const char* fixture, const juce::String& name)
            : file (qvtest::copyFixture (fixture, folder, name))
        {
        }

        ~PluginInDefaultFolder()
        {
            file.deleteFile();

            if (! folderWasThere)
                folder.deleteRecursively();
        }

        const juce::File folder = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                                      .getChildFile ("VstPlugins");
        const bool folderWasThere = folder.isDirectory();
        const juce::File file;
    };

    juce::StringArray appCommand (juce::StringArray arguments = {})
    {
        arguments.insert (0, qvtest::getScannerExecutable().getFullPathName());
        return arguments;
    }
}

TEST (WindowMode, OpensOneTitledWindowScansOnAClickAndASecondInstanceLeavesAtOnce)
{
    qvtest::TemporaryDataFolder data;
    const auto cache = data.getDataFolder().getChildFile (DataFileNames::pluginCache);

    // A plug-in in one of the window's default folders, so that a scan has something to find.
    const PluginInDefaultFolder trivial (QV_FIXTURE_TRIVIAL_VST, "QvWindowTestTrivial.dll");
    const auto& plugin = trivial.file;

    qvtest::BackgroundProgram app (appCommand());
    const auto window = qvtest::waitForWindow (windowTitle, 30000);
    ASSERT_NE (window, 0);

    const auto bounds = qvtest::getClientBounds (window);
    EXPECT_EQ (bounds.getWidth(), 900);
    EXPECT_EQ (bounds.getHeight(), 600);
    // The program carries its icon, which Windows gives the window's class; JUCE sets the
    // window's own just after it is shown. Under Wine only the X server can see the latter.
    EXPECT_GE (qvtest::countIconsIn (qvtest::getScannerExecutable()), 1);

    juce::Thread::sleep (1000); // let it paint before the picture is taken
    const auto idle = qvtest::capture (window);
    ASSERT_TRUE (idle.isValid());
    EXPECT_TRUE (qvtest::saveArtefact (idle, "windows-window-idle.png").existsAsFile());

    // A second window-mode instance leaves at once and opens nothing.
    {
        qvtest::BackgroundProgram second (appCommand());
        int exitCode = -1;
        ASSERT_TRUE (second.waitForExit (10000, exitCode));
        EXPECT_EQ (exitCode, 0);
        EXPECT_EQ (qvtest::countWindows (windowTitle), 1);
    }

    // A click on "Scan Plugins" scans the folders in the list; the end of a scan saves the cache.
    EXPECT_FALSE (cache.exists());
    qvtest::click (window, scanButtonArea.getCentre());

    // Another process replaces the file: under Wine a read just as it lands can find it
    // still held, so the test reads until it gets the whole file.
    juce::StringArray files;

    const bool cachedThePlugin = qvtest::pumpUntil ([&]
    {
        files.clear();

        if (const auto cached = juce::parseXML (cache))
            for (auto* element : cached->getChildWithTagNameIterator ("PLUGIN"))
                files.add (element->getStringAttribute ("file"));

        return files.contains (plugin.getFullPathName());
    }, 120000);

    EXPECT_TRUE (cachedThePlugin) << files.joinIntoString ("\n");

    // The window shows the finished scan: its progress bar is no longer the idle one.
    juce::Image scanned;
    const bool repainted = qvtest::pumpUntil ([&] {
        scanned = qvtest::capture (window);
        return scanned.isValid() && differ (idle, scanned, progressBarArea);
    }, 5000);
    ASSERT_TRUE (scanned.isValid());
    EXPECT_TRUE (qvtest::saveArtefact (scanned, "windows-window-after-scan.png").existsAsFile());
    EXPECT_TRUE (repainted) << "the window still shows the progress bar it had before the scan";

    qvtest::requestClose (window);
    int exitCode = -1;
    ASSERT_TRUE (app.waitForExit (15000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

// Window settings saved on a larger screen: the window comes back as large as this screen's
// work area lets it, wholly on it; and made smaller than its least size, it keeps that size.
TEST (WindowMode, ARestoredPlaceFitsTheScreenAndTheWindowKeepsItsLeastSize)
{
    qvtest::TemporaryDataFolder data;
    const auto work = qvtest::getWorkArea();
    ASSERT_FALSE (work.isEmpty());

    WindowSettings saved;
    saved.windowState = juce::String (work.getX() + 100) + " " + juce::String (work.getY() + 50) + " "
                        + juce::String (work.getWidth() + 600) + " " + juce::String (work.getHeight() + 400);
    ASSERT_TRUE (saved.save (data.getDataFolder().getChildFile (WindowSettings::fileName)));

    qvtest::BackgroundProgram app (appCommand());
    const auto window = qvtest::waitForWindow (windowTitle, 30000);
    ASSERT_NE (window, 0);

    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::getWindowBounds (window) == work; }, 5000))
        << qvtest::getWindowBounds (window).toString() << " on a work area of " << work.toString();
    juce::Thread::sleep (1000); // let it paint before the picture is taken
    EXPECT_TRUE (qvtest::saveArtefact (qvtest::capture (window), "windows-window-fitted.png").existsAsFile());

    const juce::Rectangle<int> leastSize{ MainComponent::minimumWidth, MainComponent::minimumHeight };
    qvtest::resizeWindow (window, 300, 200);
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::getClientBounds (window).withZeroOrigin() == leastSize; }, 5000))
        << qvtest::getClientBounds (window).toString();
    EXPECT_TRUE (qvtest::saveArtefact (qvtest::capture (window), "windows-window-smallest.png").existsAsFile());

    qvtest::requestClose (window);
    int exitCode = -1;
    ASSERT_TRUE (app.waitForExit (15000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

// The "Plug-ins" view of the Windows program: a cached plug-in, a file the user excluded and one
// that failed, each with its status; "Scan again" brings the excluded one back, "Exclude" takes
// the good one out, all with real clicks.
TEST (WindowMode, ThePluginTableShowsEachFileAndActsOnTheSelectedRow)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    const auto dataFile = [&] (const char* name) { return data.getDataFolder().getChildFile (name); };

    const auto good = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "QvTableGood.dll").getFullPathName();
    const auto excluded = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "QvTableExcluded.dll")
                              .getFullPathName();
    const auto broken = plugins.getFile().getChildFile ("QvTableBroken.dll").getFullPathName();

    juce::KnownPluginList cache;
    juce::PluginDescription description;
    description.name = "QvTableGood";
    description.pluginFormatName = "VST";
    description.fileOrIdentifier = good;
    description.uniqueId = description.deprecatedUid = 7;
    cache.addType (description);
    ASSERT_TRUE (savePluginCache (cache, dataFile (DataFileNames::pluginCache)));
    ASSERT_TRUE (dataFile (DataFileNames::excludeList).replaceWithText (excluded + "\n"));

    ScanRecords records;
    records.load (dataFile (DataFileNames::scanRecords));
    ScanRecord failed;
    failed.failed = true;
    failed.lastAttempt = { juce::Time::currentTimeMillis(), 40, "crashed, exit -1073741819", {}, {} };
    ASSERT_TRUE (records.update (broken, failed));

    qvtest::BackgroundProgram app (appCommand());
    const auto window = qvtest::waitForWindow (windowTitle, 30000);
    ASSERT_NE (window, 0);

    qvtest::click (window, pluginsTabCentre);
    juce::Thread::sleep (1000); // let it paint before the picture is taken
    EXPECT_TRUE (qvtest::saveArtefact (qvtest::capture (window), "windows-window-plugin-table.png").existsAsFile());

    // Rows by name: QvTableBroken, QvTableExcluded, QvTableGood.
    qvtest::click (window, tableRowCentre (1));
    qvtest::click (window, scanAgainCentre);

    const auto excludeList = dataFile (DataFileNames::excludeList);
    const auto cacheFile = dataFile (DataFileNames::pluginCache);
    ASSERT_TRUE (qvtest::pumpUntil ([&] {
        return ! excludeList.loadFileAsString().contains (excluded) && cacheFile.loadFileAsString().contains (excluded);
    }, 60000)) << excludeList.loadFileAsString() << cacheFile.loadFileAsString();

    // The summary of the last scan is written as that scan completes; the window takes the end
    // over a moment later and enables its buttons again. The scan forgot the failure of the
    // file that is gone, so the good file is now the second row.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return dataFile (DataFileNames::lastScan).existsAsFile(); }, 60000));
    const bool excludedGood = qvtest::pumpUntil ([&] {
        qvtest::click (window, tableRowCentre (1));
        qvtest::click (window, excludeCentre);
        return qvtest::pumpUntil ([&] { return excludeList.loadFileAsString().contains (good); }, 2000);
    }, 30000);
    EXPECT_TRUE (qvtest::saveArtefact (qvtest::capture (window), "windows-window-plugin-table-after.png").existsAsFile());
    ASSERT_TRUE (excludedGood) << excludeList.loadFileAsString();
    EXPECT_FALSE (cacheFile.loadFileAsString().contains (good));
    EXPECT_TRUE (cacheFile.loadFileAsString().contains (excluded));

    // "Undo" takes the Exclude back: the line goes, and the cache holds the plug-in again.
    qvtest::click (window, undoCentre);
    EXPECT_TRUE (qvtest::pumpUntil ([&] {
        return ! excludeList.loadFileAsString().contains (good) && cacheFile.loadFileAsString().contains (good);
    }, 10000)) << excludeList.loadFileAsString() << cacheFile.loadFileAsString();


    qvtest::requestClose (window);
    int exitCode = -1;
    ASSERT_TRUE (app.waitForExit (15000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

// Skip gives up on a file that hangs: its child is ended, the scan goes on to its end without
// waiting for the time limit, and the file fails this scan without being excluded.
TEST (WindowMode, SkipEndsTheChildOfAHangingFileAndTheScanGoesOn)
{
    qvtest::TemporaryDataFolder data;
    const auto dataFile = [&] (const char* name) { return data.getDataFolder().getChildFile (name); };

    const PluginInDefaultFolder hanging (QV_FIXTURE_HANG_VST, "QvWindowTestHang.dll");
    const auto& hang = hanging.file;

    qvtest::BackgroundProgram app (appCommand());
    const auto window = qvtest::waitForWindow (windowTitle, 30000);
    ASSERT_NE (window, 0);
    qvtest::click (window, scanButtonArea.getCentre());

    const auto marker = dataFile (DataFileNames::loadingMarker);
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return readLoadingMarker (marker) == hang.getFullPathName(); }, 60000));

    juce::Thread::sleep (3000); // long enough for the status line to give the load's time
    EXPECT_TRUE (qvtest::saveArtefact (qvtest::capture (window), "windows-window-hang.png").existsAsFile());

    // A click that arrives after the first limit ends the second attempt instead: either way
    // the user gave up on the file.
    const auto records = dataFile (DataFileNames::scanRecords);
    const bool skipped = qvtest::pumpUntil ([&] {
        qvtest::click (window, skipButtonArea.getCentre());
        return qvtest::pumpUntil ([&] { return records.loadFileAsString().contains ("skipped by the user"); }, 1000);
    }, 60000);
    EXPECT_TRUE (skipped) << records.loadFileAsString();
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).loadFileAsString().contains (hang.getFullPathName()));

    qvtest::requestClose (window);
    int exitCode = -1;
    ASSERT_TRUE (app.waitForExit (15000, exitCode));
    EXPECT_EQ (exitCode, 0);
}

// A command-line scan started while the window is open shows in the window's status line, and
// the line is the window's own again once that scan is over.
TEST (WindowMode, ACommandLineScanShowsInTheOpenWindow)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST, plugins.getFile(), "QvWindowTestHang.dll");

    qvtest::BackgroundProgram app (appCommand());
    const auto window = qvtest::waitForWindow (windowTitle, 30000);
    ASSERT_NE (window, 0);
    juce::Thread::sleep (1000); // let it paint before the picture is taken
    const auto idle = qvtest::capture (window);
    ASSERT_TRUE (idle.isValid());

    {
        qvtest::BackgroundProgram scan ({ QV_CLI_EXECUTABLE, "--timeout", "600", "--retry-timeout", "0",
                                          plugins.getFile().getFullPathName() });
        const auto marker = data.getDataFolder().getChildFile (DataFileNames::loadingMarker);
        ASSERT_TRUE (qvtest::pumpUntil ([&] { return readLoadingMarker (marker) == hang.getFullPathName(); }, 60000));

        juce::Image following;
        const bool shown = qvtest::pumpUntil ([&] {
            following = qvtest::capture (window);
            return following.isValid() && differ (idle, following, statusLineArea);
        }, 10000);
        EXPECT_TRUE (qvtest::saveArtefact (following, "windows-window-another-scan.png").existsAsFile());
        EXPECT_TRUE (shown) << "the status line did not change while another scan ran";
    }

    // The scan is ended with its program: the folder is free, and the window idle again.
    const bool idleAgain = qvtest::pumpUntil ([&] {
        const auto shot = qvtest::capture (window);
        return shot.isValid() && ! differ (idle, shot, statusLineArea);
    }, 20000);
    EXPECT_TRUE (idleAgain);

    qvtest::requestClose (window);
    int exitCode = -1;
    ASSERT_TRUE (app.waitForExit (15000, exitCode));
    EXPECT_EQ (exitCode, 0);
}
