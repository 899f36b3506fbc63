// The real application under a private Xvfb, worked with real mouse clicks: scans of fixture
// folders from the window, "Stop", and closing the window in the middle of a scan. VST_PATH
// points the window's default folders at the test's own folder; the other default folders
// are removed through the list before a scan.

#include "FormatToggles.h"
#include "JuceFolderChooser.h"
#include "MainComponentProbe.h"
#include "../support/Processes.h"
#include "../support/X11Display.h"


#include "scanning/DefaultSearchPaths.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/PluginLibraryState.h"
#include "state/WindowSettings.h"
#include "ui/FocusRing.h"

#include <csignal>

namespace
{
    const juce::String windowTitle{ "QV Host Plugin Scanner" };

    // Where the controls sit in the 900 × 600 window (the window has no frame under a bare Xvfb).
    const juce::Rectangle<int> addButtonArea{ 10, 119, 100, 30 };
    const juce::Rectangle<int> removeButtonArea{ 120, 119, 130, 30 };
    const juce::Rectangle<int> scanButtonArea{ 10, 159, 120, 30 };
    const juce::Rectangle<int> stopButtonArea{ 140, 159, 80, 30 };
    const juce::Rectangle<int> skipButtonArea{ 230, 159, 80, 30 };
    const juce::Rectangle<int> progressBarArea{ 10, 229, 880, 25 };
    const juce::Rectangle<int> logArea{ 10, 290, 880, 300 }; // under the tab bar of "Log" and "Plug-ins"
    const juce::Point<int> emptySpot{ 600, 134 };
    const juce::Rectangle<int> statusLineArea{ 10, 199, 880, 25 };
    const juce::Point<int> pluginsTabCentre{ 89, 277 };
    const juce::Point<int> scanAgainButtonCentre{ 620, 307 };
    const juce::Rectangle<int> tableHeaderArea{ 14, 320, 872, 22 }; // the Plug-ins view's line above its table

    /** The middle of a row of the Plug-ins table: under the tab bar, the filter's row, the
        header of one line and the table's column headings.
    */
    juce::Point<int> tableRowCentre (int row)
    {
        return { 100, 370 + 20 * row + 10 };
    }

    juce::Point<int> pathRowCentre (int row)
    {
        return { 450, 40 + 1 + 24 * row + 12 };
    }

    /** True when the row of the folder list shows any text, i.e. any pixel off its stripe colour. */
    bool pathRowHasText (const juce::Image& shot, int row)
    {
        const auto top = 40 + 1 + 24 * row;
        const auto stripe = shot.getPixelAt (880, top + 2);

        for (int y = top + 2; y < top + 22; ++y)
            for (int x = 12; x < 400; ++x)
                if (shot.getPixelAt (x, y) != stripe)
                    return true;

        return false;
    }

    /** A row of the folder list as the window paints it with this text: the list's own model,
        drawn with JUCE's display set to one that cannot be opened (a connection to the test's
        Xvfb would end this process when that server goes away with the test).
    */
    juce::Image drawPathRow (int row, const juce::String& text)
    {
        const qvtest::ScopedEnvironmentVariable noDisplay ("DISPLAY", juce::String ("qv-no-display:0"));
        juce::StringArray texts;

        for (int i = 0; i < row; ++i)
            texts.add ({});

        texts.add (text);
        MainComponent::PathListModel model (texts);

        // The list's width inside its one-pixel outline.
        juce::Image image (juce::Image::RGB, 878, 24, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, image.getWidth(), image.getHeight(), false);
        return image;
    }

