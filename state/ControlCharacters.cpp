/*
 * Makes control characters visible: a first pass looks for one and returns the text as it came if
 * there is none, otherwise a second pass rebuilds it from the start.
 */
#include "state/ControlCharacters.h"

namespace
{
    bool isControlCharacter (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }
}

juce::String escapeControlCharacters (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && ! isControlCharacter (*p))
        ++p;

    if (p.isEmpty())
        return text;

    juce::String escaped;

    for (auto q = text.getCharPointer(); ! q.isEmpty();)
    {
        const auto c = q.getAndAdvance();

        // Controls without a short form get two hex digits: 0x07 gives \x07.
        if (! isControlCharacter (c))
            escaped += c;
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2);
    }

    return escaped;
}
