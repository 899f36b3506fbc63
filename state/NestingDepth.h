#pragma once

#include <cstddef>

/** The deepest nesting a state file may have before it is read. JUCE's XML and JSON parsers
    recurse once per level, so a damaged file nested tens of thousands deep would overflow the
    stack; our own files nest two deep.
*/
constexpr int maxStateFileNesting = 256;

/** True when the XML text nests elements deeper than the limit. Looks only at the markup
    (quoted attribute values, comments, CDATA sections, processing instructions and
    declarations are passed over) and does not check that the text is well-formed.
*/
bool isXmlNestedDeeperThan (const char* text, size_t numBytes, int limit);

/** True when the JSON text nests arrays and objects deeper than the limit. Looks only at the
    brackets outside strings and does not check that the text is valid.
*/
bool isJsonNestedDeeperThan (const char* text, size_t numBytes, int limit);
