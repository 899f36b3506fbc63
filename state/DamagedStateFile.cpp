/*
 * Reads state files and clears away those that cannot be used. readStateFileText() only tells
 * missing, damaged and readable apart; it does not parse. For a damaged file
 * moveDamagedFileAside() finds a free name, renames the file and logs the result, while
 * describeDamagedFileLeftInPlace() merely builds a text and touches nothing.
 */
#include "state/DamagedStateFile.h"

namespace
{
    juce::File findNameForDamagedFile (const juce::File& file, juce::Time now)
    {
        const auto base = file.getFileName() + ".damaged-" + now.formatted ("%Y%m%d-%H%M%S");
        // A link whose target is gone can fail exists(), so the loop tests for links too.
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
    report.movedTo = file;

    // The name has to be free: moveFileTo() deletes a file that already stands at its target.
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

StateFileRead readStateFileText (const juce::File& file, juce::String& text)
{
    if (! file.existsAsFile())
        return StateFileRead::missing;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return StateFileRead::damaged;

    text = in.readEntireStreamAsString();
    // A file of blanks counts as missing, though its blanks are by now in text.
    return text.trim().isEmpty() ? StateFileRead::missing : StateFileRead::read;
}
