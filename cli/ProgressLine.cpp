/*
 * Keeps the current format's counts and last file, and builds the progress text from them on
 * demand. It has no lock, so calls from several threads need one outside.
 */
#include "cli/ProgressLine.h"

void ProgressLine::startFormat (const juce::String& name)
{
    formatName = name;
    lastFile.clear();
    done = total = inFlight = 0;
}

void ProgressLine::setCounts (int filesDone, int filesOfFormat, int filesInFlight)
{
    done = filesDone;
    total = filesOfFormat;
    inFlight = filesInFlight;
}

void ProgressLine::fileDone (const juce::String& file)
{
    lastFile = file;
}

juce::String ProgressLine::getText (int maxLength) const
{
    if (formatName.isEmpty() || maxLength <= 0)
        return {};

    if (total == 0)
        return (formatName + " ...").substring (0, maxLength);

    auto counts = formatName + " " + juce::String (done) + "/" + juce::String (total);

    if (inFlight > 0)
        counts << " (" << inFlight << " in flight)";

    if (lastFile.isEmpty())
        return counts.substring (0, maxLength);

    // The 1 is the blank before the path. With "VST3 3/10" (9 characters) and maxLength 30, room
    // is 20: a longer path shows "..." and its last 17 characters.
    const auto room = maxLength - counts.length() - 1;
    const juce::String ellipsis ("...");

    if (room >= lastFile.length())
        return counts + " " + lastFile;

    // The end of a path names the file, so that is the part worth keeping.
    if (room > ellipsis.length())
        return counts + " " + ellipsis + lastFile.getLastCharacters (room - ellipsis.length());

    return counts.substring (0, maxLength);
}
