// The Windows application's window under Wine on an X server: found by its title, worked
// with a real mouse click, photographed into the tests' artefact folder.

#include "../support/TestSupport.h"
#include "../support/WindowsDesktop_windows.h"
#include "../support/WindowsProcesses_windows.h"

#include "state/DataFolder.h"

namespace
{
    const juce::String windowTitle { "QV Host Plugin Scanner" };

    // Where "Scan Plugins" sits in the window's 900 x 600 content.
    const juce::Rectangle<int> scanButtonArea { 10, 245, 120, 30 };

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

    qvtest::BackgroundProgram app (appCommand());
    const auto window = qvtest::waitForWindow (windowTitle, 30000);
    ASSERT_NE (window, 0);

    const auto bounds = qvtest::getClientBounds (window);
    EXPECT_EQ (bounds.getWidth(), 900);
    EXPECT_EQ (bounds.getHeight(), 600);
    EXPECT_TRUE (qvtest::hasIcon (window));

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
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return cache.existsAsFile(); }, 120000));

    juce::Thread::sleep (500);
    const auto scanned = qvtest::capture (window);
    ASSERT_TRUE (scanned.isValid());
    EXPECT_TRUE (qvtest::saveArtefact (scanned, "windows-window-after-scan.png").existsAsFile());

    qvtest::requestClose (window);
    int exitCode = -1;
    ASSERT_TRUE (app.waitForExit (15000, exitCode));
    EXPECT_EQ (exitCode, 0);
}
