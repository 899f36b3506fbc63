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

/** Whether a replacement waits for its bytes to reach the disk before the rename. */
enum class DiskSync
{
    beforeRename,
    /** For a file that only has to outlive this process, not the machine: the rename is still
        atomic for every reader, and a process killed at any moment leaves the old or the new
        file, but the wait for the disk (which on a busy disk can take as long as a plug-in's
        load) is left out.
    */
    none
};

bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes, DiskSync sync);

/** Replaces the target file's whole content with the text as UTF-8 without byte-order
    mark, byte for byte (no line-end conversion). See replaceFileContent.
*/
bool replaceFileContent (const juce::File& target, const juce::String& text);

/** Deletes the temporary files that replacements of the target left beside it when their
    process died before the rename (the hidden "._temp" files named after the target). Only for
    a target that nothing else replaces meanwhile: the caller holds the lock its writers take.
    Returns how many it deleted.
*/
int removeLeftoverReplacements (const juce::File& target);
