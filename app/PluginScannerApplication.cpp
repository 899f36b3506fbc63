#include "app/PluginScannerApplication.h"

#include "app/SinglePluginScan.h"
#include "app/WindowLibraries.h"
#include "platform/InterruptSignals.h"
#include "state/DataFolder.h"
#include "state/ScanLock.h"
#include "ui/MainComponent.h"
#include "QvResources.h"

#include <iostream>

namespace
{
    const juce::String scanModeSwitch { "--scan-plugin" };

    bool isDisplayAvailable()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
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
    // would keep every other user's from opening. The data folder's lock, taken in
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

    auto scanLock = std::make_unique<ScanLock>();

    if (scanLock->tryToAcquire() == ScanLock::Result::heldByAnother)
    {
        quit();
        return;
    }

    interruptSignals = std::make_unique<InterruptSignals> (getDataFile (DataFileNames::loadingMarker),
                                                           "qv-host-plugin-scanner: interrupted again, stopped at once\n");
    startTimer (100);

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    // A lock that could not be taken at all is tried again, and explained, when a scan starts.
    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        content->adoptScanLock (std::move (scanLock));
}

void PluginScannerApplication::shutdown()
{
    stopTimer();
    mainWindow.reset();
    interruptSignals.reset();
}

void PluginScannerApplication::timerCallback()
{
    if (interruptSignals != nullptr && interruptSignals->wasInterrupted())
    {
        stopTimer();
        systemRequestedQuit();
    }
}

//==============================================================================
PluginScannerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    const auto icon = juce::ImageFileFormat::loadFrom (QvResources::icon_png, (size_t) QvResources::icon_pngSize);

    if (icon.isValid())
    {
        setIcon (icon);

        if (auto* peer = getPeer())
            peer->setIcon (icon);
    }
}

void PluginScannerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
