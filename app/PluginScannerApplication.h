#pragma once

#include "app/RepaintFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InterruptSignals;

/** The application object. With "--scan-plugin" among the arguments the process is a
    scan child: it scans one file inside initialise() and quits before any message loop.
    Otherwise it is the window application, one per user and data folder: the window holds
    the data folder's ScanLock for its whole life, and a second window of the same user ends
    at once with exit code 0. SIGTERM, SIGHUP and Ctrl-C close the window as its close button
    does, so a running scan stops and the crash marker goes.
*/
class PluginScannerApplication final : public juce::JUCEApplication,
                                       private juce::Timer
{
public:
    PluginScannerApplication();
    ~PluginScannerApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    /** True when the parameters select the single-plugin scan mode. */
    static bool isScanMode (const juce::StringArray& parameters);

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        void closeButtonPressed() override;

    private:
        RepaintFallback repaintFallback { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    void timerCallback() override;

    std::unique_ptr<InterruptSignals> interruptSignals;
    std::unique_ptr<MainWindow> mainWindow;
};
