// The real application under a private Xvfb, closed and started again: what the user did to
// the window (the split, its size and place, the folder list) comes back, a damaged settings
// file gives the first-time window, and the Plug-ins tab's keys act only from the table.

#include "JuceFolderChooser.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include "scanning/DefaultSearchPaths.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/WindowSettings.h"

namespace
{
    const juce::String windowTitle{ "QV Host Plugin Scanner" };
    const juce::Colour backgroundColour{ 0xff222222 };

    // Where the controls sit in a 900 × 600 window with the split where it starts (the window
    // has no frame under a bare Xvfb).
    const juce::Rectangle<int> addButtonArea{ 10, 119, 100, 30 };
    const juce::Rectangle<int> resetButtonArea{ 260, 119, 130, 30 };
    const juce::Point<int> splitBarCentre{ 450, 259 };
    const juce::Point<int> pluginsTabCentre{ 89, 277 };
    const juce::Point<int> filterFieldCentre{ 300, 307 };
    const juce::Point<int> emptySpot{ 600, 134 };
    const juce::Rectangle<int> statusLineArea{ 10, 199, 880, 25 };
    const juce::Point<int> showInFolderButtonCentre{ 826, 307 };

    /** The middle of a row of the Plug-ins table: under the tab bar, the filter's row and the header. */
    juce::Point<int> tableRowCentre (int row)
    {
        return { 100, 370 + 20 * row + 10 };
    }

    /** True when the folder list (its rows, or its outline) covers the spot at the right end of this line. */
    bool listCovers (const juce::Image& shot, int y)
    {
        const auto pixel = shot.getPixelAt (shot.getWidth() - 20, y);
        return pixel == juce::Colour (0xff333333) || pixel == juce::Colour (0xff2a2a2a) ||
               pixel == juce::Colour (0xff555555);
    }

    /** True when the row of the folder list shows any text, i.e. any pixel off its stripe colour. */
    bool pathRowHasText (const juce::Image& shot, int row)
    {
        const auto top = 40 + 1 + 24 * row;
        const auto stripe = shot.getPixelAt (shot.getWidth() - 20, top + 2);

        for (int y = top + 2; y < top + 22; ++y)
            for (int x = 12; x < 400; ++x)
                if (shot.getPixelAt (x, y) != stripe)
                    return true;

        return false;
    }

    /** The status line as the window draws it with this text: JUCE's own label, in the default
        look, on the window's background.

        The label is drawn with JUCE's display set to one that cannot be opened: the first
        component this process paints makes JUCE connect to a display, and a connection to the
        test's Xvfb would end the process when that server goes away with the test.
    */
    juce::Image drawStatusLine (const juce::String& text)
    {
        const qvtest::ScopedEnvironmentVariable noDisplay ("DISPLAY", juce::String ("qv-no-display:0"));
        juce::Label label;
        label.setJustificationType (juce::Justification::centredLeft);
        label.setText (text, juce::dontSendNotification);
        label.setBounds (statusLineArea.withZeroOrigin());

        juce::Image image (juce::Image::RGB, statusLineArea.getWidth(), statusLineArea.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backgroundColour);
        label.paintEntireComponent (g, false);
        return image;
    }

