#pragma once

#include <juce_core/juce_core.h>

/** The text of the terminal's progress line during a scan: the format being scanned, the
    files done of the format's total and the file just scanned, e.g.
    "VST3 3/10 /usr/lib/vst3/Reverb.vst3".

    The engine reports, per scanned file, the fraction of the format's files it has worked
    through; the total is worked out from that fraction and the number of reports.
*/
class ProgressLine final
{
public:
    ProgressLine() = default;

    /** A new format's collection began: its counts start from nothing. */
    void startFormat (const juce::String& formatName);

    /** The engine reported a scanned file with the fraction (0 to 1) of the format done. */
    void fileDone (float fractionOfFormat, const juce::String& file);

    /** The line, at most maxLength characters: the file's path loses its beginning (shown as
        "...") first, then the rest is cut. Empty before the first format; "VST3 ..." while
        the format's first file is still being scanned.
    */
    juce::String getText (int maxLength) const;

    /** The number of files a format has, given the files done and the fraction done: their
        ratio, rounded, and never less than the files done. 0 when the fraction says nothing.
    */
    static int estimateTotal (int filesDone, float fractionOfFormat);

private:
    juce::String formatName, lastFile;
    int filesDone = 0;
    float fraction = 0.0f;
};
