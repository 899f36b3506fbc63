#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The bytes as text a person can read: each well-formed UTF-8 character as it is, and each
    byte that is not part of one as \xNN. For saying what a name that is not UTF-8 holds: no
    file is named by the result, and JUCE is never handed the bytes themselves, since its
    string code takes every byte for UTF-8 and hangs or reads out of bounds on others.
*/
juce::String escapeBytesThatAreNotUtf8 (const char* data, size_t numBytes);