    /** True when the shot's status line is the expected picture, pixel for pixel. */
    bool statusLineIs (const juce::Image& shot, const juce::Image& expected)
    {
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (shot.getPixelAt (statusLineArea.getX() + x, statusLineArea.getY() + y).getARGB()
                    != expected.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    juce::PluginDescription describePlugin (const juce::String& name, int uid, const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST";
        d.manufacturerName = "QV Fixtures";
        d.category = "Effect";
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        return d;
    }
} // namespace

class WindowRestart : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins, appOutput;
    qvtest::ScopedEnvironmentVariable vstPath{ "VST_PATH", plugins.getFile().getFullPathName() };
    qvtest::XvfbServer xvfb;
    std::unique_ptr<qvtest::BackgroundProcess> app;
    std::unique_ptr<qvtest::X11Client> x11;
    unsigned long window = 0;

    void TearDown() override
    {
        x11.reset();
        app.reset();

        if (HasFailure())
            std::cout << "The app wrote:\n"
                      << appOutput.getFile().getChildFile ("app-output.txt").loadFileAsString() << std::endl;
    }

    static juce::File settingsFile() { return getDataFile (WindowSettings::fileName); }

    /** Starts the app (through the launcher, when one is given) and waits until its window has
        painted its background and folder list.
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
        ASSERT_TRUE (waitForShot ([] (const juce::Image& shot)
                                  { return shot.getPixelAt (3, 3) == backgroundColour && listCovers (shot, 46); },
                                  120000));
    }

    void closeWindow()
    {
        x11->requestClose (window);
        int exitCode = -1;
        ASSERT_TRUE (app->waitForExit (60000, exitCode));
        EXPECT_EQ (exitCode, 0);
        app.reset();
        x11.reset();
    }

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

    void xdotool (juce::StringArray arguments)
    {
        arguments.insert (0, "/usr/bin/xdotool");
        ASSERT_EQ (qvtest::runProcess (arguments).exitCode, 0) << arguments.joinIntoString (" ");
    }

    juce::String windowId() const { return juce::String ((juce::int64)window); }

    void click (juce::Point<int> position) { ASSERT_TRUE (x11->click (window, position)); }

    void pressKey (const juce::String& key) { xdotool ({ "key", "--window", windowId(), key }); }

    /** Drags the bar below the folder list down by the distance, in two steps, from where it
        starts in a 900 × 600 window.
    */
    void dragSplitBar (int distance)
    {
        const auto x = juce::String (splitBarCentre.x);
        xdotool ({ "mousemove", "--window", windowId(), x, juce::String (splitBarCentre.y), "mousedown", "1" });
        xdotool ({ "mousemove", "--window", windowId(), x, juce::String (splitBarCentre.y + distance / 2) });
        xdotool ({ "mousemove", "--window", windowId(), x, juce::String (splitBarCentre.y + distance), "mouseup", "1" });
    }

    /** Presses the key in the chooser until it closes: a chooser that has only just appeared
        may not take keys yet.
    */
    bool pressKeyUntilClosed (unsigned long chooser, const juce::String& key)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // A chooser that closed just after the last look makes xdotool fail: that is no
            // fault of the window's.
            qvtest::runProcess ({ "/usr/bin/xdotool", "key", "--window", juce::String ((juce::int64) chooser), key });

            if (qvtest::pumpUntil ([&] { return x11->findWindow ("Select Plugin Directory") == 0; }, 3000))
                return true;
        }

        return false;
    }
};

//==============================================================================
TEST_F (WindowRestart, TheSplitTheSizeAndThePlaceComeBack)
{
    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (x11->getBounds (window).getWidth(), 900);
    EXPECT_EQ (x11->getBounds (window).getHeight(), 600);

    // A drag of the bar 100 pixels down: the list then ends at 214 instead of 114.
    dragSplitBar (100);

    const auto splitMoved = [] (const juce::Image& shot) { return listCovers (shot, 204) && ! listCovers (shot, 224); };
    ASSERT_TRUE (waitForShot (splitMoved, 60000));

    const juce::Rectangle<int> newBounds{ 40, 30, 1000, 700 };
    xdotool ({ "windowsize", windowId(), juce::String (newBounds.getWidth()), juce::String (newBounds.getHeight()) });
    xdotool ({ "windowmove", windowId(), juce::String (newBounds.getX()), juce::String (newBounds.getY()) });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return x11->getBounds (window) == newBounds; }, 60000));
    ASSERT_TRUE (
        waitForShot ([] (const juce::Image& shot) { return shot.getWidth() == 1000 && listCovers (shot, 204); }, 60000));

    closeWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (WindowSettings::load (settingsFile()).folderListHeight, std::optional<int> (174))
        << settingsFile().loadFileAsString();

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (x11->getBounds (window), newBounds);
    EXPECT_TRUE (waitForShot (splitMoved, 60000));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-restored.png").existsAsFile());
    closeWindow();
}

