#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"
#include "WindowLibraries.h"

namespace
{
    const juce::String windowTitle { "QV Host Plugin Scanner" };

    juce::StringArray appCommand (juce::StringArray arguments = {})
    {
        arguments.insert (0, qvtest::getScannerExecutable().getFullPathName());
        return arguments;
    }

    int countWindows (qvtest::X11Client& x11)
    {
        return x11.findWindow (windowTitle) != 0 ? 1 : 0;
    }
}

class WindowMode : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::XvfbServer xvfb;
};

TEST_F (WindowMode, OpensOneTitledWindowWithIconAndClosesCleanly)
{
    ASSERT_TRUE (xvfb.isRunning());
    qvtest::BackgroundProcess app (appCommand());
    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());

    const auto window = x11.waitForWindow (windowTitle, 20000);
    ASSERT_NE (window, 0ul);

    const auto bounds = x11.getBounds (window);
    EXPECT_EQ (bounds.getWidth(), 900);
    EXPECT_EQ (bounds.getHeight(), 600);
    EXPECT_TRUE (x11.hasIcon (window));

    juce::Thread::sleep (500); // let it paint before the picture is taken
    const auto shot = x11.capture (window);
    ASSERT_TRUE (shot.isValid());
    EXPECT_TRUE (qvtest::saveArtefact (shot, "window-idle.png").existsAsFile());

    // A second window-mode instance leaves at once and opens nothing.
    {
        qvtest::BackgroundProcess second (appCommand ({ "--Scan-Plugin" }));
        int exitCode = -1;
        ASSERT_TRUE (second.waitForExit (30000, exitCode));
        EXPECT_EQ (exitCode, 0);
        EXPECT_EQ (countWindows (x11), 1);
    }

    // A scan child runs beside the open window.
    const auto child = qvtest::runProcess (appCommand ({ "--scan-plugin", "--format", "VST", "--file", QV_FIXTURE_TRIVIAL_VST }));
    EXPECT_EQ (child.exitCode, 0);
    EXPECT_TRUE (child.stdOut.startsWith ("<PLUGIN "));

    // About one close request in twenty, sent just after the scan child ended, goes unanswered
    // here (the window is idle in its message loop, its WM_DELETE_WINDOW protocol set); asked
    // again, it closes. A user's second click does the same.
    int exitCode = -1;
    bool exited = false;

    for (int attempt = 0; attempt < 15 && ! exited; ++attempt)
    {
        x11.requestClose (window);
        exited = app.waitForExit (2000, exitCode);
    }

    ASSERT_TRUE (exited);
    EXPECT_EQ (exitCode, 0);
}

TEST (WindowModeWithoutDisplay, SaysSoAndExitsWithOne)
{
    qvtest::TemporaryDataFolder data;

    // Without DISPLAY, JUCE alone would connect to ":0": an X server there (a desktop's, or
    // the test's own when none runs there) is no display the user named.
    const qvtest::XvfbServer onZero (0);
    ::unsetenv ("DISPLAY");

    for (auto arguments : { juce::StringArray(), juce::StringArray { "--scan-plugin=1" }, juce::StringArray { "--SCAN-PLUGIN" } })
    {
        const auto run = qvtest::runProcess (appCommand (arguments), 20000);
        EXPECT_FALSE (run.signalled) << arguments.joinIntoString (" ");
        EXPECT_EQ (run.exitCode, 1) << arguments.joinIntoString (" ");
        EXPECT_TRUE (run.stdErr.contains ("no display")) << run.stdErr;
        EXPECT_TRUE (run.stdOut.isEmpty());
    }
}

// On a minimal system the X libraries that JUCE opens itself may be missing though DISPLAY is
// set (a server used over ssh -X). Here each one in turn cannot be loaded: an empty file of its
// name comes first on LD_LIBRARY_PATH, which dlopen takes and fails on.
TEST (WindowModeWithoutALibrary, NamesThePackageToInstallAndExitsWithOne)
{
    qvtest::TemporaryDataFolder data;
    qvtest::XvfbServer xvfb;
    ASSERT_TRUE (xvfb.isRunning());

    for (const auto& library : qvtest::windowLibraryPackages)
    {
        qvtest::TemporaryFolder libraries;
        ASSERT_TRUE (libraries.getFile().getChildFile (library.fileName).create());

        const auto run = qvtest::runProcess ({ "/usr/bin/env", "LD_LIBRARY_PATH=" + libraries.getFile().getFullPathName(),
                                               qvtest::getScannerExecutable().getFullPathName() },
                                             20000);

        const auto expected = juce::String ("Cannot load ") + library.fileName + ", install " + library.package + "\n";
        EXPECT_FALSE (run.signalled) << library.fileName;
        EXPECT_EQ (run.exitCode, 1) << library.fileName;
        EXPECT_TRUE (run.stdErr.contains (expected)) << run.stdErr;
        EXPECT_FALSE (run.stdErr.contains ("no display")) << run.stdErr;
    }
}