    /** A label as the window draws it with this text, on the window's background: JUCE's own
        label in the default look, set up by the caller as the window sets up its own, drawn
        with no display for the reason drawPathRow gives.
    */
    juce::Image drawLabel (const juce::String& text, juce::Rectangle<int> area,
                           const std::function<void (juce::Label&)>& setUp = {})
    {
        const qvtest::ScopedEnvironmentVariable noDisplay ("DISPLAY", juce::String ("qv-no-display:0"));
        juce::Label label;
        label.setJustificationType (juce::Justification::centredLeft);

        if (setUp)
            setUp (label);

        label.setText (text, juce::dontSendNotification);
        label.setBounds (area.withZeroOrigin());

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff222222));
        label.paintEntireComponent (g, false);
        return image;
    }

    /** True when the shot shows the picture at the area's top left, pixel for pixel. */
    bool showsAt (const juce::Image& shot, juce::Point<int> topLeft, const juce::Image& expected)
    {
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (shot.getPixelAt (topLeft.x + x, topLeft.y + y).getARGB() != expected.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    /** The Plug-ins view's header as the window draws it with these lines. */
    juce::Image drawTableHeader (const juce::String& text)
    {
        const auto lines = juce::StringArray::fromLines (text).size();
        return drawLabel (text, tableHeaderArea.withHeight (tableHeaderArea.getHeight() + 15 * (lines - 1)),
                          [] (juce::Label& label)
                          {
                              label.setFont (juce::Font (13.0f));
                              label.setColour (juce::Label::textColourId, juce::Colour (0xffd3d3d3));
                          });
    }

    /** The minutes, as juce::Time, that a moment between the two (milliseconds since 1970) may fall in. */
    std::vector<juce::Time> minutesBetween (juce::int64 from, juce::int64 to)
    {
        std::vector<juce::Time> minutes;

        for (auto t = from - from % 60000; t <= to; t += 60000)
            minutes.push_back (juce::Time (t));

        return minutes;
    }

    /** True when the shot's folder list row is the expected picture, pixel for pixel. */
    bool pathRowIs (const juce::Image& shot, int row, const juce::Image& expected)
    {
        const auto top = 40 + 1 + 24 * row;

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (shot.getPixelAt (11 + x, top + y).getARGB() != expected.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    /** The log's lines without their "[H:MM:SS] " stamps. */
    juce::StringArray messagesOf (const juce::String& logText)
    {
        juce::StringArray messages;

        for (auto& line : juce::StringArray::fromLines (logText))
            if (line.isNotEmpty())
                messages.add (line.fromFirstOccurrenceOf ("] ", false, false));

        return messages;
    }

    /** The brightest pixel of an area: a button's text, dimmed to half when it is disabled. */
    float brightestIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        float brightest = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());

        return brightest;
    }

    /** A colour of the app's default look. A look-and-feel of our own: JUCE's default one would
        connect this process to the test's X server, which goes away with each test.
    */
    juce::Colour defaultColour (int colourId)
    {
        return juce::LookAndFeel_V4().findColour (colourId);
    }
} // namespace

class WindowScan : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins, appOutput;
    qvtest::ScopedEnvironmentVariable vstPath{ "VST_PATH", plugins.getFile().getFullPathName() };
    qvtest::XvfbServer xvfb;
    std::unique_ptr<qvtest::BackgroundProcess> app;
    std::unique_ptr<qvtest::X11Client> x11;
    unsigned long window = 0;
    juce::Image idleShot;

    void TearDown() override
    {
        x11.reset();
        app.reset();

        if (HasFailure())
            std::cout << "The app wrote:\n"
                      << appOutput.getFile().getChildFile ("app-output.txt").loadFileAsString() << std::endl;
    }

    juce::String addFixture (const char* fixturePath)
    {
        return qvtest::copyFixture (fixturePath, plugins.getFile()).getFullPathName();
    }

    juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }

    /** Starts the app (through the launcher, when one is given), waits until its window has
        painted and keeps that picture as the idle one.
    */
    void openWindow (juce::StringArray launcher = {})
    {
        ASSERT_TRUE (xvfb.isRunning());
        launcher.add (qvtest::getScannerExecutable().getFullPathName());
        app = std::make_unique<qvtest::BackgroundProcess> (launcher, appOutput.getFile().getChildFile ("app-output.txt"));
        x11 = std::make_unique<qvtest::X11Client>();
        ASSERT_TRUE (x11->isConnected());

        window = x11->waitForWindow (windowTitle, 60000);
        ASSERT_NE (window, 0ul);

        ASSERT_TRUE (waitForShot (
            [] (const juce::Image& shot)
            {
                return shot.getPixelAt (3, 3) == juce::Colour (0xff222222) &&
                       shot.getPixelAt (880, 46) == juce::Colour (0xff333333) &&
                       shot.getPixelAt (450, 500) == juce::Colour (0xff000000);
            },
            60000));

        idleShot = x11->capture (window);
    }

    /** True when the shot's status line shows one of the texts. */
    static bool statusLineShowsOneOf (const juce::Image& shot, const std::vector<juce::Image>& texts)
    {
        return std::any_of (texts.begin(), texts.end(),
                            [&] (const juce::Image& text) { return showsAt (shot, statusLineArea.getPosition(), text); });
    }

    static std::vector<juce::Image> drawStatusLines (const juce::StringArray& texts)
    {
        std::vector<juce::Image> images;

        for (auto& text : texts)
            images.push_back (drawLabel (text, statusLineArea));

        return images;
    }

    /** Captures the window until the picture passes the check or the time is up. */
    bool waitForShot (const std::function<bool (const juce::Image&)>& check, int timeoutMs)
    {
        return qvtest::pumpUntil (
            [&]
            {
                const auto shot = x11->capture (window);
                return shot.isValid() && check (shot);
            },
            timeoutMs);
    }

    bool isEnabledIn (const juce::Image& shot, juce::Rectangle<int> buttonArea) const
    {
        // Compared with the same button in the idle picture, where "Scan Plugins" is enabled.
        return brightestIn (shot, buttonArea) > brightestIn (idleShot, scanButtonArea) - 0.15f;
    }

    bool looksIdle (const juce::Image& shot) const
    {
        return isEnabledIn (shot, scanButtonArea) && ! isEnabledIn (shot, stopButtonArea) &&
               isEnabledIn (shot, removeButtonArea);
    }

    bool looksScanning (const juce::Image& shot) const
    {
        return ! isEnabledIn (shot, scanButtonArea) && isEnabledIn (shot, stopButtonArea) &&
               ! isEnabledIn (shot, removeButtonArea);
    }

    static bool barIsFull (const juce::Image& shot)
    {
        return shot.getPixelAt (progressBarArea.getRight() - 20, progressBarArea.getCentreY()) ==
               defaultColour (juce::ProgressBar::foregroundColourId);
    }

    static void pressKey (unsigned long target, const juce::String& key)
    {
        ASSERT_EQ (
            qvtest::runProcess ({ "/usr/bin/xdotool", "key", "--window", juce::String ((juce::int64)target), key })
                .exitCode,
            0);
    }

    /** Presses the key in the chooser until it closes: a chooser that has only just appeared
        may not take keys yet, on a busy machine for a while.
    */
    bool pressKeyUntilClosed (unsigned long chooser, const juce::String& key)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // A chooser that closed just after the last look makes xdotool fail: that is no
            // failure here, the look below sees it gone.
            qvtest::runProcess ({ "/usr/bin/xdotool", "key", "--window", juce::String ((juce::int64) chooser), key });

            if (qvtest::pumpUntil ([&] { return x11->findWindow ("Select Plugin Directory") == 0; }, 3000))
                return true;
        }

        return false;
    }

    void click (juce::Point<int> position) { ASSERT_TRUE (x11->click (window, position)); }

    /** Clicks a button, then moves the pointer off it so that it is not drawn highlighted. */
    void clickButton (juce::Rectangle<int> area)
    {
        click (area.getCentre());
        click (emptySpot);
    }

    /** Removes every default folder but the test's own, with clicks on the rows and "Remove Selected". */
    void keepOnlyTheTestFolder()
    {
        auto rows = getDefaultSearchPaths();
        ASSERT_TRUE (rows.contains (plugins.getFile().getFullPathName()));

        for (int row = 0; row < rows.size();)
        {
            if (rows[row] == plugins.getFile().getFullPathName())
            {
                ++row;
                continue;
            }

            click (pathRowCentre (row));
            clickButton (removeButtonArea);
            rows.remove (row);
        }
    }

    bool waitUntilLoading (const juce::String& path, int timeoutMs = 30000)
    {
        return qvtest::pumpUntil ([&] { return readLoadingMarker (dataFile (DataFileNames::loadingMarker)) == path; },
                                  timeoutMs);
    }

    static bool waitForNoChildLoading (const juce::String& path, int timeoutMs)
    {
        return qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, timeoutMs);
    }

    /** True once the folder list's first rows show these texts. */
    bool waitForPathRows (const juce::StringArray& texts, int timeoutMs)
    {
        std::vector<juce::Image> expected;

        for (int row = 0; row < texts.size(); ++row)
            expected.push_back (drawPathRow (row, texts[row]));

        return waitForShot (
            [&] (const juce::Image& shot)
            {
                for (int row = 0; row < texts.size(); ++row)
                    if (! pathRowIs (shot, row, expected[(size_t) row]))
                        return false;

                return true;
            },
            timeoutMs);
    }

    /** The whole log, as a user copies it: a click into it, Ctrl+A and Ctrl+C, and the text
        the clipboard then holds, once it holds the line the log must have reached.
    */
    juce::String copyLog (const juce::String& lastLine)
    {
        juce::String text;

        qvtest::pumpUntil (
            [&]
            {
                click (logArea.getCentre());
                pressKey (window, "ctrl+a");
                pressKey (window, "ctrl+c");
                text = x11->readClipboard (2000);
                return text.contains (lastLine);
            },
            120000);

        return text;
    }

    void closeAndExpectExitCodeZero (int timeoutMs)
    {
        x11->requestClose (window);
        int exitCode = -1;
        ASSERT_TRUE (app->waitForExit (timeoutMs, exitCode));
        EXPECT_EQ (exitCode, 0);
    }
};

