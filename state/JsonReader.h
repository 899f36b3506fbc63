#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

/** Reads JSON text as RFC 8259 has it into JUCE's var, the way juce::JSON::parse builds it
    from the files JUCE writes: an object is a DynamicObject, an array an Array<var>, a whole
    number an int when it fits and an int64 otherwise, any other number a double.

    Written for files from outside (edited by users, cut short by disks): it never recurses,
    so no nesting can overflow the stack, and it reads each byte once. Nothing comes back for
    text that is not one valid JSON value with only blanks around it, that nests arrays and
    objects deeper than `maxDepth`, that has an object of more than 1,024 members (JUCE looks
    each one up among those before it), that holds a number no double can hold, or a string that
    is not UTF-8 or holds a NUL. Single-quoted strings, comments and trailing commas, which
    JUCE's own parser lets through, are not JSON, and nothing the scanner writes has them.
*/
std::optional<juce::var> readJson (std::string_view text, int maxDepth = 256);