// A window opened on a library shows it: a first start with plug-ins in the cache opens on the
// Plug-ins view, and the count says what the cache holds. The view the user turned to, the
// column the rows were sorted by and a column dragged wider come back with the next start.
TEST_F (WindowRestart, AReopenedWindowShowsTheLibraryAsTheUserLeftIt)
{
    juce::KnownPluginList cache;

    for (int i = 1; i <= 3; ++i)
        cache.addType (describePlugin ("Plug-in " + juce::String (i), i, plugins.getFile().getChildFile ("P" + juce::String (i) + ".so").getFullPathName()));

    ASSERT_TRUE (savePluginCache (cache, getDataFile (DataFileNames::pluginCache)));

    const juce::Rectangle<int> countArea{ 320, 159, 570, 30 };
    const auto drawCount = [&] (const juce::String& text)
    {
        const qvtest::ScopedEnvironmentVariable noDisplay ("DISPLAY", juce::String ("qv-no-display:0"));
        juce::Label label;
        label.setJustificationType (juce::Justification::centredLeft);
        label.setText (text, juce::dontSendNotification);
        label.setBounds (countArea.withZeroOrigin());
        juce::Image image (juce::Image::RGB, countArea.getWidth(), countArea.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backgroundColour);
        label.paintEntireComponent (g, false);
        return image;
    };
    const auto shows = [&] (const juce::Image& shot, const juce::Image& expected)
    {
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (shot.getPixelAt (countArea.getX() + x, countArea.getY() + y).getARGB() != expected.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    };
    const auto inTheCache = drawCount ("In the cache: 3");
    const auto logShown = [] (const juce::Image& shot) { return shot.getPixelAt (450, 560) == juce::Colour (0xff000000); };

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return ! logShown (shot) && shows (shot, inTheCache); }, 60000));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-reopened.png").existsAsFile());

    // Status, twice: last to first. Then the edge between Name and Format, 60 pixels right.
    const juce::Point<int> statusHeading{ 530, 360 }, nameEdge{ 183, 360 };
    click (statusHeading);
    click (statusHeading);

    // The heading "Format" leaves the start of its column once the edge before it has moved
    // that far: each row of the header there is one colour. On a loaded machine a drag may
    // land before the header is laid out, and is made again.
    const auto formatHeadingMoved = [&] (const juce::Image& shot)
    {
        for (int y = nameEdge.y - 8; y <= nameEdge.y + 2; ++y)
            for (int x = nameEdge.x + 5; x <= nameEdge.x + 27; ++x)
                if (shot.getPixelAt (x, y) != shot.getPixelAt (nameEdge.x + 5, y))
                    return false;

        return true;
    };
    bool dragged = false;

    for (int attempt = 0; attempt < 5 && ! dragged; ++attempt)
    {
        xdotool ({ "mousemove", "--window", windowId(), juce::String (nameEdge.x), juce::String (nameEdge.y), "mousedown", "1" });
        xdotool ({ "mousemove", "--window", windowId(), juce::String (nameEdge.x + 30), juce::String (nameEdge.y) });
        xdotool ({ "mousemove", "--window", windowId(), juce::String (nameEdge.x + 60), juce::String (nameEdge.y), "mouseup", "1" });
        dragged = waitForShot (formatHeadingMoved, 10000);
    }

    EXPECT_TRUE (dragged);

    click ({ 35, 277 }); // the Log tab
    EXPECT_TRUE (waitForShot (logShown, 60000));
    closeWindow();
    ASSERT_FALSE (HasFatalFailure());

    const auto saved = WindowSettings::load (settingsFile());
    EXPECT_EQ (saved.shownView, std::optional<juce::String> ("Log")) << settingsFile().loadFileAsString();
    EXPECT_EQ (saved.sortColumn, std::optional<juce::String> ("Status")) << settingsFile().loadFileAsString();
    EXPECT_FALSE (saved.sortForwards);
    // Wider than the 170 pixels it had; the others gave up what it took, to fit the table.
    EXPECT_GT (saved.columnWidths.count ("Name") ? saved.columnWidths.at ("Name") : 0, 185) << settingsFile().loadFileAsString();

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return logShown (shot) && shows (shot, inTheCache); }, 60000));
    closeWindow();
}