TEST_F (WindowScan, ScanButtonRunsAScanOfTheListedFoldersToTheEnd)
{
    const auto trivial = addFixture (QV_FIXTURE_TRIVIAL_VST);
    const auto noEntry = addFixture (QV_FIXTURE_NO_ENTRY_VST);
    const auto trivial3 = addFixture (QV_FIXTURE_TRIVIAL_VST3);
    const auto threeClass = addFixture (QV_FIXTURE_THREE_CLASS_VST3);

    // Started as a careless launcher would: children's ends ignored and stop requests blocked.
    openWindow ({ QV_SIGNAL_STATE_LAUNCHER, juce::String (SIGCHLD),
                  juce::String (SIGINT) + "," + juce::String (SIGTERM) + "," + juce::String (SIGCHLD) });
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (qvtest::saveArtefact (idleShot, "ui-window-idle.png").existsAsFile());
    EXPECT_TRUE (looksIdle (idleShot));
    EXPECT_EQ (idleShot.getPixelAt (880, 46 + 24), juce::Colour (0xff2a2a2a)) << "the second row's stripe";
    EXPECT_EQ (idleShot.getPixelAt (progressBarArea.getX() + 20, progressBarArea.getCentreY()),
               defaultColour (juce::ProgressBar::backgroundColourId))
        << "an empty bar";

    keepOnlyTheTestFolder();
    clickButton (scanButtonArea);

    const auto finished = [this] (const juce::Image& shot) { return barIsFull (shot) && looksIdle (shot); };
    ASSERT_TRUE (waitForShot (finished, 60000));

    const auto doneShot = x11->capture (window);
    EXPECT_TRUE (qvtest::saveArtefact (doneShot, "ui-window-scan-complete.png").existsAsFile());
    EXPECT_GT (brightestIn (doneShot, logArea.reduced (5)), 0.6f) << "the log shows its lines";

    // A click gives the log the keys; Ctrl+A then highlights every line right across the log.
    const juce::Point<int> rightOfFirstRow{ logArea.getRight() - 40, logArea.getY() + 1 + 4 + 7 };
    ASSERT_EQ (doneShot.getPixelAt (rightOfFirstRow.x, rightOfFirstRow.y), juce::Colour (0xff000000));
    click (logArea.getCentre());
    pressKey (window, "ctrl+a");
    const auto highlighted =
        waitForShot ([&] (const juce::Image& shot)
                     { return shot.getPixelAt (rightOfFirstRow.x, rightOfFirstRow.y) != juce::Colour (0xff000000); },
                     60000);
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-log-selected.png").existsAsFile());
    EXPECT_TRUE (highlighted);

    // The cache holds exactly the fixture plug-ins: the folders removed from the list were not searched.
    const auto cache = juce::parseXML (dataFile (DataFileNames::pluginCache));
    ASSERT_NE (cache, nullptr);
    juce::StringArray files;

    for (auto* plugin : cache->getChildWithTagNameIterator ("PLUGIN"))
        files.add (plugin->getStringAttribute ("file"));

    EXPECT_EQ (files.size(), 5) << files.joinIntoString ("\n");

    for (auto& file : files)
        EXPECT_TRUE (file == trivial || file == trivial3 || file == threeClass) << file;

    // The library without an entry point went to the exclude list.
    EXPECT_TRUE (dataFile (DataFileNames::excludeList).loadFileAsString().contains (noEntry));

    closeAndExpectExitCodeZero (60000);
}

TEST_F (WindowScan, StopMakesTheWindowIdleAndLeavesTheBarWhereItWas)
{
    const auto hang = addFixture (QV_FIXTURE_HANG_VST);

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    keepOnlyTheTestFolder();
    clickButton (scanButtonArea);

    ASSERT_TRUE (waitUntilLoading (hang));
    const auto scanningShot = x11->capture (window);
    EXPECT_TRUE (looksScanning (scanningShot));
    EXPECT_TRUE (qvtest::saveArtefact (scanningShot, "ui-window-scanning.png").existsAsFile());

    clickButton (stopButtonArea);

    // Idle at once, and the child loading the plug-in is ended rather than left to its time limit.
    ASSERT_TRUE (waitForShot ([this] (const juce::Image& shot) { return looksIdle (shot); }, 60000));
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (hang).isEmpty(); }, 3000));

    // Once the stop report is in, the status line says so, and the bar still shows how far the
    // scan got: it is no complete scan.
    const auto stopped = drawStatusLines ({ "Stopped. Found 0 new plugins." });
    juce::Image stoppedShot;
    EXPECT_TRUE (waitForShot (
        [&] (const juce::Image& shot)
        {
            stoppedShot = shot;
            return statusLineShowsOneOf (shot, stopped);
        },
        60000));
    EXPECT_FALSE (barIsFull (stoppedShot));
    EXPECT_TRUE (qvtest::saveArtefact (stoppedShot, "ui-window-stopped.png").existsAsFile());
    EXPECT_TRUE (messagesOf (copyLog ("Scan stopped by user. Found ")).contains ("Scan stopped by user. Found 0 new plugins."));

    // Nothing of a stopped scan is saved.
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).exists());

    closeAndExpectExitCodeZero (60000);
    EXPECT_TRUE (waitForNoChildLoading (hang, 60000));
}

