/*
 * Reads state files, telling missing from damaged, and renames damaged ones so their bytes are
 * kept. Raw bytes are read first, blank content is then turned into missing, and the text reader
 * decodes what is left. Reading never moves a file: a damaged result leaves the caller to choose
 * between moving it aside and describing it as left in place.
 */
#include "state/DamagedStateFile.h"

#include "state/StateFileBytes.h"
#include "state/Utf8.h"

namespace
{
    juce::File findNameForDamagedFile (const juce::File& file, juce::Time now)
    {
        const auto base = file.getFileName() + ".damaged-" + now.formatted ("%Y%m%d-%H%M%S");
        // exists() follows links, so a dangling link needs the second test. If the base name is
        // taken, base-2 is tried, then base-3, until one is free.
        auto candidate = file.getSiblingFile (base);

        // An earlier damaged copy of the same second is the owner's too: never written over.
        for (int suffix = 2; candidate.exists() || candidate.isSymbolicLink(); ++suffix)
            candidate = file.getSiblingFile (base + "-" + juce::String (suffix));

        return candidate;
    }
} // namespace

DamagedFileReport moveDamagedFileAside (const juce::File& file, const juce::String& what, const LogFunction& log,
                                        juce::Time now)
{
    DamagedFileReport report;
    report.what = what;
    report.file = file;
    // Holds the original path until the move succeeds, so after a failure the report still says
    // where the file is.
    report.movedTo = file;

    const auto target = findNameForDamagedFile (file, now);

    if (file.moveFileTo (target))
    {
        report.movedTo = target;
        report.movedAside = true;
        report.message =
            "Damaged " + what + " moved aside: " + file.getFullPathName() + " -> " + target.getFullPathName();
    }
    else
    {
        report.message = "ERROR: Damaged " + what + " could not be moved aside: " + file.getFullPathName();
    }

    logTo (log, report.message);
    return report;
}

juce::String describeDamagedFileLeftInPlace (const juce::File& file, const juce::String& what)
{
    return "Damaged " + what + " not read: " + file.getFullPathName();
}

StateFileRead readStateFileContent (const juce::File& file, juce::MemoryBlock& bytes)
{
    switch (readStateFileBytes (file, bytes, maxStateFileBytes))
    {
        case StateFileBytesRead::read:    break;
        case StateFileBytesRead::missing: return StateFileRead::missing;
        case StateFileBytesRead::notARegularFile:
        case StateFileBytesRead::tooLarge:
        case StateFileBytesRead::unreadable: return StateFileRead::damaged;
    }

    const auto* data = static_cast<const char*> (bytes.getData());

    // One byte that is not whitespace is enough to count as content; an empty file skips the loop
    // and ends as missing.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (! juce::CharacterFunctions::isWhitespace (data[i]))
            return StateFileRead::read;

    bytes.reset();
    return StateFileRead::missing;
}

StateFileRead readStateFileText (const juce::File& file, juce::String& text)
{
    juce::MemoryBlock bytes;

    if (const auto read = readStateFileContent (file, bytes); read != StateFileRead::read)
        return read;

    // A byte-order mark says UTF-16 or UTF-8; without one the text is UTF-8. Bytes that are
    // neither were not written by the scanner.
    bool wellFormed = false;
    const auto decoded = decodeText (bytes.getData(), bytes.getSize(), &wellFormed);

    if (! wellFormed)
        return StateFileRead::damaged;

    // Assigned only here, so a missing or damaged file leaves the caller's text untouched.
    text = juce::String::fromUTF8 (decoded.data(), (int) decoded.size());
    return StateFileRead::read;
}