TEST_F (WindowRestart, AnAddedFolderComesBackAndAfterResetTheDefaultsDo)
{
    const qvtest::ScopedJuceFolderChooser jucesOwnChooser;
    const auto rows = getDefaultSearchPaths().size();

    openWindow();
    ASSERT_FALSE (HasFatalFailure());

    // The list shows only a few rows at first: the bar gives it the room to show them all
    // and one more, and that room is kept too. The buttons below the list move down with it.
    const auto drag = (rows + 1) * 24 + 2 - 74;
    dragSplitBar (drag);
    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return listCovers (shot, 40 + (rows + 1) * 24); }, 60000));
    const auto addButton = addButtonArea.translated (0, drag), resetButton = resetButtonArea.translated (0, drag);
    const auto belowTheList = emptySpot.translated (0, drag);

    // The chooser opens where the app runs, and Return takes that folder.
    click (addButton.getCentre());
    const auto chooser = x11->waitForWindow ("Select Plugin Directory", 120000);
    ASSERT_NE (chooser, 0ul);
    ASSERT_TRUE (pressKeyUntilClosed (chooser, "Return"));
    click (belowTheList);
    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return pathRowHasText (shot, rows); }, 60000));
    closeWindow();
    ASSERT_FALSE (HasFatalFailure());

    const auto remembered = WindowSettings::load (settingsFile()).searchFolders;
    ASSERT_TRUE (remembered.has_value()) << settingsFile().loadFileAsString();
    EXPECT_EQ (remembered->size(), rows + 1);

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return pathRowHasText (shot, rows); }, 60000));

    click (resetButton.getCentre());
    click (belowTheList);
    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return ! pathRowHasText (shot, rows); }, 60000));
    closeWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_FALSE (WindowSettings::load (settingsFile()).searchFolders.has_value()) << settingsFile().loadFileAsString();

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot)
                              { return pathRowHasText (shot, rows - 1) && ! pathRowHasText (shot, rows); },
                              60000));
    closeWindow();
}

TEST_F (WindowRestart, ADamagedSettingsFileGivesTheFirstTimeWindow)
{
    const auto rows = getDefaultSearchPaths().size();

    struct Case
    {
        std::string content;
        const char* what;
    };

    const std::vector<Case> cases{
        { "{\"windowState\": \"40 30 1000", "cut short" },
        { std::string ("\0\0\0\0garbage", 11), "not text" },
        { "{\"windowState\": 12, \"folderListHeight\": \"a lot\", \"searchFolders\": {}}", "values of the wrong kind" },
        { "{\"windowState\": \"0 0 0 0\", \"folderListHeight\": 0}", "an empty window and list" },
        { "['\"'," + std::string (200000, '[') + std::string (200000, ']') + ",'\"']", "nested deep enough to overflow a stack" },
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (c.content.data(), c.content.size()));

        openWindow();
        ASSERT_FALSE (HasFatalFailure()) << c.what;
        const auto bounds = x11->getBounds (window);
        EXPECT_EQ (bounds, juce::Rectangle<int> (190, 150, 900, 600)) << c.what << ": in the middle of the screen";
        EXPECT_TRUE (waitForShot (
            [&] (const juce::Image& shot)
            {
                // The list shows the rows of the default folders, three at most.
                return listCovers (shot, 104) && ! listCovers (shot, 124) &&
                       pathRowHasText (shot, juce::jmin (rows, 3) - 1);
            },
            60000))
            << c.what;

        closeWindow();
        ASSERT_FALSE (HasFatalFailure()) << c.what;
        EXPECT_TRUE (WindowSettings::load (settingsFile()).windowState.isNotEmpty())
            << c.what << ": the window wrote a sound file over it";
    }

    // A place off every screen (a monitor since unplugged) is brought back onto the screen.
    ASSERT_TRUE (settingsFile().replaceWithText ("{\"windowState\": \"-3000 -2500 800 500\"}"));
    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    const auto bounds = x11->getBounds (window);
    EXPECT_EQ (bounds.getWidth(), 800);
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 1280, 900).contains (bounds)) << bounds.toString();
    closeWindow();
}

