#pragma once

#include <juce_core/juce_core.h>

/** Replaces the target file's whole content with the given bytes.

    The bytes go to a hidden temporary file beside the target, which is flushed to disk and
    then renamed over the target, so a reader (or a process that dies half-way) only ever
    finds the previous or the new complete file. Nothing creates the parent folder: a
    missing parent makes the call fail. A folder at the target's path is left alone and
    makes the call fail.

    A symbolic link at the target's path is followed (through a chain of links) and the file
    it leads to is replaced, with the temporary file beside that file; the link stays. The
    new file keeps the permissions of the file it replaces.

    Returns true when the target now holds the new bytes. On failure the previous file, if
    any, is unchanged and no temporary file is left behind.
*/
bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes);

/** Replaces the target file's whole content with the text as UTF-8 without byte-order
    mark, byte for byte (no line-end conversion). See replaceFileContent.
*/
bool replaceFileContent (const juce::File& target, const juce::String& text);
