#include "cli/CommandLineScan.h"

#include "cli/CommandLineOptions.h"
#include "cli/ExitCodes.h"
#include "platform/InterruptSignals.h"
#include "state/ControlCharacters.h"
#include "state/DataFolder.h"

namespace
{
    constexpr int stopPollIntervalMs = 20;

    /** The format named by the engine's "Scanning for <format> plugins..." line, or empty. */
    juce::String formatStartedBy (const juce::String& message)
    {
        const juce::String start ("Scanning for "), end (" plugins...");

        if (! message.startsWith (start) || ! message.endsWith (end))
            return {};

        return message.substring (start.length(), message.length() - end.length());
    }
}

CommandLineScan::CommandLineScan (TerminalOutput& o)
    : output (o)
{
}

CommandLineScan::~CommandLineScan()
{
    stopTimer();
}

int CommandLineScan::run (const juce::StringArray& folders, const Settings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::String forcedExitMessage = juce::String (output.drawsProgress() ? TerminalOutput::clearLineSequence : "")
                                         + CommandLineOptions::programName
                                         + ": interrupted again, stopped at once\n";

    // The crash marker names the file being loaded; a forced exit is the user's doing, not
    // the file's, and must not get it excluded from the next scan.
    InterruptSignals signals (getDataFile (DataFileNames::loadingMarker), forcedExitMessage);
    interrupts = &signals;

    engine = std::make_unique<PluginScanner>();
    engine->rescanUnchangedFiles = settings.rescanUnchangedFiles;
    engine->maxParallelFiles = settings.parallelFiles;
    engine->fixedParallelFiles = settings.fixedParallelFiles;
    engine->firstTimeoutMs = settings.timeoutMs;
    engine->retryTimeoutMs = settings.retryTimeoutMs;
    engine->formatNames = settings.formats;
    engine->searchFoldersNotUtf8 = settings.foldersNotUtf8;
    engine->onLog = [this] (const juce::String& message) { handleLog (message); };
    engine->onProgress = [this] (float, const juce::String& file) { handleProgress (file); };
    engine->onComplete = [this] (int, int) { handleComplete(); };

    // A request that arrives while a plug-in loads on this thread is seen as soon as the load
    // returns, before the engine takes anything over or starts another file.
    engine->isStopRequested = [this, &signals]
    {
        if (signals.wasInterrupted() && stopExitCode == 0)
            stopExitCode = signals.getExitCode();

        return stopExitCode != 0;
    };

    if (signals.wasInterrupted())
    {
        stopExitCode = signals.getExitCode();
    }
    else
    {
        engine->startScan (folders);
        startTimer (stopPollIntervalMs);

        if (! finished)
            juce::MessageManager::getInstance()->runDispatchLoop();

        stopTimer();
    }

    output.clearProgress();
    const bool saveFailed = engine->hasSaveFailed();
    const bool refused = engine->getRefusal().isNotEmpty();

    // A request that came during the last file, when nothing was left to stop, still decides
    // how the program ends: the user asked for it to stop.
    if (signals.wasInterrupted() && stopExitCode == 0)
        stopExitCode = signals.getExitCode();

    // A stopped scan's worker may still be inside a plug-in's child process: the engine
    // waits for it a little, and the child dies with this process after that.
    engine.reset();
    interrupts = nullptr;

    if (stopExitCode != 0)
        return stopExitCode;

    // A scan the engine had to cut short itself (it could not start a worker) ends with a
    // stop report of its own instead of the summary; one whose results were not saved did
    // not do its work either.
    return lastEngineLine.startsWith ("Scan ended early") || saveFailed || refused ? ExitCodes::failed
                                                                                   : ExitCodes::completed;
}

void CommandLineScan::timerCallback()
{
    if (finished || stopExitCode != 0 || interrupts == nullptr)
        return;

    redrawProgress();

    if (interrupts->wasInterrupted())
        requestStop (interrupts->getExitCode());
    else if (output.hasLostOutput())
        requestStop (InterruptSignals::getLostOutputExitCode());
}

void CommandLineScan::requestStop (int exitCode)
{
    stopExitCode = exitCode;
    engine->stopScan();
}

void CommandLineScan::handleLog (const juce::String& message)
{
    output.printLogLine (message);
    lastEngineLine = message;

    const auto format = formatStartedBy (message);

    if (format.isNotEmpty())
    {
        progress.startFormat (format);
        redrawProgress();
    }
}

void CommandLineScan::handleProgress (const juce::String& file)
{
    progress.fileDone (escapeControlCharacters (file));
    redrawProgress();
}

void CommandLineScan::redrawProgress()
{
    if (! output.drawsProgress() || engine == nullptr)
        return;

    progress.setCounts (engine->getNumFilesDone(), engine->getNumFilesOfFormat(), engine->getNumFilesInFlight());
    const auto text = progress.getText (output.getProgressWidth());

    // Files start between the reports too; the line is drawn again only when it changed.
    if (text != drawnProgress)
        output.showProgress (text);

    drawnProgress = text;
}

void CommandLineScan::handleComplete()
{
    finished = true;
    stopTimer();
    juce::MessageManager::getInstance()->stopDispatchLoop();
}
