#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object. With "--scan-plugin" among the arguments the process is a
    scan child: it scans one file inside initialise() and quits before any message loop.
    Otherwise it is the single-instance window application.
*/
class PluginScannerApplication final : public juce::JUCEApplication
{
public:
    PluginScannerApplication() = default;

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
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};