// While a file hangs, the status line names it with the time it has been loading, and the bar
// waits for it. Skip gives up on it: the scan goes on to its end at once instead of waiting for
// the time limit and a second attempt, the file fails this scan and is not excluded.
TEST_F (WindowScan, WhileAFileHangsTheStatusLineNamesItAndSkipEndsIt)
{
    const auto hang = addFixture (QV_FIXTURE_HANG_VST);
    addFixture (QV_FIXTURE_TRIVIAL_VST);

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_FALSE (isEnabledIn (idleShot, skipButtonArea)) << "Skip with no scan";
    keepOnlyTheTestFolder();
    clickButton (scanButtonArea);
    ASSERT_TRUE (waitUntilLoading (hang));

    // The time shows once the load passes 2 s; the first limit ends it at 8 s.
    juce::StringArray hangTexts;

    for (int seconds = 2; seconds <= 8; ++seconds)
        hangTexts.add ("Loading Hang.so (" + juce::String (seconds) + " s)");

    const auto hanging = drawStatusLines (hangTexts);
    juce::Image hangShot;
    ASSERT_TRUE (waitForShot (
        [&] (const juce::Image& shot)
        {
            hangShot = shot;
            return statusLineShowsOneOf (shot, hanging);
        },
        60000));

    EXPECT_FALSE (barIsFull (hangShot));
    EXPECT_TRUE (isEnabledIn (hangShot, skipButtonArea));
    EXPECT_TRUE (qvtest::saveArtefact (hangShot, "ui-window-hang.png").existsAsFile());

    clickButton (skipButtonArea);
    const auto done = drawStatusLines ({ "Complete! Found 1 new plugins, 1 failures" });
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return looksIdle (shot) && statusLineShowsOneOf (shot, done); },
                              60000));
    EXPECT_TRUE (waitForNoChildLoading (hang, 3000));

    const auto messages = messagesOf (copyLog ("=== Scan complete ==="));
    EXPECT_TRUE (messages.contains ("Skipped by the user: " + hang)) << messages.joinIntoString ("\n");
    EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Trying again with a longer limit"));
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).loadFileAsString().contains (hang));

    closeAndExpectExitCodeZero (60000);
}

// A scan from the command line shows in a window that was open before it began: the status line
// says that another scan is running, what it loads and how far it is, Scan says the same instead
// of asking to close anything, and the window is back once the other scan is over.
TEST_F (WindowScan, ACommandLineScanShowsInTheOpenWindow)
{
    const auto hang = addFixture (QV_FIXTURE_HANG_VST);

    openWindow();
    ASSERT_FALSE (HasFatalFailure());

    qvtest::BackgroundProcess scan ({ QV_CLI_EXECUTABLE, "--timeout", "600", "--retry-timeout", "0",
                                      plugins.getFile().getFullPathName() },
                                    appOutput.getFile().getChildFile ("cli-output.txt"));
    ASSERT_TRUE (waitUntilLoading (hang));

    const auto following = drawStatusLines ({ "Another scan is running: loading Hang.so, 0 of 1 files done" });
    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return statusLineShowsOneOf (shot, following); }, 60000));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-another-scan.png").existsAsFile());

    clickButton (scanButtonArea);
    EXPECT_TRUE (messagesOf (copyLog ("Another scan is running; "))
                     .contains ("Another scan is running; scan again once it has finished."));
    EXPECT_TRUE (statusLineShowsOneOf (x11->capture (window), following));

    // Stopped as Ctrl-C stops it, the other scan lets the folder go, and the window says so.
    scan.kill (SIGINT);
    int exitCode = -1;
    ASSERT_TRUE (scan.waitForExit (60000, exitCode));
    const auto idle = drawStatusLines ({ MainComponent::idleStatus });
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return statusLineShowsOneOf (shot, idle); }, 60000));

    closeAndExpectExitCodeZero (60000);
}

// The close button, and also logging out, `kill` and a service manager (SIGHUP, SIGTERM), end
// the app in the middle of a scan: cleanly, and above all without leaving a crash marker that
// would blame the plug-in being loaded at that moment on the next start.
class WindowEnd : public WindowScan, public ::testing::WithParamInterface<int> {};

TEST_P (WindowEnd, DuringAScanEndsTheAppCleanly)
{
    const auto hang = addFixture (QV_FIXTURE_HANG_VST3);

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    keepOnlyTheTestFolder();
    clickButton (scanButtonArea);
    ASSERT_TRUE (waitUntilLoading (hang));

    if (GetParam() == 0)
        x11->requestClose (window);
    else
        app->kill (GetParam());

    // The teardown waits up to 2 s for the worker, which is stuck in the hanging plug-in.
    int exitCode = -1;
    ASSERT_TRUE (app->waitForExit (3500, exitCode));
    EXPECT_EQ (exitCode, 0);

    EXPECT_TRUE (readLoadingMarker (dataFile (DataFileNames::loadingMarker)).isEmpty())
        << "the next start would take the plug-in for one that crashed the scanner";
    EXPECT_TRUE (waitForNoChildLoading (hang, 3000));
}

INSTANTIATE_TEST_SUITE_P (Closing, WindowEnd, ::testing::Values (0, SIGTERM, SIGHUP),
                          [] (const auto& testInfo)
                          {
                              return std::string (testInfo.param == 0         ? "CloseButton"
                                                  : testInfo.param == SIGTERM ? "Terminate"
                                                                              : "HangUp");
                          });

