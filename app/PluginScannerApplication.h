#pragma once

#include "app/RepaintFallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InterruptSignals;
class ScanLock;

/** The application object. With "--scan-plugin" among the arguments the process is a
    scan child: it scans one file inside initialise() and quits before any message loop.
    Otherwise it is the window application, one per user and data folder: the window holds a
    lock of its own for its whole life (the data folder's lock only while it scans), and a
    second window of the same user asks the open one to come to the front and ends at once
    with exit code 0. SIGTERM, SIGHUP and Ctrl-C close the window as its close button does,
    so a running scan stops and the crash marker goes.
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

    /** "--scan-plugin": the argument that makes the process a scan child. */
    static constexpr const char* scanModeSwitch = "--scan-plugin";

    /** The window: 900 × 600 in the middle of the screen the first time, then where and as
        large as it was when it last closed (kept in the data folder's window settings, with
        the folder list and its height; nothing is kept without a data folder), as far as that
        fits on the display it comes back on. It is never smaller than the content's least size
        (MainComponent::minimumWidth and minimumHeight).
    */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);

        /** Hands the window's place and size to the settings and writes them. */
        ~MainWindow() override;

        void closeButtonPressed() override;

        /** Coming to the front again, the window shows the folder list as it is now: a disk
            mounted meanwhile has its folder back.
        */
        void activeWindowStatusChanged() override;

        void resized() override;
        void moved() override;

        /** A key pressed while no control has the focus (as when the window opens) is the
            content's to take, as it takes the keys its controls leave.
        */
        bool keyPressed (const juce::KeyPress& key) override;
        void paintOverChildren (juce::Graphics& g) override;

    private:
        void fitOnItsDisplay();

        bool paintedOnce = false;
        RepaintFallback repaintFallback { *this };
        juce::TooltipWindow tooltips { this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    /** "PluginScanner-Window.request": left in the data folder by a second start, for the open
        window to come to the front and delete.
    */
    static constexpr const char* bringToFrontRequestName = "PluginScanner-Window.request";

private:
    void timerCallback() override;
    void answerBringToFrontRequest();

    std::unique_ptr<ScanLock> windowLock;
    std::unique_ptr<InterruptSignals> interruptSignals;
    std::unique_ptr<MainWindow> mainWindow;
};
