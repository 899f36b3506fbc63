#pragma once

#include <juce_core/juce_core.h>

/** The kind of shared library the system loader of this program accepts: its container, word
    size, byte order and processor.
*/
struct BinaryTarget
{
    enum class Container
    {
        elf, ///< Linux and the other ELF systems
        pe   ///< Windows
    };

    Container container = Container::elf;
    bool is64Bit = true;
    bool isLittleEndian = true;
    int machine = 0; ///< e_machine of an ELF header, Machine of a PE file header
};

/** The binary this program is, as the loader mapped it. */
BinaryTarget getThisProgramsTarget();

/** What a plug-in's library says about itself in its header and export table, read without
    loading it.
*/
struct PluginBinaryVerdict
{
    enum class Kind
    {
        unknown,      ///< not read with confidence (no executable, cut short, an unusual layout):
                      ///< the library must be loaded to tell
        loadable,     ///< a shared library for this machine that exports one of the entry points
        incompatible, ///< built for another processor or system; reason names it
        noEntryPoint  ///< a shared library for this machine that exports none of the entry points
    };

    Kind kind = Kind::unknown;

    /** For an incompatible file, what it was built for: "32-bit x86", "ARM64", "Windows DLL",
        "Linux library", "macOS library".
    */
    juce::String reason;
};

/** Reads an ELF, PE or Mach-O header from the stream, and for a shared library of the target
    its exported names (the dynamic symbol table of an ELF file, the export directory of a PE
    file). With no entry points given, the exports are not read and a shared library of the
    target is loadable.

    Only a header read whole and consistent gives a verdict other than unknown: a file is
    never refused on a guess.
*/
PluginBinaryVerdict inspectPluginBinary (juce::InputStream& stream,
                                         const juce::StringArray& entryPoints,
                                         const BinaryTarget& target);

/** The same for a file, against this program's target; unknown when it cannot be opened. */
PluginBinaryVerdict inspectPluginBinary (const juce::File& library, const juce::StringArray& entryPoints);