// Delete on the folder list takes the selected folder off, as "Remove Selected" does, and
// Ctrl+Z puts it back where it was.
TEST_F (WindowScan, DeleteTakesTheSelectedFolderOffAndCtrlZPutsItBack)
{
    openWindow();
    ASSERT_FALSE (HasFatalFailure());

    const auto rows = getDefaultSearchPaths();
    ASSERT_GE (rows.size(), 2);

    // The list shows a few rows at first: the bar below it gives it the room to show them all.
    const juce::Point<int> splitBarCentre{ 450, 259 };
    const auto drag = juce::String (rows.size() * 24 + 2 - 74 + 24);
    ASSERT_EQ (qvtest::runProcess ({ "/usr/bin/xdotool", "mousemove", "--window", juce::String ((juce::int64) window),
                                     juce::String (splitBarCentre.x), juce::String (splitBarCentre.y), "mousedown", "1",
                                     "mousemove_relative", "--", "0", drag, "mouseup", "1" })
                   .exitCode,
               0);
    // The selected row is painted in the selection's colour, so the rows are counted here; which
    // folder goes and comes back is the in-process tests' to check.
    const auto shownAs = [&] (const juce::StringArray& texts)
    {
        return waitForShot ([&] (const juce::Image& shot)
                            { return pathRowHasText (shot, texts.size() - 1) && ! pathRowHasText (shot, texts.size()); },
                            60000);
    };

    click (pathRowCentre (0));
    pressKey (window, "Delete");
    auto without = rows;
    without.remove (0);
    EXPECT_TRUE (shownAs (without));

    pressKey (window, "ctrl+z");
    EXPECT_TRUE (shownAs (rows));

    closeAndExpectExitCodeZero (60000);
}

TEST_F (WindowScan, AddPathOpensTheFolderChooserAndAppendsTheChosenFolder)
{
    const qvtest::ScopedJuceFolderChooser jucesOwnChooser;
    openWindow();
    ASSERT_FALSE (HasFatalFailure());

    // The list shows a few rows; the folder added goes to the end, scrolled into view (its left
    // part: the list's scroll bar may cover the right end). The chooser opens where the app
    // runs, in the folder this test runs in.
    const auto rows = getDefaultSearchPaths().size();
    const auto addedRowInView = juce::jmin (rows, MainComponent::maximumDefaultFolderListRows - 1);
    const auto addedRow = drawPathRow (rows, juce::File::getCurrentWorkingDirectory().getFullPathName())
                              .getClippedImage ({ 0, 0, 600, 24 });
    const juce::Rectangle<int> listArea{ 10, 40, 880, 74 };
    // Inside the focus ring, which the list may wear as the window opens.
    const auto listAsItWas = idleShot.getClippedImage (listArea.reduced (FocusRing::thickness));
    ASSERT_TRUE (pathRowHasText (idleShot, addedRowInView - 1));

    // Cancelled: the list stays as it was.
    click (addButtonArea.getCentre());
    auto chooser = x11->waitForWindow ("Select Plugin Directory", 60000);
    ASSERT_NE (chooser, 0ul);
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (chooser), "ui-folder-chooser.png").existsAsFile());

    ASSERT_TRUE (pressKeyUntilClosed (chooser, "Escape"));
    click (emptySpot);
    EXPECT_TRUE (waitForShot (
        [&] (const juce::Image& shot) { return showsAt (shot, listArea.reduced (FocusRing::thickness).getPosition(), listAsItWas) && looksIdle (shot); },
        60000));

    // Confirmed: the folder the chooser shows (it opens where the app runs) goes to the end.
    click (addButtonArea.getCentre());
    chooser = x11->waitForWindow ("Select Plugin Directory", 60000);
    ASSERT_NE (chooser, 0ul);
    ASSERT_TRUE (pressKeyUntilClosed (chooser, "Return"));

    // Under a bare Xvfb the part the chooser covered is not always repainted at once; the list
    // and "Scan Plugins" are outside it.
    const auto added = waitForShot ([&] (const juce::Image& shot)
                                    { return pathRowIs (shot, addedRowInView, addedRow) && isEnabledIn (shot, scanButtonArea); },
                                    60000);
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-path-added.png").existsAsFile());
    EXPECT_TRUE (added);

    closeAndExpectExitCodeZero (60000);
}

// A shell plug-in is loaded in the window's own process, on the thread that would see the
// click: Stop is honoured as soon as the load returns, and no further file is started.
TEST_F (WindowScan, StopDuringALoadInTheWindowsOwnProcessEndsTheScanWhenTheLoadReturns)
{
    // Long enough for the click to land during the load on a busy machine.
    const qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (5000));
    const auto shell = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, plugins.getFile(), "WaveShell-Slow.so").getFullPathName();
    addFixture (QV_FIXTURE_TRIVIAL_VST3); // of the format scanned next: never reached

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    keepOnlyTheTestFolder();
    clickButton (scanButtonArea);

    ASSERT_TRUE (waitUntilLoading (shell));

    // Skip cannot end a load in this process, and says so before the load holds the window.
    EXPECT_FALSE (isEnabledIn (x11->capture (window), skipButtonArea));
    clickButton (stopButtonArea);

    ASSERT_TRUE (waitForShot ([this] (const juce::Image& shot) { return looksIdle (shot); }, 60000));
    EXPECT_TRUE (messagesOf (copyLog ("Scan stopped by user. Found ")).contains ("Scan stopped by user. Found 0 new plugins."));
    EXPECT_FALSE (barIsFull (x11->capture (window))) << "a stopped scan is no complete one";
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).exists()) << "the scan went on after Stop";
    qvtest::saveArtefact (x11->capture (window), "ui-window-stopped-in-process.png");

    closeAndExpectExitCodeZero (60000);
}