//==============================================================================
// Return scans the selected files again, Delete excludes them, Ctrl+Shift+R shows their
// folder: from the table, and never from the filter field. "Show in folder" runs xdg-open,
// which here is a script that writes down the folder it was given.
TEST_F (WindowRestart, TheTablesKeysActOnTheSelectedRowOnlyWhileTheTableHasTheFocus)
{
    const auto copyInto = [this] (const juce::String& folder, const juce::String& name)
    {
        return qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile().getChildFile (folder), name)
            .getFullPathName();
    };

    for (auto* folder : { "a", "b", "c" })
        ASSERT_TRUE (plugins.getFile().getChildFile (folder).createDirectory());

    const auto alpha = copyInto ("a", "Alpha.so"), beta = copyInto ("b", "Beta.so"), gamma = copyInto ("c", "Gamma.so");
    const auto excludeList = getDataFile (DataFileNames::excludeList);
    const auto cacheFile = getDataFile (DataFileNames::pluginCache);

    juce::KnownPluginList cache;
    cache.addType (describePlugin ("Alpha", 1, alpha));
    cache.addType (describePlugin ("Beta", 2, beta));
    ASSERT_TRUE (savePluginCache (cache, cacheFile));
    ASSERT_TRUE (excludeList.replaceWithText (gamma + "\n", false, false, "\n"));

    qvtest::TemporaryFolder bin;
    const auto opened = bin.getFile().getChildFile ("opened.txt");
    const auto xdgOpen = bin.getFile().getChildFile ("xdg-open");
    ASSERT_TRUE (
        xdgOpen.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + opened.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));
    const qvtest::ScopedEnvironmentVariable path ("PATH", bin.getFile().getFullPathName() + ":" +
                                                              juce::SystemStats::getEnvironmentVariable ("PATH", {}));

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    click (pluginsTabCentre);

    // Sorted by name: Alpha, Beta, Gamma. Each row is selected in the table, then the keys go to the filter.
    click (tableRowCentre (2));
    click (filterFieldCentre);
    pressKey ("Return");
    pressKey ("ctrl+shift+r");
    click (tableRowCentre (0));
    click (filterFieldCentre);
    pressKey ("Delete");

    // The same keys in the table act on its selected row. Exclude writes before the next key is
    // read, so once Beta is excluded the keys sent to the filter have long been handled.
    click (tableRowCentre (1));
    pressKey ("Delete");
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return excludeList.loadFileAsString().contains (beta); }, 120000));
    EXPECT_FALSE (excludeList.loadFileAsString().contains (alpha)) << "Delete in the filter excluded the selected file";
    EXPECT_TRUE (excludeList.loadFileAsString().contains (gamma)) << "Return in the filter scanned the selected file";

    pressKey ("ctrl+shift+r");
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return opened.loadFileAsString().contains ("/b"); }, 120000));
    EXPECT_EQ (opened.loadFileAsString().trim(), plugins.getFile().getChildFile ("b").getFullPathName())
        << "only the folder of the table's row was shown";

    // Beta is excluded now; Return takes it off the list again and scans it into the cache.
    pressKey ("Return");
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return ! excludeList.loadFileAsString().contains (beta); }, 120000));
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return cacheFile.loadFileAsString().contains (beta); }, 120000));

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-table-keys.png").existsAsFile());
    closeWindow();
}

