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

/** The text of a file's bytes, as editors save text: UTF-16 in either byte order after its
    byte-order mark, otherwise UTF-8 (a byte-order mark passed over), with every ill-formed
    sequence (and a NUL) made U+FFFD. `wasWellFormed`, when given, tells whether nothing had
    to be replaced.

    Never reads past the bytes. JUCE's String::createStringFromData does, for a file that is
    a byte-order mark alone, and its UTF-8 code runs past the end of a sequence cut short: no
    bytes from outside may reach either.
*/
std::string decodeText (const void* data, size_t numBytes, bool* wasWellFormed = nullptr);
