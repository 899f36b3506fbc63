#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/** Whether two texts are equal, compared as their UTF-8 bytes: what String's own comparison
    says, without decoding every character. Copies of a String share their text, so the usual
    case needs no comparison at all.
*/
inline bool isSameText (const juce::String& a, const juce::String& b) noexcept
{
    const auto* textA = a.getCharPointer().getAddress();
    const auto* textB = b.getCharPointer().getAddress();
    return textA == textB || std::strcmp (textA, textB) == 0;
}
