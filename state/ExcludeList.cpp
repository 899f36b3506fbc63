#include "state/ExcludeList.h"

#include "state/FileReplacement.h"
#include "state/LineBreaks.h"
#include "state/PluginPath.h"
#include "state/Utf8.h"

#include <cstring>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    bool isEntryLine (const juce::String& trimmedLine)
    {
        return trimmedLine.isNotEmpty() && ! trimmedLine.startsWithChar ('#');
    }

    /** The file's bytes (none when there is no file), or nothing when something is there that
        cannot be read, a folder or a FIFO among them: writing over it would lose what its owner
        wrote. A UTF-16 file (with its byte-order mark) comes as UTF-8, the form every write
        takes.
    */
    std::optional<std::string> readWholeFile (const juce::File& file, StateFileBytesRead* outcome = nullptr)
    {
        juce::MemoryBlock block;
        auto read = readStateFileBytes (file, block);

        // A folder of the list's name is in the way of every write.
        if (read == StateFileBytesRead::missing && file.isDirectory())
            read = StateFileBytesRead::notARegularFile;

        if (outcome != nullptr)
            *outcome = read;

        if (read == StateFileBytesRead::missing)
            return std::string();

        if (read != StateFileBytesRead::read)
            return std::nullopt;

        const auto* data = static_cast<const unsigned char*> (block.getData());
        const auto size = block.getSize();

        if (size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
            return decodeText (data, size);

        return std::string (static_cast<const char*> (block.getData()), size);
    }

    /** One line as an editor wrote it, decoded on its own: UTF-8 where it is valid UTF-8,
        otherwise the Windows code page older editors save in. A stray byte in one line (a
        comment saved in Latin-1) then leaves every other line as it is.
    */
    juce::String decodeLine (const char* bytes, size_t numBytes)
    {
        if (numBytes == 0)
            return {};

        if (isValidUtf8 (bytes, numBytes) && std::memchr (bytes, 0, numBytes) == nullptr)
            return juce::String::fromUTF8 (bytes, (int)numBytes);

        // Built as bytes: a juce::String grown a character at a time copies itself each time.
        std::string utf8;
        utf8.reserve (numBytes * 3);

        for (size_t i = 0; i < numBytes; ++i)
        {
            const auto c = juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage ((juce::uint8)bytes[i]);
            appendUtf8 (utf8, c != 0 ? (uint32_t) c : 0xfffdu);
        }

        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    /** A line of the file: its bytes exactly as they are, line end included, and its text
        (without the line end) for comparing.
    */
    struct FileLine
    {
        std::string_view bytes;
        juce::String text;
    };

    /** The lines of the bytes, split after "\r\n", "\n" or "\r"; a UTF-8 byte-order mark at
        the start of a line stays in its bytes and out of its text.
    */
    std::vector<FileLine> splitLines (std::string_view bytes)
    {
        std::vector<FileLine> lines;
        size_t start = 0;

        while (start < bytes.size())
        {
            auto end = start;

            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;

            auto textStart = start;

            // A byte-order mark belongs to no path. Files joined together carry one at the
            // start of a later line too, which becomes the first once the lines above go.
            if (bytes.compare (start, 3, "\xef\xbb\xbf") == 0)
                textStart = start + 3;

            auto next = end;

            if (next < bytes.size() && bytes[next] == '\r')
                ++next;

            if (next < bytes.size() && bytes[next] == '\n')
                ++next;

            lines.push_back ({ bytes.substr (start, next - start),
                               decodeLine (bytes.data() + textStart, end - juce::jmin (end, textStart)) });
            start = next;
        }

        return lines;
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
    entryKeys.insert (getPluginPathKey (entry));
}

StateFileBytesRead ExcludeList::load (const juce::File& file, const LogFunction& log)
{
    entries.clear();
    entryKeys.clear();
    writeFailed = false;

    auto outcome = StateFileBytesRead::missing;
    const auto content = readWholeFile (file, &outcome);

    if (! content.has_value())
        return outcome;

    for (const auto& line : splitLines (*content))
    {
        const auto trimmed = line.text.trim();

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

    return outcome;
}

bool ExcludeList::isExcluded (const juce::String& fileOrIdentifier) const
{
    return entryKeys.count (getPluginPathKey (fileOrIdentifier)) > 0 || isProtectedPlugin (fileOrIdentifier);
}

void ExcludeList::add (const juce::String& path, const juce::File& file, const LogFunction& log)
{
    if (isExcluded (path) || ! isValidExcludePath (path))
        return;

    append (path);
    file.getParentDirectory().createDirectory();

    // Built from the file rather than from memory: entries that another run added stay, an
    // entry whose own write failed earlier is not slipped in, and every line the owner wrote
    // (comments, blank lines, lines we cannot use) stays byte for byte as it is.
    auto content = readWholeFile (file);

    if (content.has_value())
    {
        if (! content->empty() && content->back() != '\n' && content->back() != '\r')
            *content += '\n';

        *content += path.toStdString();
        *content += '\n';
    }

    if (content.has_value() && replaceFileContent (file, content->data(), content->size()))
    {
        logTo (log, "Added to exclude list: " + path);
    }
    else
    {
        writeFailed = true;
        logTo (log, "ERROR: Failed to write to exclude list file");
    }
}

ExcludeList::Removal ExcludeList::removeFromFile (const juce::File& file, const juce::String& path)
{
    const auto content = readWholeFile (file);

    if (! content.has_value())
        return Removal::failed;

    std::string kept;
    bool found = false;

    for (const auto& line : splitLines (*content))
    {
        const auto trimmed = line.text.trim();

        if (isEntryLine (trimmed) && isSamePluginPath (trimmed, path))
            found = true;
        else
            kept += line.bytes;
    }

    if (! found)
        return Removal::notListed;

    return replaceFileContent (file, kept.data(), kept.size()) ? Removal::removed : Removal::failed;
}
