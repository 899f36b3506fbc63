#include "app/PluginScannerApplication.h"

#include "app/SinglePluginScan.h"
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

const juce::String PluginScannerApplication::getApplicationName()    { return "QV Host Plugin Scanner"; }
const juce::String PluginScannerApplication::getApplicationVersion() { return "1.0.0"; }

bool PluginScannerApplication::isScanMode (const juce::StringArray& parameters)
{
    return parameters.contains (scanModeSwitch);
}

bool PluginScannerApplication::moreThanOneInstanceAllowed()
{
    return isScanMode (getCommandLineParameterArray());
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

    // Without a display JUCE cannot create a window, and would crash trying.
    if (! isDisplayAvailable())
    {
        std::cerr << "QV Host Plugin Scanner: no display available (is DISPLAY set?); cannot open the window." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void PluginScannerApplication::shutdown()
{
    mainWindow.reset();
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
