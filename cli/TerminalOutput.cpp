/*
 * Writes stamped log lines to standard output and a redrawable progress line to standard error.
 * One mutex guards the progress text and its visibility, and keeps other threads' output from
 * landing between erasing and redrawing; writeOutput and drawProgress take no lock themselves and
 * rely on the caller's.
 */
#include "cli/TerminalOutput.h"

#include "cli/Console.h"
#include "state/ControlCharacters.h"
#include "ui/LogLineFormat.h"

// outputSharesTerminal reads progressEnabled, so progressEnabled must stay declared before it in
// the class.
TerminalOutput::TerminalOutput()
    : progressEnabled (Console::isInteractiveTerminal (Console::Stream::error)),
      outputIsTerminal (Console::isTerminal (Console::Stream::output)),
      outputSharesTerminal (progressEnabled && Console::isInteractiveTerminal (Console::Stream::output))
{
}

void TerminalOutput::printLogLine (const juce::String& message)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // Stamped under the lock, so that the stamps of lines from two threads never go backwards.
    const auto line = formatLogLine (juce::Time::getCurrentTime(),
                                     outputIsTerminal ? escapeControlCharacters (message) : message) + "\n";

    // With the log in a file or a pipe the progress line can stay where it is.
    const bool takeDownProgress = progressVisible && outputSharesTerminal;

    if (takeDownProgress)
        Console::write (Console::Stream::error, clearLineSequence);

    writeOutput (line);

    if (takeDownProgress)
        drawProgress();
}

void TerminalOutput::writeOutput (const juce::String& text)
{
    if (outputLost.load())
        return;

    if (! Console::write (Console::Stream::output, text))
        outputLost.store (true);
}

void TerminalOutput::showProgress (const juce::String& text)
{
    if (! progressEnabled)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    progressText = text;
    progressVisible = true;
    drawProgress();
}

void TerminalOutput::drawProgress()
{
    // Erasing after the text removes what a longer earlier line left to its right.
    Console::write (Console::Stream::error, "\r" + progressText + "\x1b[K");
}

void TerminalOutput::clearProgress()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (! progressVisible)
        return;

    Console::write (Console::Stream::error, clearLineSequence);
    progressVisible = false;
    progressText.clear();
}

int TerminalOutput::getProgressWidth() const
{
    const auto columns = Console::getTerminalWidth (Console::Stream::error);
    // A width of 120 gives 119 and an unknown one 79; a single column still gives 1, not 0.
    return juce::jmax (1, (columns > 0 ? columns : 80) - 1);
}
