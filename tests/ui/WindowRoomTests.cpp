// The real application under a private Xvfb whose screen each test chooses: the least size
// the window can be made, a place saved on a larger screen brought onto this one, and the
// keyboard (the focus shown on every control, Space and Return on buttons, Ctrl+F, the tab
// shown told from the other).

#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/WindowSettings.h"
#include "ui/MainComponent.h"

namespace
{
    const juce::String windowTitle{ "QV Host Plugin Scanner" };
    const juce::Colour backgroundColour{ 0xff222222 };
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

        window = x11->waitForWindow (windowTitle, 20000);
        ASSERT_NE (window, 0ul);
        ASSERT_TRUE (waitForShot ([] (const juce::Image& shot) { return shot.getPixelAt (3, 3) == backgroundColour; },
                                  30000));
    }

    void closeWindow()
    {
        x11->requestClose (window);
        int exitCode = -1;
        ASSERT_TRUE (app->waitForExit (10000, exitCode));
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
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getMinimumSize (window) == leastSize; }, 5000))
        << "on opening: " << x11->getMinimumSize (window).toString();

    const juce::Rectangle<int> newBounds{ 40, 30, 1000, 700 };
    xdotool ({ "windowsize", windowId(), juce::String (newBounds.getWidth()), juce::String (newBounds.getHeight()) });
    xdotool ({ "windowmove", windowId(), juce::String (newBounds.getX()), juce::String (newBounds.getY()) });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return x11->getBounds (window) == newBounds; }, 20000));
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getMinimumSize (window) == leastSize; }, 5000))
        << "after a resize: " << x11->getMinimumSize (window).toString();
    closeWindow();
    ASSERT_FALSE (HasFatalFailure());

    openWindow();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (x11->getBounds (window), newBounds);
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getMinimumSize (window) == leastSize; }, 5000))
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
        EXPECT_TRUE (qvtest::pumpUntil ([&] { return x11->getBounds (window) == c.expected; }, 5000))
            << c.what << ": " << x11->getBounds (window).toString();

        // The window's bottom right corner is on the screen: the log's black, inside its outline.
        const auto bounds = x11->getBounds (window);
        EXPECT_TRUE (waitForShot ([&] (const juce::Image& shot)
                                  { return shot.getPixelAt (bounds.getWidth() - 40, bounds.getHeight() - 30) == juce::Colours::black; },
                                  5000))
            << c.what;

        if (c.expected.getWidth() == 1024)
        {
            EXPECT_TRUE (qvtest::saveArtefact (x11->capture (window), "ui-window-fitted.png").existsAsFile());
        }

        closeWindow();
        ASSERT_FALSE (HasFatalFailure()) << c.what;
    }
}
