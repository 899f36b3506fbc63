#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

/** The strings in their order, each at its first place only, compared case by case as
    juce::StringArray::removeDuplicates (false) does; in linear time, where that one compares
    every string with every other.
*/
inline juce::StringArray withoutDuplicates (const juce::StringArray& strings)
{
    std::unordered_set<juce::String> seen;
    juce::StringArray unique;

    for (auto& s : strings)
        if (seen.insert (s).second)
            unique.add (s);

    return unique;
}
