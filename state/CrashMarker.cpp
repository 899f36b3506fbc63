#include "state/CrashMarker.h"

#include "state/Utf8.h"

#include "state/WithoutDuplicates.h"

StateFileBytesRead readLoadingMarkerLines (const juce::File& marker, juce::StringArray& lines)
{
    lines.clear();
    juce::MemoryBlock bytes;
    const auto read = readStateFileBytes (marker, bytes);

    if (read != StateFileBytesRead::read)
        return read;

    // A name with odd bytes cannot be one a scan would load (those are left out of it).
    const auto decoded = decodeText (bytes.getData(), bytes.getSize());
    const auto text = juce::String::fromUTF8 (decoded.data(), (int) decoded.size());

    // One pass over the text: a marker of many lines costs no more than its length.
    for (auto line = text.getCharPointer(); ! line.isEmpty();)
    {
        auto end = line;

        while (! end.isEmpty() && *end != '\n' && *end != '\r')
            ++end;

        const auto trimmed = juce::String (line, end).trim();

        if (trimmed.isNotEmpty())
            lines.add (trimmed);

        line = end;

        while (! line.isEmpty() && (*line == '\n' || *line == '\r'))
            ++line;
    }

    return read;
}

juce::StringArray readLoadingMarkerLines (const juce::File& marker)
{
    juce::StringArray lines;
    readLoadingMarkerLines (marker, lines);
    return lines;
}

juce::String readLoadingMarker (const juce::File& marker)
{
    // With one file loading at a time, the last line is the one that was loading when the
    // process died.
    const auto lines = readLoadingMarkerLines (marker);
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

bool writeLoadingMarker (const juce::File& marker, const juce::StringArray& filesBeingLoaded, DiskSync sync)
{
    const auto text = filesBeingLoaded.joinIntoString ("\r\n").toStdString();
    return replaceFileContent (marker, text.data(), text.size(), sync);
}

void clearLoadingMarker (const juce::File& marker)
{
    marker.deleteFile();
}

juce::StringArray checkForCrashedPlugin (const juce::File& marker, ExcludeList& excludeList,
                                         const juce::File& excludeListFile, const LogFunction& log,
                                         const std::function<bool (const juce::String&)>& excludeAtOnce)
{
    if (! marker.existsAsFile())
        return {};

    // A marker left by a scan of a large library can name tens of thousands of files.
    auto plugins = withoutDuplicates (readLoadingMarkerLines (marker));

    if (plugins.size() == 1)
    {
        logTo (log, "Detected crashed plugin from previous session: " + plugins[0]);

        if (excludeAtOnce (plugins[0]))
        {
            excludeList.add (plugins[0], excludeListFile, log);
            plugins.clear();
        }
    }
    else
    {
        for (auto& plugin : plugins)
            logTo (log, "Scanning alone first (loading when the previous session ended): " + plugin);
    }

    // Only now: a run that dies before this point finds the same marker again.
    marker.deleteFile();
    return plugins;
}

juce::String getMarkerDisplayName (const juce::String& markerText)
{
    if (markerText.isEmpty())
        return "...";

    // A missing separator gives -1, so the later of the two wins, and with neither the substring
    // starts at 0: C:\VST\Foo.dll gives Foo.dll.
    const auto lastSeparator = juce::jmax (markerText.lastIndexOfChar ('/'), markerText.lastIndexOfChar ('\\'));
    return markerText.substring (lastSeparator + 1);
}
