#include "cli/ProgressLine.h"

#include <cmath>

void ProgressLine::startFormat (const juce::String& name)
{
    formatName = name;
    lastFile.clear();
    filesDone = 0;
    fraction = 0.0f;
}

void ProgressLine::fileDone (float fractionOfFormat, const juce::String& file)
{
    ++filesDone;
    fraction = fractionOfFormat;
    lastFile = file;
}

int ProgressLine::estimateTotal (int done, float fractionOfFormat)
{
    if (done <= 0 || ! (fractionOfFormat > 0.0f))
        return 0;

    return juce::jmax (done, (int) std::lround ((double) done / (double) fractionOfFormat));
}

juce::String ProgressLine::getText (int maxLength) const
{
    if (formatName.isEmpty() || maxLength <= 0)
        return {};

    if (filesDone == 0)
        return (formatName + " ...").substring (0, maxLength);

    const auto total = estimateTotal (filesDone, fraction);
    const auto counts = formatName + " " + juce::String (filesDone) + "/"
                      + (total > 0 ? juce::String (total) : juce::String ("?"));
    const auto room = maxLength - counts.length() - 1;
    const juce::String ellipsis ("...");

    if (room >= lastFile.length())
        return counts + " " + lastFile;

    // The end of a path names the file, so that is the part worth keeping.
    if (room > ellipsis.length())
        return counts + " " + ellipsis + lastFile.getLastCharacters (room - ellipsis.length());

    return counts.substring (0, maxLength);
}