// A folder the user added that is not there (a disk not mounted yet) stays on the list, marked
// "(not found)"; a scan says so in its log and goes on with the other folders, and keeps what
// the cache holds under it. A default folder that is not there stays silent, as the command
// line's scan of the default folders is. When the folder is back, the window shows it so as
// soon as the user turns back to it.
TEST_F (WindowScan, AnAddedFolderThatIsNotThereIsShownLoggedAndScannedPast)
{
    const auto trivial = addFixture (QV_FIXTURE_TRIVIAL_VST);
    const qvtest::TemporaryFolder elsewhere;
    const auto unmounted = elsewhere.getFile().getChildFile ("Unmounted Disk");
    const auto missingDefault = elsewhere.getFile().getChildFile ("lxvst");
    const qvtest::ScopedEnvironmentVariable lxvstPath ("LXVST_PATH", missingDefault.getFullPathName());
    const juce::StringArray folders { plugins.getFile().getFullPathName(), unmounted.getFullPathName(),
                                      missingDefault.getFullPathName() };

    // The log, where the user left the window (with a library it would open on the table).
    WindowSettings settings;
    settings.searchFolders = folders;
    settings.shownView = "Log";
    ASSERT_TRUE (settings.save (dataFile (WindowSettings::fileName)));

    // What an earlier scan found on the disk while it was mounted.
    const auto onTheDisk = unmounted.getChildFile ("Away.so").getFullPathName();
    juce::PluginDescription away;
    away.name = "Away";
    away.pluginFormatName = "VST";
    away.fileOrIdentifier = onTheDisk;
    away.uniqueId = away.deprecatedUid = 7;
    juce::KnownPluginList cache;
    cache.addType (away);
    ASSERT_TRUE (savePluginCache (cache, dataFile (DataFileNames::pluginCache)));

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    const auto marked = waitForPathRows (juce::StringArray { folders[0], folders[1] + " (not found)", folders[2] }, 60000);
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-folder-not-found.png").existsAsFile());
    EXPECT_TRUE (marked);

    clickButton (scanButtonArea);
    ASSERT_TRUE (waitForShot ([this] (const juce::Image& shot) { return barIsFull (shot) && looksIdle (shot); }, 60000));

    const auto messages = messagesOf (copyLog ("=== Scan complete ==="));
    juce::StringArray notFound;

    for (auto& message : messages)
        if (message.startsWith ("Search folder not found: "))
            notFound.add (message);

    EXPECT_EQ (notFound, juce::StringArray ("Search folder not found: " + folders[1])) << messages.joinIntoString ("\n");
    EXPECT_LT (messages.indexOf (notFound[0]), messages.indexOf ("=== Starting plugin scan ===")) << "said when the scan starts";
    EXPECT_TRUE (messages.contains ("Scanned: " + trivial)) << messages.joinIntoString ("\n");

    juce::KnownPluginList after;
    ASSERT_EQ (loadPluginCache (after, dataFile (DataFileNames::pluginCache), {}), StateFileRead::read);
    juce::StringArray cachedFiles;

    for (auto& type : after.getTypes())
        cachedFiles.add (type.fileOrIdentifier);

    EXPECT_TRUE (cachedFiles.contains (onTheDisk)) << cachedFiles.joinIntoString ("\n");
    EXPECT_TRUE (cachedFiles.contains (trivial)) << cachedFiles.joinIntoString ("\n");

    // The disk is mounted while the user is in another program; back in the window, the mark is gone.
    // JUCE looks at which of its windows is active a moment after the focus moves, so the user
    // turns away for longer each time until the window has seen both moves.
    ASSERT_TRUE (unmounted.createDirectory());
    bool back = false;

    for (int awayMs = 100; awayMs <= 6400 && ! back; awayMs *= 2)
    {
        x11->focus (0);
        qvtest::pumpUntil ([] { return false; }, awayMs);
        x11->focus (window);
        back = waitForPathRows (folders, 2000);
    }

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-folder-back.png").existsAsFile());
    EXPECT_TRUE (back);

    closeAndExpectExitCodeZero (60000);
}

// "Scan again" of two files from the Plug-ins table scans just them. The header keeps the line
// of the last scan of the folders and adds one for this scan, which agrees with the status
// line; the rows keep the colours of both scans (a plug-in this scan found first is "New").
TEST_F (WindowScan, ScanAgainOfTwoFilesAddsItsOwnLineUnderTheLastScanOfTheFolders)
{
    addFixture (QV_FIXTURE_TRIVIAL_VST);
    addFixture (QV_FIXTURE_TRIVIAL_VST3);
    const auto fixedLater = addFixture (QV_FIXTURE_SEGFAULT_VST);
    addFixture (QV_FIXTURE_ABORT_VST);

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    keepOnlyTheTestFolder();

    const auto fullScanStarted = juce::Time::currentTimeMillis();
    clickButton (scanButtonArea);
    const auto finished = [this] (const juce::Image& shot) { return barIsFull (shot) && looksIdle (shot); };
    ASSERT_TRUE (waitForShot (finished, 60000));
    const auto fullScanEnded = juce::Time::currentTimeMillis();

    // The scan of the folders: both Trivial plug-ins new, the crashing files failed.
    click (pluginsTabCentre);
    std::vector<juce::Image> fullScanHeaders;
    std::vector<juce::String> fullScanLines;

    for (auto minute : minutesBetween (fullScanStarted, fullScanEnded))
    {
        fullScanLines.push_back ("Last scan " + minute.formatted ("%Y-%m-%d %H:%M") + ": 2 new, 0 updated, 0 removed, 2 failed");
        fullScanHeaders.push_back (drawTableHeader (fullScanLines.back()));
    }

    ASSERT_TRUE (waitForShot (
        [&] (const juce::Image& shot)
        {
            for (auto& header : fullScanHeaders)
                if (showsAt (shot, tableHeaderArea.getTopLeft(), header))
                    return true;

            return false;
        },
        120000));

    // One of the failed files is mended; both are scanned again. Sorted by name the rows are
    // Abort, Segfault, Trivial, Trivial: the first two are selected with a click and a
    // shift-click, as a user does.
    ASSERT_TRUE (juce::File (QV_FIXTURE_TRIVIAL_VST).copyFileTo (juce::File (fixedLater)));
    click (tableRowCentre (0));
    ASSERT_EQ (qvtest::runProcess ({ "/usr/bin/xdotool", "keydown", "shift", "mousemove", "--window",
                                     juce::String ((juce::int64) window), juce::String (tableRowCentre (1).x),
                                     juce::String (tableRowCentre (1).y), "click", "1", "keyup", "shift" })
                  .exitCode,
              0);

    const auto againStarted = juce::Time::currentTimeMillis();
    click (scanAgainButtonCentre);

    // The status line tells this scan's own finds.
    const auto status = drawLabel ("Complete! Found 1 new plugins, 1 failures", statusLineArea);
    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return looksIdle (shot) && showsAt (shot, statusLineArea.getTopLeft(), status); },
                              60000));
    const auto againEnded = juce::Time::currentTimeMillis();

    // The header: the same line of the scan of the folders, then this scan's, with its time
    // (and its date only when that is another day).
    std::vector<juce::Image> headers;
    juce::StringArray expectedTexts;

    for (auto& fullLine : fullScanLines)
    {
        const auto fullDay = fullLine.fromFirstOccurrenceOf ("Last scan ", false, false).substring (0, 10);

        for (auto minute : minutesBetween (againStarted, againEnded))
        {
            const auto sameDay = minute.formatted ("%Y-%m-%d") == fullDay;
            expectedTexts.add (fullLine + "\nThen 2 files scanned again "
                               + minute.formatted (sameDay ? "%H:%M" : "%Y-%m-%d %H:%M")
                               + ": 1 new, 0 updated, 0 removed, 1 failed");
            headers.push_back (drawTableHeader (expectedTexts[expectedTexts.size() - 1]));
        }
    }

    const auto headerShown = waitForShot (
        [&] (const juce::Image& shot)
        {
            for (auto& header : headers)
                if (showsAt (shot, tableHeaderArea.getTopLeft(), header))
                    return true;

            return false;
        },
        120000);
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-scan-again.png").existsAsFile());
    EXPECT_TRUE (headerShown) << "expected one of:\n" << expectedTexts.joinIntoString ("\n");

    // The rows keep both scans' colours.
    juce::StringArray statuses;

    for (auto& row : PluginLibraryState::read (data.getDataFolder()))
        statuses.add (row.name + " " + row.format + " | " + row.status);

    statuses.sort (false);
    // The mended file is a copy of the trivial plug-in, whose ID each of the two rows names.
    EXPECT_EQ (statuses, juce::StringArray ({ "Abort VST | Failed (crashed, signal 6)", "Segfault VST | New (same ID as Trivial.so)",
                                              "Trivial VST | New (same ID as Segfault.so)", "Trivial VST3 | New" }))
        << statuses.joinIntoString ("\n");

    closeAndExpectExitCodeZero (60000);
}

