#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/** The entry point of each fuzz target: libFuzzer's, called by ReplayMain.cpp where there is
    no libFuzzer.
*/
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** What the fuzz targets share: a folder for the files they hand to the loaders, and a check
    that ends the run when a loader breaks its own contract, so that libFuzzer keeps the input.
*/
namespace fuzzinput
{
    /** A folder of this process's own, made at the first call: in /dev/shm where there is one
        (the loaders read a file per input, and memory is quicker than a disk), else in the
        system's temporary folder. Deleted when the process exits normally; the folders that
        processes which crashed left behind are deleted by the next process that starts.
    */
    const juce::File& getFolder();

    /** Replaces the file of that name in getFolder() with the bytes and returns it. */
    juce::File writeFile (const char* name, const uint8_t* data, size_t size);

    /** Unless the condition holds, prints what broke and aborts. */
    void check (bool condition, const char* what);

    /** A log function that keeps nothing: the loaders' messages are not under test. */
    void ignoreLog (const juce::String&);
} // namespace fuzzinput
