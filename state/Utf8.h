#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
    overlong forms, no surrogates, nothing past U+10FFFF. JUCE's own check lets some of these
    through, and its strings then hold characters no file of ours could have written.
*/
bool isValidUtf8 (const char* data, size_t numBytes) noexcept;

/** Appends the code point (which must be a Unicode scalar value) in UTF-8. */
void appendUtf8 (std::string& out, uint32_t codePoint);
