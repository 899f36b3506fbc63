// The real application under a private Xvfb whose screen each test chooses: the least size
// the window can be made, a place saved on a larger screen brought onto this one, and the
// keyboard (the focus shown on every control, Space and Return on buttons, Ctrl+F, the tab
// shown told from the other).

#include "FormatToggles.h"
#include "JuceFolderChooser.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/WindowSettings.h"
#include "ui/FocusRing.h"
#include "ui/MainComponent.h"
#include "ui/TabLook.h"

namespace
{
    const juce::String windowTitle{ "QV Host Plugin Scanner" };
    const juce::Colour backgroundColour{ 0xff222222 };

    // Where the controls sit in the 900 × 600 window (the window has no frame under a bare Xvfb).
    const juce::Rectangle<int> pathListArea{ 10, 40, 880, 74 };
    const juce::Rectangle<int> addButtonArea{ 10, 119, 100, 30 };
    const juce::Rectangle<int> logTabArea{ 10, 264, 52, 26 }, pluginsTabArea{ 63, 264, 52, 26 };
    const juce::Rectangle<int> filterArea{ 14, 294, 334, 26 };
    const juce::Rectangle<int> tableArea{ 14, 342, 872, 159 };

    /** A row of the Plug-ins table: under the tab bar, the filter's row, the header and the table's column headings. */
    juce::Rectangle<int> tableRowArea (int row)
    {
        return { 20, 370 + 20 * row, 400, 20 };
    }

    /** The smallest rectangle holding every pixel of the colour, or an empty one. */
    juce::Rectangle<int> boundsOfColour (const juce::Image& shot, juce::Colour colour)
    {
        juce::RectangleList<int> found;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                if (shot.getPixelAt (x, y) == colour)
                    found.add ({ x, y, 1, 1 });

        return found.getBounds();
    }

    bool hasColourIn (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour)
    {
        return ! boundsOfColour (shot.getClippedImage (area), colour).isEmpty();
    }

    /** The brightest pixel of an area: text, in the table's rows. */
    float brightestIn (const juce::Image& shot, juce::Rectangle<int> area)
    {
        float brightest = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = std::max (brightest, shot.getPixelAt (x, y).getBrightness());

        return brightest;
    }

    /** The number of the table's first rows that show text, in a shot. */
    int rowsWithText (const juce::Image& shot)
    {
        int rows = 0;

        while (rows < 6 && brightestIn (shot, tableRowArea (rows)) > 0.6f)
            ++rows;

        return rows;
    }

    juce::PluginDescription describePlugin (const juce::String& name, int uid, const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST";
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        return d;
    }
} // namespace

