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

    /** How the scan goes. */
    struct Settings
    {
        bool rescanUnchangedFiles = false; ///< scan every file again, changed or not
        int parallelFiles = 1;             ///< how many files are scanned at once (at most, unless fixed)
        bool fixedParallelFiles = false;   ///< that many whatever they do, or only while they keep the processors busy
        int timeoutMs = 8000;              ///< a file's first time limit
        int retryTimeoutMs = 30000;        ///< the second limit of a new or changed file that timed out; 0 for none
        juce::StringArray formats;         ///< the formats to walk by name; empty for the default ones

        /** Search folders whose names are not UTF-8, escaped: the scan says it left them out. */
        juce::StringArray foldersNotUtf8;
    };

    /** Scans the folders and returns once the scan has completed or stopped. Call on the
        message thread, with the ScanLock held.

        Returns the exit code: ExitCodes::completed when the scan ran to its summary,
        ExitCodes::failed when the engine had to end it early or could not save its results
        (PluginScanner::hasSaveFailed), and the code of the request
        (InterruptSignals::getExitCode, or getLostOutputExitCode) when it was stopped. A
        second request to stop ends the process inside this call.
    */
    int run (const juce::StringArray& folders, const Settings& settings);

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
