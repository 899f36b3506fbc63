#include "state/ExcludeList.h"

#include "state/FileReplacement.h"
#include "state/LineBreaks.h"

#include <optional>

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

    /** The file's whole text (empty when there is no file), or nothing when something is
        there that cannot be read: writing over it would lose what its owner wrote.
    */
    std::optional<juce::String> readWholeFile (const juce::File& file)
    {
        if (! file.exists())
            return juce::String();

        if (file.isDirectory())
            return std::nullopt;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return std::nullopt;

        return in.readEntireStreamAsString();
    }
}

bool isValidExcludePath (const juce::String& path)
{
    if (containsLineBreak (path))
        return false;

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

    for (const auto& line : readLines (file))
    {
        const auto trimmed = line.trim();

        if (! isEntryLine (trimmed))
            continue;

        // The line is the owner's to mend: it stays in the file, and only the list ignores it.
        if (isValidExcludePath (trimmed))
            append (trimmed);
        else
            logTo (log, "Ignored invalid line in exclude list: " + trimmed);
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

    // Built from the file rather than from memory: entries that another run added stay, an
    // entry whose own write failed earlier is not slipped in, and every line the owner wrote
    // (comments, blank lines, lines we cannot use) stays as it is.
    auto content = readWholeFile (file);

    if (content.has_value())
    {
        if (content->isNotEmpty() && ! content->endsWithChar ('\n') && ! content->endsWithChar ('\r'))
            *content << "\n";

        *content << path << "\n";
    }

    if (content.has_value() && replaceFileContent (file, *content))
        logTo (log, "Added to exclude list: " + path);
    else
        logTo (log, "ERROR: Failed to write to exclude list file");
}

ExcludeList::Removal ExcludeList::removeFromFile (const juce::File& file, const juce::String& path)
{
    const auto content = readWholeFile (file);

    if (! content.has_value())
        return Removal::failed;

    // Line by line with each line's own ending, so that what stays is byte for byte the same.
    juce::String kept;
    bool found = false;

    for (auto rest = content->getCharPointer(); ! rest.isEmpty();)
    {
        auto end = rest;

        while (! end.isEmpty() && *end != '\n' && *end != '\r')
            ++end;

        const juce::String line (rest, end);

        if (! end.isEmpty() && *end == '\r')
            ++end;

        if (! end.isEmpty() && *end == '\n')
            ++end;

        const auto trimmed = line.trim();

        if (isEntryLine (trimmed) && trimmed.equalsIgnoreCase (path))
            found = true;
        else
            kept += juce::String (rest, end);

        rest = end;
    }

    if (! found)
        return Removal::notListed;

    return replaceFileContent (file, kept) ? Removal::removed : Removal::failed;
}
