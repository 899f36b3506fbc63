// What a scan child prints, as OutOfProcessScanner::parseChildOutput reads it: descriptions
// among whatever the plug-in itself writes to the same stream. The input's first line is the
// file being scanned, the rest the child's output, so that the fuzzer can make lines that name
// it (the starting inputs hold real output under real paths). A first line that is not UTF-8 is
// passed over: the scan never gets to such a path, it leaves out every file whose name is not
// UTF-8.

#include "FuzzInput.h"

#include "scanning/OutOfProcessScanner.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* end = data + size;
    const auto* lineEnd = std::find (data, end, uint8_t ('\n'));
    const auto* fileBytes = reinterpret_cast<const char*> (data);
    const auto fileLength = static_cast<int> (lineEnd - data);

    if (std::find (data, lineEnd, uint8_t (0)) != lineEnd ||
        ! juce::CharPointer_UTF8::isValidString (fileBytes, fileLength))
        return 0;

    const auto file = juce::String::fromUTF8 (fileBytes, fileLength);
    const auto* outputStart = lineEnd == end ? end : lineEnd + 1;

    const juce::MemoryBlock output (outputStart, static_cast<size_t> (end - outputStart));
    juce::OwnedArray<juce::PluginDescription> descriptions;
    OutOfProcessScanner::parseChildOutput (output, file, descriptions);

    // The same file may be written another way ("/a//b.so" for "/a/b.so"); a description
    // named by an identifier (an LV2 URI) was kept for the file the child named beside it.
    for (const auto* description : descriptions)
        fuzzinput::check (
            description->fileOrIdentifier == file || ! juce::File::isAbsolutePath (description->fileOrIdentifier) ||
                (juce::File::isAbsolutePath (file) && juce::File (description->fileOrIdentifier) == juce::File (file)),
            "a description of another file was taken");

    // The child's other lines about the file are read from the same stream.
    OutOfProcessScanner::saysFileHoldsNoPlugin (output);

    if (const auto problem = OutOfProcessScanner::readBrokenData (output))
        fuzzinput::check (problem->length() <= 1024 + 3, "a broken-data message was not bounded");

    return 0;
}