//==============================================================================
// "Show in folder" starts xdg-open with the folder as its one argument, never through a shell:
// a folder named like a shell command stays a name. The app runs in a folder of the test's
// own, where a "$(touch PWNED)" run by a shell would leave its file. Without xdg-open the
// status line says that no file manager could be opened.
TEST_F (WindowRestart, ShowInFolderGivesTheFolderToTheFileManagerAsItIs)
{
    const auto folder = plugins.getFile().getChildFile ("Evil $(touch PWNED)");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Evil.so").getFullPathName();

    juce::KnownPluginList cache;
    cache.addType (describePlugin ("Evil", 1, file));
    ASSERT_TRUE (savePluginCache (cache, getDataFile (DataFileNames::pluginCache)));

    qvtest::TemporaryFolder bin, workingFolder;
    const auto opened = bin.getFile().getChildFile ("opened.txt");
    const auto xdgOpen = bin.getFile().getChildFile ("xdg-open");
    ASSERT_TRUE (xdgOpen.replaceWithText ("#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done >> '"
                                              + opened.getFullPathName() + "'\n",
                                          false, false, "\n"));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));

    struct Case
    {
        const char* what;
        bool xdgOpenOnPath;
    };

    for (const auto& c : { Case { "xdg-open on PATH", true }, Case { "no xdg-open on PATH", false } })
    {
        // Without xdg-open, PATH names only an empty folder: the app is started by its full path.
        const qvtest::TemporaryFolder emptyBin;
        const qvtest::ScopedEnvironmentVariable path (
            "PATH", c.xdgOpenOnPath ? bin.getFile().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {})
                                    : emptyBin.getFile().getFullPathName());

        openWindow ({ "/usr/bin/env", "-C", workingFolder.getFile().getFullPathName() });
        ASSERT_FALSE (HasFatalFailure()) << c.what;
        click (pluginsTabCentre);
        const auto expected = drawStatusLine ("Could not open a file manager for " + folder.getFullPathName());

        // The table is read on a thread of its own after the window opens: on a busy machine
        // the first click may come before its row is there, and is made again until it lands.
        const auto shown = qvtest::pumpUntil (
            [&]
            {
                click (tableRowCentre (0));
                click (showInFolderButtonCentre);
                return c.xdgOpenOnPath
                         ? qvtest::pumpUntil ([&] { return opened.existsAsFile(); }, 2000)
                         : waitForShot ([&] (const juce::Image& shot) { return statusLineIs (shot, expected); }, 2000);
            },
            120000);
        EXPECT_TRUE (shown) << c.what;

        if (c.xdgOpenOnPath)
        {
            // Each click that landed started xdg-open once, with the folder as its one argument.
            const auto lines = juce::StringArray::fromLines (opened.loadFileAsString().trimEnd());
            EXPECT_FALSE (lines.isEmpty());

            for (const auto& line : lines)
                EXPECT_EQ (line, folder.getFullPathName()) << c.what << ": xdg-open was given " << opened.loadFileAsString();
        }
        else
        {
            EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-no-file-manager.png").existsAsFile());
        }

        closeWindow();
        ASSERT_FALSE (HasFatalFailure()) << c.what;
        EXPECT_FALSE (workingFolder.getFile().getChildFile ("PWNED").exists()) << c.what << ": a shell ran the folder's name";
    }
}

//==============================================================================
// HOME naming a folder whose name is not UTF-8, and no XDG_CONFIG_HOME: JUCE reads HOME by
// itself, and such bytes corrupted its heap before the window could open. The window opens
// without a data folder, as when neither is set, and its status line says why.
TEST_F (WindowRestart, AHomeWhoseNameIsNotUtf8LeavesTheWindowWithoutADataFolder)
{
    const qvtest::ScopedEnvironmentVariable noConfigHome ("XDG_CONFIG_HOME", std::nullopt);
    const auto home = plugins.getFile().getFullPathName() + "/h\\xe9\\xf0//x";

    {
        // Only while the app starts: no juce::String may hold these bytes, and this process's
        // own JUCE must never read them.
        const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ASSERT_EQ (::setenv ("HOME", (plugins.getFile().getFullPathName().toStdString() + "/h\xe9\xf0//x").c_str(), 1), 0);
        openWindow();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        ASSERT_FALSE (HasFatalFailure());
    }

    const auto expected = drawStatusLine ("ERROR: Cannot find the data folder: HOME names a folder whose name is not UTF-8 ("
                                          + home + ")");
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return statusLineIs (shot, expected); }, 120000));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-home-not-utf8.png").existsAsFile());
    closeWindow();
    EXPECT_TRUE (plugins.getFile().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
        << "the window wrote beside the folder HOME names";
}

