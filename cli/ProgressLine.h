#pragma once

#include <juce_core/juce_core.h>

/** The text of the terminal's progress line during a scan: the format being scanned, the
    files done of the format's total, how many are being scanned right now (when any are) and
    the file done last, e.g. "VST3 3/10 (4 in flight) /usr/lib/vst3/Reverb.vst3".
*/
class ProgressLine final
{
public:
    ProgressLine() = default;

    /** A new format's collection began: its counts start from nothing. */
    void startFormat (const juce::String& formatName);

    /** The engine's counts for the current format. */
    void setCounts (int filesDone, int filesOfFormat, int filesInFlight);

    /** The engine took a file's result over. */
    void fileDone (const juce::String& file);

    /** The line, at most maxLength characters: the file's path loses its beginning (shown as
        "...") first, then the rest is cut. Empty before the first format; "VST3 ..." while
        the format's files are still being collected.
    */
    juce::String getText (int maxLength) const;

private:
    juce::String formatName, lastFile;
    int done = 0, total = 0, inFlight = 0;
};
