#include "state/ExcludeList.h"

#include "state/FileReplacement.h"

namespace
{
#if JUCE_WINDOWS
    constexpr bool acceptsPosixPaths = false;
#else
    constexpr bool acceptsPosixPaths = true;
#endif

    constexpr const char* protectedPluginBaseNames[] = {
        "QVH Single Inst", "QVH Single FX", "QV Utility Server", "QV Utility Client", "QVH Multi FX",
        "QVH Multi Inst",  "QV MIDI",       "KR-QVH",            "KR-QVHInst",        "KR-QVHMidi",
        "Ableton QVH",
    };

    constexpr const char* protectedAudioUnitCodes[] = { "Qvph", "Qvsh", "Qvkr", "Qvut", "Qvmd", "Abqv" };

    // Worked out on the text: a juce::File would assert on identifiers and relative paths.
    juce::String getFileNamePart (juce::String fileOrIdentifier)
    {
        while (fileOrIdentifier.endsWithChar ('/') || fileOrIdentifier.endsWithChar ('\\'))
            fileOrIdentifier = fileOrIdentifier.dropLastCharacters (1);

        const auto lastSeparator = juce::jmax (fileOrIdentifier.lastIndexOfChar ('/'),
                                               fileOrIdentifier.lastIndexOfChar ('\\'));
        return fileOrIdentifier.substring (lastSeparator + 1);
    }

    const juce::StringArray& getProtectedPluginFileNames()
    {
        static const juce::StringArray fileNames = []
        {
            juce::StringArray names;

            for (const auto* baseName : protectedPluginBaseNames)
                for (const auto* extension : { ".vst3", ".component" })
                    names.add (juce::String (baseName) + extension);

            return names;
        }();

        return fileNames;
    }

    bool isProtectedFileName (const juce::String& fileName)
    {
        if (getProtectedPluginFileNames().contains (fileName, true))
            return true;

        return fileName.startsWith ("Q-") && fileName.endsWithIgnoreCase (".component");
    }

    bool isProtectedAudioUnitIdentifier (const juce::String& identifier)
    {
        if (! identifier.startsWith ("AudioUnit:") || ! identifier.containsChar (','))
            return false;

        const auto code = identifier.fromLastOccurrenceOf (",", false, false);

        for (const auto* protectedCode : protectedAudioUnitCodes)
            if (code == protectedCode)
                return true;

        return false;
    }

    juce::StringArray readLines (const juce::File& file)
    {
        return juce::StringArray::fromLines (file.loadFileAsString());
    }

    bool isEntryLine (const juce::String& trimmedLine)
    {
        return trimmedLine.isNotEmpty() && ! trimmedLine.startsWithChar ('#');
    }

    // The file is LF-only: a carriage return inside an entry would read back as a line break.
    void writeEntry (juce::OutputStream& out, const juce::String& entry)
    {
        out << entry.removeCharacters ("\r") << '\n';
    }

    bool writeExcludeFile (const juce::File& file, const juce::MemoryOutputStream& content)
    {
        return replaceFileContent (file, content.getData(), content.getDataSize());
    }
}

bool isValidExcludePath (const juce::String& path)
{
    const auto length = path.length();

    if (length >= 3 && path[1] == ':' && path[2] == '\\')
        return true;

    if (length >= 3 && path.startsWith ("\\\\"))
        return true;

    return acceptsPosixPaths && length >= 2 && path.startsWithChar ('/');
}

bool isProtectedPlugin (const juce::String& fileOrIdentifier)
{
    return isProtectedFileName (getFileNamePart (fileOrIdentifier))
        || isProtectedAudioUnitIdentifier (fileOrIdentifier);
}

void ExcludeList::append (const juce::String& entry)
{
    entries.add (entry);
    foldedEntries.insert (entry.toUpperCase());
}

void ExcludeList::load (const juce::File& file, const LogFunction& log)
{
    entries.clear();
    foldedEntries.clear();

    if (! file.existsAsFile())
        return;

    bool foundInvalidLine = false;

    for (const auto& line : readLines (file))
    {
        const auto trimmed = line.trim();

        if (! isEntryLine (trimmed))
            continue;

        if (isValidExcludePath (trimmed))
            append (trimmed);
        else
            foundInvalidLine = true;
    }

    if (foundInvalidLine)
    {
        juce::MemoryOutputStream content;

        for (const auto& entry : entries)
            writeEntry (content, entry);

        // The list in memory is clean either way; a failed rewrite is cleaned again next load.
        writeExcludeFile (file, content);
        logTo (log, "Cleaned invalid entries from exclude list");
    }

    if (! entries.isEmpty())
        logTo (log, "Loaded " + juce::String (entries.size()) + " excluded plugins");
}

bool ExcludeList::isExcluded (const juce::String& fileOrIdentifier) const
{
    return foldedEntries.count (fileOrIdentifier.toUpperCase()) > 0 || isProtectedPlugin (fileOrIdentifier);
}

void ExcludeList::add (const juce::String& path, const juce::File& file, const LogFunction& log)
{
    if (isExcluded (path) || ! isValidExcludePath (path))
        return;

    append (path);
    file.getParentDirectory().createDirectory();

    // Built from the file rather than from memory: entries that another run added stay, and an
    // entry whose own write failed earlier is not slipped in.
    juce::MemoryOutputStream content;

    if (file.existsAsFile())
        for (const auto& line : readLines (file))
            if (const auto trimmed = line.trim(); isEntryLine (trimmed) && isValidExcludePath (trimmed))
                writeEntry (content, trimmed);

    writeEntry (content, path);

    if (writeExcludeFile (file, content))
        logTo (log, "Added to exclude list: " + path);
    else
        logTo (log, "ERROR: Failed to write to exclude list file");
}