class WindowRoom : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins, appOutput;
    qvtest::ScopedEnvironmentVariable vstPath{ "VST_PATH", plugins.getFile().getFullPathName() };
    std::unique_ptr<qvtest::XvfbServer> xvfb;
    std::unique_ptr<qvtest::BackgroundProcess> app;
    std::unique_ptr<qvtest::X11Client> x11;
    unsigned long window = 0;

    void TearDown() override
    {
        x11.reset();
        app.reset();
        xvfb.reset();

        if (HasFailure())
            std::cout << "The app wrote:\n"
                      << appOutput.getFile().getChildFile ("app-output.txt").loadFileAsString() << std::endl;
    }

    static juce::File settingsFile() { return getDataFile (WindowSettings::fileName); }

    /** Starts an Xvfb with a screen of this size, unless one runs already. */
    void startDisplay (const juce::String& screenSize = "1280x900")
    {
        if (xvfb == nullptr)
            xvfb = std::make_unique<qvtest::XvfbServer> (-1, screenSize);

        ASSERT_TRUE (xvfb->isRunning());
    }

    /** Starts the app and waits until its window has painted its background. */
    void openWindow()
    {
        startDisplay();
        ASSERT_FALSE (HasFatalFailure());
        app = std::make_unique<qvtest::BackgroundProcess> (
            juce::StringArray{ qvtest::getScannerExecutable().getFullPathName() },
            appOutput.getFile().getChildFile ("app-output.txt"));
        x11 = std::make_unique<qvtest::X11Client>();
        ASSERT_TRUE (x11->isConnected());

        window = x11->waitForWindow (windowTitle, 60000);
        ASSERT_NE (window, 0ul);
        ASSERT_TRUE (waitForShot ([] (const juce::Image& shot) { return shot.getPixelAt (3, 3) == backgroundColour; },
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

    juce::String windowId() const { return juce::String ((juce::int64) window); }

    void click (juce::Point<int> position) { ASSERT_TRUE (x11->click (window, position)); }

    void pressKey (const juce::String& key) { xdotool ({ "key", "--window", windowId(), key }); }

    /** Caches three plug-ins, Alpha, Beta and Gamma, for the Plug-ins view to show, and has the
        window open on the Log view, as a user who left it there.
    */
    void cacheThreePlugins()
    {
        WindowSettings settings;
        settings.shownView = "Log";
        ASSERT_TRUE (settings.save (settingsFile()));

        juce::KnownPluginList cache;
        int uid = 0;

        for (auto* name : { "Alpha", "Beta", "Gamma" })
            cache.addType (describePlugin (name, ++uid,
                                           qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(),
                                                                juce::String (name) + ".so")
                                               .getFullPathName()));

        ASSERT_TRUE (savePluginCache (cache, getDataFile (DataFileNames::pluginCache)));
    }

    /** True once the focus ring is drawn exactly around the area, and nowhere else. */
    ::testing::AssertionResult waitForRingAround (juce::Rectangle<int> area)
    {
        juce::Rectangle<int> ring;

        if (waitForShot (
                [&] (const juce::Image& shot)
                {
                    ring = boundsOfColour (shot, juce::Colour (FocusRing::colour));
                    return ring == area;
                },
                60000))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the ring is around " << ring.toString() << ", not " << area.toString();
    }

    /** True once the tab in the area is drawn as the one shown, and the other as not. */
    bool waitForTabShown (juce::Rectangle<int> shown, juce::Rectangle<int> other)
    {
        const juce::Colour accent (TabLook::accentColour);
        return waitForShot ([&] (const juce::Image& shot)
                            { return hasColourIn (shot, shown, accent) && ! hasColourIn (shot, other, accent); },
                            60000);
    }
};

//==============================================================================
// A window with the system's title bar is resized by the window manager, which keeps it no
// smaller than the window asks: it asks for the least size at which every control is whole
// (checked control by control in MainComponentTest), when it opens, after it was moved and
// resized, and when it comes back with that place.
TEST_F (WindowRoom, TheWindowAsksTheWindowManagerForTheLeastSizeItsControlsNeed)
{
    const juce::Point<int> leastSize{ MainComponent::minimumWidth, MainComponent::minimumHeight };

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getMinimumSize (window) == leastSize; }, 60000))
        << "on opening: " << x11->getMinimumSize (window).toString();

    const juce::Rectangle<int> newBounds{ 40, 30, 1000, 700 };
    xdotool ({ "windowsize", windowId(), juce::String (newBounds.getWidth()), juce::String (newBounds.getHeight()) });
    xdotool ({ "windowmove", windowId(), juce::String (newBounds.getX()), juce::String (newBounds.getY()) });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return x11->getBounds (window) == newBounds; }, 60000));
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getMinimumSize (window) == leastSize; }, 60000))
        << "after a resize: " << x11->getMinimumSize (window).toString();
    closeWindow();
    ASSERT_FALSE (HasFatalFailure());

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (x11->getBounds (window), newBounds);
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getMinimumSize (window) == leastSize; }, 60000))
        << "restored: " << x11->getMinimumSize (window).toString();
    closeWindow();
}

