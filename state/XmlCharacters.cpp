/*
 * Checks text one code point at a time against the ranges XML 1.0 allows, and puts U+FFFD in place
 * of the rest. Both replacing functions ask canXmlHold first, so text that needs no change is not
 * rebuilt.
 */
#include "state/XmlCharacters.h"

namespace
{
    bool isXmlCharacter (juce::juce_wchar c)
    {
        const auto code = static_cast<juce::uint32> (c);

        return code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff) ||
               (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
    }
} // namespace

bool canXmlHold (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isXmlCharacter (*p))
            return false;

    return true;
}

juce::String replaceCharactersXmlCannotHold (const juce::String& text)
{
    if (canXmlHold (text))
        return text;

    juce::String replaced;
    // U+FFFD takes three bytes where a control character took one, so the result can outgrow the
    // original; this is only a starting size, and += enlarges it when needed.
    replaced.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        replaced += isXmlCharacter (*p) ? *p : (juce::juce_wchar)0xfffd;

    return replaced;
}

bool replaceCharactersXmlCannotHold (juce::PluginDescription& description)
{
    bool replaced = false;

    for (auto* text : { &description.name, &description.descriptiveName, &description.manufacturerName,
                        &description.category, &description.version })
    {
        if (! canXmlHold (*text))
        {
            *text = replaceCharactersXmlCannotHold (*text);
            // Set for a single changed field, so the caller learns whether the description still
            // is what the plug-in gave.
            replaced = true;
        }
    }

    return replaced;
}