//==============================================================================
// Ctrl+A and Delete in the table ask before three files go; Escape leaves them, Return
// excludes them; the Undo button names the change and Ctrl+Z takes it back, leaving the
// exclude list and the cache as they were. The pictures show the selection, the question
// and the window after the Exclude and after the undo.
// The clean-up a library needs, with the mouse and keys: the filter finds plug-ins by their
// category too, and "Remove missing" with no row selected takes every plug-in whose file is
// gone out of the cache, which Ctrl+Z puts back.
TEST_F (WindowRestart, TheFilterSearchesEveryColumnAndRemoveMissingIsUndone)
{
    const auto kept = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "Gain.so").getFullPathName();
    const auto goneHall = plugins.getFile().getChildFile ("Hall.so").getFullPathName();
    const auto gonePlate = plugins.getFile().getChildFile ("Plate.so").getFullPathName();
    const auto cacheFile = getDataFile (DataFileNames::pluginCache);

    juce::KnownPluginList cache;
    auto hall = describePlugin ("Hall", 1, goneHall), plate = describePlugin ("Plate", 2, gonePlate);
    hall.category = plate.category = "Reverb";
    cache.addType (hall);
    cache.addType (plate);
    cache.addType (describePlugin ("Gain", 3, kept));
    ASSERT_TRUE (savePluginCache (cache, cacheFile));

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    click (pluginsTabCentre);

    // A row shows text when any pixel of its name cell is off the row's own colour.
    const auto rowHasText = [] (const juce::Image& shot, int row)
    {
        const auto centre = tableRowCentre (row);
        const auto background = shot.getPixelAt (centre.x + 150, centre.y - 8);

        for (int y = centre.y - 7; y < centre.y + 7; ++y)
            for (int x = 20; x < 160; ++x)
                if (shot.getPixelAt (x, y) != background)
                    return true;

        return false;
    };

    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return rowHasText (shot, 2); }, 60000));

    // "reverb" is in neither name: only the category column has it.
    click (filterFieldCentre);
    xdotool ({ "type", "--window", windowId(), "reverb" });
    EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot) { return rowHasText (shot, 1) && ! rowHasText (shot, 2); }, 60000));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-filter-by-category.png").existsAsFile());

    pressKey ("ctrl+a");
    pressKey ("BackSpace");
    ASSERT_TRUE (waitForShot ([&] (const juce::Image& shot) { return rowHasText (shot, 2); }, 60000));

    // Nothing selected: every plug-in whose file is gone goes.
    const juce::Point<int> removeMissingCentre{ 504, 307 };
    click (removeMissingCentre);
    EXPECT_TRUE (qvtest::pumpUntil ([&]
    {
        const auto text = cacheFile.loadFileAsString();
        return ! text.contains (goneHall) && ! text.contains (gonePlate) && text.contains (kept);
    }, 60000)) << cacheFile.loadFileAsString();

    pressKey ("ctrl+z");
    EXPECT_TRUE (qvtest::pumpUntil ([&]
    {
        const auto text = cacheFile.loadFileAsString();
        return text.contains (goneHall) && text.contains (gonePlate) && text.contains (kept);
    }, 60000)) << cacheFile.loadFileAsString();

    closeWindow();
}