//==============================================================================
// Window settings written on a larger screen (or by a hand), opened on a screen of 1024 × 640:
// what does not fit is brought onto it, as large as it fits, never smaller than the least size.
TEST_F (WindowRoom, ARestoredPlaceAndSizeAreFittedOnTheScreen)
{
    startDisplay ("1024x640");
    ASSERT_FALSE (HasFatalFailure());

    struct Case
    {
        const char* windowState;
        juce::Rectangle<int> expected;
        const char* what;
    };

    const std::vector<Case> cases{
        { "300 200 1600 1000", { 0, 0, 1024, 640 }, "larger than the screen: the whole screen" },
        { "600 300 900 600", { 124, 40, 900, 600 }, "running off the right and the bottom: moved in" },
        { "40 30 800 500", { 40, 30, 800, 500 }, "on the screen: as it was" },
        { "20 30 300 200", { 20, 30, MainComponent::minimumWidth, MainComponent::minimumHeight },
          "smaller than the least size: that size" },
    };

    for (auto& c : cases)
    {
        WindowSettings saved;
        saved.windowState = c.windowState;
        ASSERT_TRUE (saved.save (settingsFile()));

        openWindow();
        ASSERT_FALSE (HasFatalFailure()) << c.what;
        EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getBounds (window) == c.expected; }, 60000))
            << c.what << ": " << x11->getBounds (window).toString();

        // The window's bottom right corner is on the screen: the log's black, inside its outline.
        const auto bounds = x11->getBounds (window);
        EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot)
                                  { return shot.getPixelAt (bounds.getWidth() - 40, bounds.getHeight() - 30) == juce::Colours::black; },
                                  60000))
            << c.what;

        if (c.expected.getWidth() == 1024)
        {
            EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-fitted.png").existsAsFile());
        }

        closeWindow();
        ASSERT_FALSE (HasFatalFailure()) << c.what;
    }
}

//==============================================================================
// Tab goes round the controls and the ring goes with it, to every control, JUCE's list, tab
// buttons and text fields too; the tab shown is marked, and Space on the other tab shows it.
TEST_F (WindowRoom, TheFocusShowsOnEveryControlAndTheTabShownIsMarked)
{
    cacheThreePlugins();
    ASSERT_FALSE (HasFatalFailure());
    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitForTabShown (logTabArea, pluginsTabArea)) << "the Log tab at first";

    // A click in the folder list gives it the focus; Stop and Skip are disabled, out of the round.
    // The formats' toggles, at the top right, come last before the list again.
    click (pathListArea.getCentre());
    ASSERT_TRUE (waitForRingAround (pathListArea));

    struct Step
    {
        const char* control;
        juce::Rectangle<int> area;
    };

    const std::vector<Step> round{ { "Add Path...", addButtonArea },
                                   { "Remove Selected", { 120, 119, 130, 30 } },
                                   { "Reset to Defaults", { 260, 119, 130, 30 } },
                                   { "Scan Plugins", { 10, 159, 120, 30 } },
                                   { "the bar above the tabs", { 10, 254, 880, 10 } },
                                   { "the Log tab", logTabArea },
                                   { "the Plug-ins tab", pluginsTabArea },
                                   { "the log", { 10, 290, 880, 300 } },
                                   { "the VST toggle", qvtest::formatToggleArea ("VST") },
                                   { "the VST3 toggle", qvtest::formatToggleArea ("VST3") },
                                   { "the LV2 toggle", qvtest::formatToggleArea ("LV2") },
                                   { "the folder list, round again", pathListArea } };

    for (auto& step : round)
    {
        pressKey ("Tab");
        EXPECT_TRUE (waitForRingAround (step.area)) << step.control;
    }

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-focus.png").existsAsFile());

    // Back to the Plug-ins tab, where Space shows its view and takes the focus into it, to the
    // filter; the view's other controls have the ring too.
    // (Back past the three toggles and the log.)
    for (int step = 0; step < 5; ++step)
        pressKey ("shift+Tab");

    ASSERT_TRUE (waitForRingAround (pluginsTabArea));
    pressKey ("space");
    EXPECT_TRUE (waitForTabShown (pluginsTabArea, logTabArea)) << "Space shows the Plug-ins view";
    EXPECT_TRUE (waitForRingAround (filterArea));

    for (auto& step : { Step { "the table", tableArea }, Step { "the details", { 14, 505, 872, 81 } } })
    {
        pressKey ("Tab");
        EXPECT_TRUE (waitForRingAround (step.area)) << step.control;
    }

    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-plugins-tab-shown.png").existsAsFile());
    closeWindow();
}