// What the Plug-ins view tells of a scan, in the real window: a crash is logged with its
// outcome, not as a file that is no plug-in; a VST3 bundle built only for Windows is
// incompatible, never loaded nor excluded; a click on a good plug-in's row shows what a host
// user looks up of it; and a status the cell cuts short shows whole as its tooltip.
TEST_F (WindowScan, ThePluginsViewTellsWhyAFileFailedAndWhatAPlugInIs)
{
    const auto crashing = addFixture (QV_FIXTURE_SEGFAULT_VST);
    const auto trivial = addFixture (QV_FIXTURE_TRIVIAL_VST3);
    const auto windowsOnly = plugins.getFile().getChildFile ("WinOnly.vst3");
    const auto module = windowsOnly.getChildFile ("Contents/x86_64-win/WinOnly.vst3");
    ASSERT_TRUE (module.getParentDirectory().createDirectory() && module.replaceWithText ("MZ"));

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    keepOnlyTheTestFolder();
    clickButton (scanButtonArea);
    ASSERT_TRUE (waitForShot ([this] (const juce::Image& shot) { return barIsFull (shot) && looksIdle (shot); }, 60000));

    const auto messages = messagesOf (copyLog ("=== Scan complete ==="));
    const auto joined = messages.joinIntoString ("\n");
    EXPECT_TRUE (messages.contains ("Failed (crashed, signal 11): " + crashing)) << joined;
    EXPECT_FALSE (joined.contains ("Skipped (not a valid")) << joined;
    const juce::String incompatible = "Incompatible (no binary for this system; has x86_64-win)";
    EXPECT_TRUE (messages.contains (incompatible + ": " + windowsOnly.getFullPathName())) << joined;
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).loadFileAsString().contains ("WinOnly")) << "not excluded";

    const auto rows = PluginLibraryState::read (data.getDataFolder());
    const auto rowOf = [&] (const juce::String& file)
    {
        const auto found = std::find_if (rows.begin(), rows.end(), [&] (auto& row) { return row.file == file; });
        return found != rows.end() ? *found : PluginLibraryRow();
    };

    EXPECT_EQ (rowOf (windowsOnly.getFullPathName()).status, incompatible);
    const auto good = rowOf (trivial);
    ASSERT_TRUE (good.identifier.isNotEmpty());

    // Sorted by name the rows are Segfault, Trivial, WinOnly. A click on Trivial's row, then
    // the details copied as a user copies them.
    click (pluginsTabCentre);
    const juce::Point<int> detailsCentre{ 450, 560 };
    juce::String details;
    qvtest::pumpUntil (
        [&]
        {
            click (tableRowCentre (1));
            click (detailsCentre);
            pressKey (window, "ctrl+a");
            pressKey (window, "ctrl+c");
            details = x11->readClipboard (2000);
            return details.startsWith (trivial);
        },
        120000);

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-plugin-details.png").existsAsFile());
    const auto lines = juce::StringArray::fromLines (details);
    ASSERT_GE (lines.size(), 4) << details;
    EXPECT_EQ (lines[0], trivial);
    EXPECT_EQ (lines[1], "  " + good.name + " by " + good.vendor + ", version " + good.version) << details;
    EXPECT_TRUE (lines[2].startsWith ("    VST3 effect, 2 inputs, 2 outputs")) << details;
    EXPECT_EQ (lines[3], "    Identifier: " + good.identifier) << details;

    // The pointer rests on WinOnly's status, which its column cuts short: the tooltip shows it
    // whole, as JUCE's default look draws one (its inside: the corners are rounded).
    juce::Image tip;
    {
        const qvtest::ScopedEnvironmentVariable noDisplay ("DISPLAY", juce::String ("qv-no-display:0"));
        juce::LookAndFeel_V4 look;
        const auto bounds = look.getTooltipBounds (incompatible, {}, { 0, 0, 4000, 4000 });
        tip = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics g (tip);
        look.drawTooltip (g, incompatible, tip.getWidth(), tip.getHeight());
    }

    const auto showsTip = [&] (const juce::Image& shot)
    {
        const auto inside = tip.getBounds().reduced (3);

        for (int top = 0; top + tip.getHeight() <= shot.getHeight(); ++top)
            for (int left = 0; left + tip.getWidth() <= shot.getWidth(); ++left)
            {
                bool same = true;

                for (int y = inside.getY(); y < inside.getBottom() && same; ++y)
                    for (int x = inside.getX(); x < inside.getRight() && same; ++x)
                        same = shot.getPixelAt (left + x, top + y) == tip.getPixelAt (x, y);

                if (same)
                    return true;
            }

        return false;
    };

    const juce::Point<int> statusCell{ 560, tableRowCentre (2).y };
    bool tipShown = false;

    // Moved a little each time: a tooltip shows once the pointer has rested over the cell.
    for (int attempt = 0; attempt < 5 && ! tipShown; ++attempt)
    {
        ASSERT_EQ (qvtest::runProcess ({ "/usr/bin/xdotool", "mousemove", "--window", juce::String ((juce::int64) window),
                                         juce::String (statusCell.x + attempt), juce::String (statusCell.y) })
                       .exitCode,
                   0);
        tipShown = waitForShot (showsTip, 4000);
    }

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-status-tooltip.png").existsAsFile());
    EXPECT_TRUE (tipShown);

    closeAndExpectExitCodeZero (60000);
}

