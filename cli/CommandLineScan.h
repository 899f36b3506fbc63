#pragma once

#include "cli/ProgressLine.h"
#include "cli/TerminalOutput.h"
#include "scanning/PluginScanner.h"

class InterruptSignals;

/** One scan from the command line: the scan engine driven on this thread's message loop,
    its log printed line by line, its progress drawn on the terminal, and Ctrl-C (or
    SIGTERM, SIGHUP, a closed standard output) turned into the engine's stop.
*/
class CommandLineScan final : private juce::Timer
{
public:
    explicit CommandLineScan (TerminalOutput& output);
    ~CommandLineScan() override;

    /** Scans the folders (every file again, with rescanUnchangedFiles; up to parallelFiles
        at once) and returns once the scan has completed or stopped. Call on the message
        thread, with the ScanLock held.

        Returns the exit code: ExitCodes::completed when the scan ran to its summary,
        ExitCodes::failed when the engine had to end it early or could not save its results
        (PluginScanner::hasSaveFailed), and the code of the request
        (InterruptSignals::getExitCode, or getLostOutputExitCode) when it was stopped. A
        second request to stop ends the process inside this call.
    */
    int run (const juce::StringArray& folders, bool rescanUnchangedFiles = false, int parallelFiles = 1);

private:
    void timerCallback() override;
    void requestStop (int exitCode);
    void handleLog (const juce::String& message);
    void handleProgress (const juce::String& file);
    void handleComplete();
    void redrawProgress();

    TerminalOutput& output;
    ProgressLine progress;
    std::unique_ptr<PluginScanner> engine;
    InterruptSignals* interrupts = nullptr;
    juce::String lastEngineLine, drawnProgress;
    bool finished = false;
    int stopExitCode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandLineScan)
};
