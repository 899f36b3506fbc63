/*
 * Escapes a text straight into a stream, and toJsonString() runs the same writer on a memory
 * stream, so both forms agree.
 */
#include "state/JsonString.h"

void writeJsonString (juce::OutputStream& out, const juce::String& text)
{
    out << '"';

    // Steps by whole code points, so a multi-byte character reaches the default case in one piece.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;

            default:
                if (c < 0x20 || c == 0x7f)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else if (c < 0x80)
                    out << (char) c;
                else
                    out << juce::String::charToString (c);

                break;
        }
    }

    out << '"';
}

juce::String toJsonString (const juce::String& text)
{
    juce::MemoryOutputStream out;
    writeJsonString (out, text);
    return out.toUTF8();
}