// LV2 ticked in the window: the folder LV2_PATH names (the test's own, whatever the machine has
// installed) joins the list, a scan finds the bundle's two plug-ins, the Plug-ins view shows
// them as LV2 with the bundle as their file, "Show in folder" opens the folder that holds the
// bundle, and the window opened again has LV2 still ticked.
TEST_F (WindowScan, Lv2TickedIsScannedShownAsLv2AndStillTickedInTheNextWindow)
{
    qvtest::TemporaryFolder lv2Folder, bin;
    const qvtest::ScopedEnvironmentVariable lv2Path ("LV2_PATH", lv2Folder.getFile().getFullPathName());
    const auto bundle = lv2Folder.getFile().getChildFile ("QvTone.lv2");
    ASSERT_TRUE (juce::File (QV_LV2_FIXTURES).getChildFile ("QvTone.lv2").copyDirectoryTo (bundle));

    // A file manager that only writes down the folder it was given.
    const auto opened = bin.getFile().getChildFile ("opened.txt");
    const auto xdgOpen = bin.getFile().getChildFile ("xdg-open");
    ASSERT_TRUE (xdgOpen.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.getFullPathName() + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));
    const qvtest::ScopedEnvironmentVariable path (
        "PATH", bin.getFile().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}));

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    keepOnlyTheTestFolder();

    // The toggle's tick box, inside the edges where the focus ring goes.
    const auto lv2Toggle = qvtest::formatToggleArea ("LV2");
    ASSERT_FALSE (lv2Toggle.isEmpty());
    const juce::Rectangle<int> tickBox{ lv2Toggle.getX() + 7, lv2Toggle.getY() + 7, 10, 10 };
    const auto untickedBox = idleShot.getClippedImage (tickBox);

    clickButton (lv2Toggle);
    ASSERT_TRUE (waitForPathRows ({ plugins.getFile().getFullPathName(), lv2Folder.getFile().getFullPathName() }, 60000));
    const auto tickedBox = x11->capture (window).getClippedImage (tickBox);
    EXPECT_FALSE (showsAt (idleShot, tickBox.getPosition(), tickedBox)) << "the tick box looks as it did";
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-lv2-ticked.png").existsAsFile());

    clickButton (scanButtonArea);
    ASSERT_TRUE (waitForShot ([this] (const juce::Image& shot) { return barIsFull (shot) && looksIdle (shot); }, 60000));
    const auto messages = messagesOf (copyLog ("=== Scan complete ==="));
    EXPECT_TRUE (messages.contains ("Scanned: " + bundle.getFullPathName())) << messages.joinIntoString ("\n");

    // Sorted by name the rows are QV Gain and QV Tone; QV Tone's details, copied as a user copies them.
    click (pluginsTabCentre);
    const juce::Point<int> detailsCentre{ 450, 560 };
    juce::String details;
    qvtest::pumpUntil (
        [&]
        {
            click (tableRowCentre (1));
            click (detailsCentre);
            pressKey (window, "ctrl+a");
            pressKey (window, "ctrl+c");
            details = x11->readClipboard (2000);
            return details.startsWith (bundle.getFullPathName());
        },
        120000);

    // The details are the file's: the bundle, with both its plug-ins.
    const auto lines = juce::StringArray::fromLines (details);
    EXPECT_EQ (lines[0], bundle.getFullPathName() + ": holds 2 plug-ins") << details;

    for (auto* plugin : { "  QV Gain by QV Fixtures\n    LV2 effect, ", "  QV Tone by QV Fixtures\n    LV2 instrument, " })
        EXPECT_TRUE (details.contains (plugin)) << details;

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-lv2-rows.png").existsAsFile());

    const juce::Point<int> showInFolderButtonCentre{ 826, 307 };
    click (showInFolderButtonCentre);
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return opened.existsAsFile(); }, 60000));
    EXPECT_EQ (opened.loadFileAsString().trimEnd(), lv2Folder.getFile().getFullPathName());

    click ({ 35, 277 }); // back to the Log tab, which the next window then shows
    closeAndExpectExitCodeZero (60000);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (WindowSettings::load (getDataFile (WindowSettings::fileName)).scanFormats,
               std::optional<juce::StringArray> (juce::StringArray ({ "VST", "VST3", "LV2" })));

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return showsAt (shot, tickBox.getPosition(), tickedBox); }, 60000))
        << "LV2 is not ticked in the next window";
    EXPECT_TRUE (waitForPathRows ({ plugins.getFile().getFullPathName(), lv2Folder.getFile().getFullPathName() }, 60000));
    closeAndExpectExitCodeZero (60000);
}
