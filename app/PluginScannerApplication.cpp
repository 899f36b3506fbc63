#include "app/PluginScannerApplication.h"

#include "app/DisplayName.h"
#include "app/LeastWindowSize.h"
#include "app/SinglePluginScan.h"
#include "app/WindowLibraries.h"
#include "platform/InterruptSignals.h"
#include "state/DataFolder.h"
#include "state/ScanLock.h"
#include "state/WindowSettings.h"
#include "ui/MainComponent.h"
#include "QvResources.h"

#include <iostream>

namespace
{
    bool isDisplayAvailable()
    {
        return isDisplayNamed() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}

PluginScannerApplication::PluginScannerApplication() = default;
PluginScannerApplication::~PluginScannerApplication() = default;

const juce::String PluginScannerApplication::getApplicationName()    { return "QV Host Plugin Scanner"; }
const juce::String PluginScannerApplication::getApplicationVersion() { return "1.0.0"; }

bool PluginScannerApplication::isScanMode (const juce::StringArray& parameters)
{
    return parameters.contains (scanModeSwitch);
}

bool PluginScannerApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own single-instance lock is one file for the whole machine, so one user's window
    // would keep every other user's from opening. A lock in the data folder, taken in
    // initialise(), keeps to one window per user instead.
    return true;
}

void PluginScannerApplication::initialise (const juce::String&)
{
    const auto parameters = getCommandLineParameterArray();

    if (isScanMode (parameters))
    {
        setApplicationReturnValue (runSinglePluginScan (parameters));
        quit();
        return;
    }

    // JUCE takes a missing libX11 for a missing display, and goes on without the others
    // until it calls into one of them; the user needs the package to install instead.
    if (const auto unloadable = findUnloadableWindowLibraries(); ! unloadable.empty())
    {
        for (const auto& library : unloadable)
            std::cerr << "QV Host Plugin Scanner: Cannot load " << library.fileName
                      << ", install " << library.debianPackage << std::endl;

        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Without a display JUCE cannot create a window, and would crash trying.
    if (! isDisplayAvailable())
    {
        std::cerr << "QV Host Plugin Scanner: no display available (is DISPLAY set?); cannot open the window." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    windowLock = std::make_unique<ScanLock> (getDataFolder(), ScanLock::windowLockFileName);

    if (windowLock->tryToAcquire() == ScanLock::Result::heldByAnother)
    {
        // The open window looks for this file and comes to the front; there is nothing more
        // to do here, whether or not the request could be left.
        getDataFile (bringToFrontRequestName).replaceWithText ({});
        quit();
        return;
    }

    // Without a data folder (or one that cannot be locked) the window still opens, and its
    // status line says what is wrong.
    interruptSignals = std::make_unique<InterruptSignals> (getDataFile (DataFileNames::loadingMarker),
                                                           "qv-host-plugin-scanner: interrupted again, stopped at once\n");
    startTimer (100);

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void PluginScannerApplication::shutdown()
{
    stopTimer();
    mainWindow.reset();
    interruptSignals.reset();
    windowLock.reset();
}

void PluginScannerApplication::timerCallback()
{
    if (interruptSignals != nullptr && interruptSignals->wasInterrupted())
    {
        stopTimer();
        systemRequestedQuit();
        return;
    }

    answerBringToFrontRequest();
}

void PluginScannerApplication::answerBringToFrontRequest()
{
    if (mainWindow == nullptr || windowLock == nullptr || ! windowLock->isHeld())
        return;

    const auto request = getDataFile (bringToFrontRequestName);

    if (! request.existsAsFile())
        return;

    request.deleteFile();

    // Window managers may keep the focus where the user is; raising is what can be asked for.
    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);

    mainWindow->toFront (true);
}

//==============================================================================
PluginScannerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    auto* content = new MainComponent (getDataFile (WindowSettings::fileName));
    setContentOwned (content, true);
    setResizable (true, true);

    setLeastWindowSize (*this, MainComponent::minimumWidth, MainComponent::minimumHeight);

    // JUCE refuses a state it cannot read, and brings one that lies off every screen (a
    // monitor since unplugged) back onto one.
    if (! restoreWindowStateFromString (content->getRememberedWindowState()))
        centreWithSize (getWidth(), getHeight());
    else
        fitOnItsDisplay();

    setVisible (true);

    const auto icon = juce::ImageFileFormat::loadFrom (QvResources::icon_png, (size_t) QvResources::icon_pngSize);

    if (icon.isValid())
    {
        setIcon (icon);

        if (auto* peer = getPeer())
            peer->setIcon (icon);
    }
}

PluginScannerApplication::MainWindow::~MainWindow()
{
    if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()))
    {
        content->rememberWindowState (getWindowStateAsString());
        content->saveSettings();
    }
}

void PluginScannerApplication::MainWindow::resized()
{
    DocumentWindow::resized();
    renewLeastWindowSize (*this);
}

void PluginScannerApplication::MainWindow::moved()
{
    DocumentWindow::moved();
    renewLeastWindowSize (*this);
}

bool PluginScannerApplication::MainWindow::keyPressed (const juce::KeyPress& key)
{
    // The keys a control leaves reach the content on their way up; these would pass it by.
    auto* focused = getCurrentlyFocusedComponent();
    auto* content = getContentComponent();

    if (content != nullptr && (focused == nullptr || focused == this))
        return content->keyPressed (key);

    return DocumentWindow::keyPressed (key);
}

void PluginScannerApplication::MainWindow::paintOverChildren (juce::Graphics& g)
{
    DocumentWindow::paintOverChildren (g);

    // On X11 JUCE sets the window's bounds once more as it first paints, without a move or
    // resize to say so (see setLeastWindowSize).
    if (! paintedOnce)
    {
        paintedOnce = true;
        renewLeastWindowSize (*this);
    }
}

void PluginScannerApplication::MainWindow::fitOnItsDisplay()
{
    if (isFullScreen())
        return;

    // A place saved on a larger screen (or with a monitor since unplugged) keeps no control
    // beyond the screen's edge: JUCE only brings back a window that lies off every screen.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getBounds());

    if (display == nullptr)
        return;

    auto area = display->userArea;

    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            area = frame->subtractedFrom (area);

    // The least size wins over a display smaller still; the window then starts at its corner.
    const auto width = juce::jmax (MainComponent::minimumWidth, juce::jmin (getWidth(), area.getWidth()));
    const auto height = juce::jmax (MainComponent::minimumHeight, juce::jmin (getHeight(), area.getHeight()));
    setBounds (getBounds().withSize (width, height).constrainedWithin (area).withSize (width, height));
}

void PluginScannerApplication::MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()); content != nullptr && isActiveWindow())
        content->refreshPathList();
}

void PluginScannerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