//==============================================================================
// Space presses the focused button as Return does: "Add Path..." opens the folder chooser
// either way (Escape closes it again).
TEST_F (WindowRoom, SpaceAndReturnPressTheFocusedButton)
{
    const qvtest::ScopedJuceFolderChooser jucesOwnChooser;
    openWindow();
    ASSERT_FALSE (HasFatalFailure());

    click (pathListArea.getCentre());
    pressKey ("Tab");
    ASSERT_TRUE (waitForRingAround (addButtonArea));

    for (auto* key : { "space", "Return" })
    {
        pressKey (key);
        const auto chooser = x11->waitForWindow ("Select Plugin Directory", 60000);
        ASSERT_NE (chooser, 0ul) << key << " did not press the button";

        // A chooser that has only just appeared may not take keys yet.
        EXPECT_TRUE (qvtest::pumpUntil (
            [&]
            {
                qvtest::runProcess ({ "/usr/bin/xdotool", "key", "--window", juce::String ((juce::int64) chooser), "Escape" });
                return qvtest::pumpUntil ([&] { return x11->findWindow ("Select Plugin Directory") == 0; }, 2000);
            },
            60000))
            << key;

        // The focus is back on the button. Without a window manager to give the window the
        // keys again once the chooser is gone, a click does, and Tab brings the focus back.
        ASSERT_TRUE (waitForRingAround (addButtonArea)) << key;
        click (pathListArea.getCentre());
        pressKey ("Tab");
        ASSERT_TRUE (waitForRingAround (addButtonArea)) << key;
    }

    closeWindow();
}

//==============================================================================
// Ctrl+F shows the Plug-ins view with the focus in its filter, from wherever the focus is,
// with the filter's text selected, so that what is typed next replaces it.
TEST_F (WindowRoom, CtrlFPutsTheFocusInTheFilter)
{
    cacheThreePlugins();
    ASSERT_FALSE (HasFatalFailure());
    openWindow();
    ASSERT_FALSE (HasFatalFailure());

    // From the window as it opens, on the Log tab, before any control has the focus.
    pressKey ("ctrl+f");
    ASSERT_TRUE (waitForRingAround (filterArea));
    EXPECT_TRUE (waitForTabShown (pluginsTabArea, logTabArea));
    ASSERT_TRUE (waitForShot ([] (const juce::Image& shot) { return rowsWithText (shot) == 3; }, 60000));

    xdotool ({ "type", "--window", windowId(), "gam" });
    EXPECT_TRUE (waitForShot ([] (const juce::Image& shot) { return rowsWithText (shot) == 1; }, 60000)) << "Gamma alone";

    // From the table: "a" replaces "gam", and every plug-in's name holds it.
    click (tableRowArea (0).getCentre());
    ASSERT_TRUE (waitForRingAround (tableArea));
    pressKey ("ctrl+f");
    ASSERT_TRUE (waitForRingAround (filterArea));
    xdotool ({ "type", "--window", windowId(), "a" });
    EXPECT_TRUE (waitForShot ([] (const juce::Image& shot) { return rowsWithText (shot) == 3; }, 60000))
        << "the filter's text was not replaced";
    EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-filter-keys.png").existsAsFile());

    // From the folder list.
    click (pathListArea.getCentre());
    ASSERT_TRUE (waitForRingAround (pathListArea));
    pressKey ("ctrl+f");
    EXPECT_TRUE (waitForRingAround (filterArea));
    closeWindow();
}
