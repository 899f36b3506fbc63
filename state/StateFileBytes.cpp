/*
 * Turns a failed state file read into words: one function gives the phrase that follows a path,
 * the other puts a prefix and the path before it.
 */
#include "state/StateFileBytes.h"

juce::String describeStateFileProblem (StateFileBytesRead result)
{
    switch (result)
    {
        case StateFileBytesRead::notARegularFile: return "is not a regular file";
        case StateFileBytesRead::tooLarge:        return "is larger than " + juce::String ((juce::int64) (maxStateFileBytes >> 20)) + " MB";
        case StateFileBytesRead::unreadable:      return "cannot be read";
        case StateFileBytesRead::read:
        case StateFileBytesRead::missing:         break;
    }

    return {};
}

juce::String describeUnreadableStateFile (const juce::String& what, const juce::File& file, StateFileBytesRead result)
{
    // Tested first, since the phrase is empty for both results and the line would otherwise end
    // after the path.
    if (result == StateFileBytesRead::read || result == StateFileBytesRead::missing)
        return {};

    return "ERROR: The " + what + " " + file.getFullPathName() + " " + describeStateFileProblem (result);
}
