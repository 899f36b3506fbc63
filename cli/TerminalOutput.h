#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/** Where a command-line scan shows itself: every log line goes to standard output, stamped
    as the window stamps it, the moment it is printed; on an interactive terminal a one-line
    progress display on standard error is redrawn in place. When standard error is no such
    terminal, not a byte of progress is written.

    Every function may be called from any thread.
*/
class TerminalOutput final
{
public:
    /** Looks once at what standard output and standard error are. */
    TerminalOutput();

    /** Writes "[H:MM:SS] " + message + "\n" to standard output in one piece; on a terminal
        the message's control characters are shown escaped (see escapeControlCharacters). A progress line
        on the same terminal is taken down first and drawn again after, so the two never mix.
        Once standard output has failed (its reader went away) nothing more is written to it.
    */
    void printLogLine (const juce::String& message);

    /** Draws the text as the progress line, replacing the one shown. The text should fit
        getProgressWidth(). Does nothing unless drawsProgress().
    */
    void showProgress (const juce::String& text);

    /** Erases the progress line and leaves the cursor at the start of the empty line. */
    void clearProgress();

    /** True when standard error is an interactive terminal, so progress is drawn there. */
    bool drawsProgress() const noexcept { return progressEnabled; }

    /** The most characters a progress line may have without wrapping: the terminal's width
        less one (80 columns when the terminal does not say).
    */
    int getProgressWidth() const;

    /** True once a write to standard output has failed. */
    bool hasLostOutput() const noexcept { return outputLost.load(); }

    /** The bytes that take a progress line down: back to the start of the line, erase it. */
    static constexpr const char* clearLineSequence = "\r\x1b[K";

private:
    void writeOutput (const juce::String& text);
    void drawProgress();

    std::mutex mutex;
    const bool progressEnabled;
    const bool outputIsTerminal;
    const bool outputSharesTerminal;
    juce::String progressText;
    bool progressVisible = false;
    std::atomic<bool> outputLost { false };

    JUCE_DECLARE_NON_COPYABLE (TerminalOutput)
};