TEST_F (WindowRestart, DeleteOfSeveralFilesAsksFirstAndCtrlZTakesTheExcludeBack)
{
    const auto alpha = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "Alpha.so").getFullPathName();
    const auto beta = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "Beta.so").getFullPathName();
    const auto gamma = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "Gamma.so").getFullPathName();
    const auto excludeList = getDataFile (DataFileNames::excludeList);
    const auto cacheFile = getDataFile (DataFileNames::pluginCache);

    juce::KnownPluginList cache;
    int uid = 0;

    for (auto [name, file] : { std::pair (juce::String ("Alpha"), alpha), std::pair (juce::String ("Beta 1"), beta),
                               std::pair (juce::String ("Beta 2"), beta), std::pair (juce::String ("Gamma 1"), gamma),
                               std::pair (juce::String ("Gamma 2"), gamma) })
        cache.addType (describePlugin (name, ++uid, file));

    ASSERT_TRUE (savePluginCache (cache, cacheFile));
    ASSERT_TRUE (excludeList.replaceWithText ("# mine\n", false, false, "\n"));
    const auto listBefore = excludeList.loadFileAsString(), cacheBefore = cacheFile.loadFileAsString();

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    click (pluginsTabCentre);

    // The table is read on a thread of its own after the window opens: the click is made
    // again until a row is there to take it.
    const auto confirmationTitle = juce::String ("Exclude plug-ins");
    const auto askedAfterDelete = [&]
    {
        return qvtest::pumpUntil (
            [&]
            {
                click (tableRowCentre (0));
                pressKey ("ctrl+a");
                pressKey ("Delete");
                return qvtest::pumpUntil ([&] { return x11->findWindow (confirmationTitle) != 0; }, 3000);
            },
            120000);
    };

    // JUCE may make the question's X window anew as it sets it up: it is looked for each time.
    const auto answerWith = [&] (const juce::String& key)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (const auto question = x11->findWindow (confirmationTitle); question != 0)
                qvtest::runProcess ({ "/usr/bin/xdotool", "key", "--window", juce::String ((juce::int64) question), key });

            if (qvtest::pumpUntil ([&] { return x11->findWindow (confirmationTitle) == 0; }, 3000))
                return true;
        }

        return false;
    };

    ASSERT_TRUE (askedAfterDelete());
    EXPECT_EQ (excludeList.loadFileAsString(), listBefore) << "excluded before the answer";

    // Its picture once it has painted: mostly the alert's own background.
    juce::Image questionShot;
    const auto alertBackground = juce::LookAndFeel_V4().findColour (juce::AlertWindow::backgroundColourId);
    EXPECT_TRUE (qvtest::pumpUntil (
        [&]
        {
            questionShot = x11->capture (x11->findWindow (confirmationTitle));
            int background = 0;

            for (int y = 0; y < questionShot.getHeight(); y += 4)
                for (int x = 0; x < questionShot.getWidth(); x += 4)
                    background += questionShot.getPixelAt (x, y) == alertBackground ? 1 : 0;

            return questionShot.isValid() && background * 32 > questionShot.getWidth() * questionShot.getHeight();
        },
        60000));
    EXPECT_TRUE (qvtest::saveArtefact (questionShot, "ui-window-exclude-question.png").existsAsFile());
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-plugins-selected.png").existsAsFile());

    ASSERT_TRUE (answerWith ("Escape"));
    EXPECT_EQ (excludeList.loadFileAsString(), listBefore) << "Escape excluded the files";

    ASSERT_TRUE (askedAfterDelete());
    ASSERT_TRUE (answerWith ("Return"));
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return excludeList.loadFileAsString().contains (gamma); }, 120000));
    EXPECT_EQ (excludeList.loadFileAsString(), listBefore + alpha + "\n" + beta + "\n" + gamma + "\n");
    EXPECT_FALSE (cacheFile.loadFileAsString().contains ("Beta 1"));

    // The Undo button's text is as bright as that of "Reset to Defaults" while it can be
    // pressed, and dimmed when there is nothing to undo.
    const auto undoButton = juce::Rectangle<int> (670, 119, 220, 30);
    const auto brightestIn = [] (const juce::Image& shot, juce::Rectangle<int> area)
    {
        float brightest = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = std::max (brightest, shot.getPixelAt (x, y).getBrightness());

        return brightest;
    };
    const auto undoEnabled = [&] (bool enabled)
    {
        return waitForShot ([&] (const juce::Image& shot)
                            { return (brightestIn (shot, undoButton) > brightestIn (shot, resetButtonArea) - 0.15f) == enabled; },
                            60000);
    };

    EXPECT_TRUE (undoEnabled (true));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-after-exclude.png").existsAsFile());

    pressKey ("ctrl+z");
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return excludeList.loadFileAsString() == listBefore; }, 120000))
        << excludeList.loadFileAsString();
    EXPECT_EQ (cacheFile.loadFileAsString(), cacheBefore);
    EXPECT_TRUE (undoEnabled (false));
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-after-undo.png").existsAsFile());
    closeWindow();
}
