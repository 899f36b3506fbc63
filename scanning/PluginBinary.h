#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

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
        unknown,      ///< not read with confidence (no executable, cut short, an unusual layout,
                      ///< an entry point that may come from a library it needs): the library
                      ///< must be loaded to tell
        loadable,     ///< a shared library for this machine that exports one of the entry points
        incompatible, ///< built for another processor or system; reason names it
        noEntryPoint, ///< a shared library for this machine that exports none of the entry
                      ///< points, and needs no library but the system's own
        cannotOpen    ///< a regular file that this process may not open (its permissions): the
                      ///< loader cannot open it either; reason is the system's message
    };

    Kind kind = Kind::unknown;

    /** For an incompatible file, what it was built for: "32-bit x86", "ARM64", "Windows DLL",
        "Linux library", "macOS library". For a file that cannot be opened, why, in the
        system's words ("Permission denied").
    */
    juce::String reason;
};

/** Whether the loader would take the library a plug-in's library needs by this name (an ELF
    DT_NEEDED entry) from the system's own library folders, given the run paths the plug-in's
    library names (DT_RUNPATH and DT_RPATH, each a list of folders as the file holds it).
*/
using SystemLibraryTest = std::function<bool (const juce::String& neededName, const juce::StringArray& runPaths)>;

/** Reads an ELF, PE or Mach-O header from the stream, and for a shared library of the target
    its exported names (the dynamic symbol table of an ELF file, the export directory of a PE
    file). With no entry points given, the exports are not read and a shared library of the
    target is loadable.

    The loader looks an ELF library's entry point up in the libraries it needs too, so one
    that exports none of its own has none only when each library it needs passes
    isSystemLibrary (no system library holds a plug-in's entry point); with no test given,
    none does, and such a library is unknown.

    Only a header read whole and consistent gives a verdict other than unknown: a file is
    never refused on a guess. The work is bounded whatever the stream holds: each table is
    read once and whole, at most a few dozen MiB in all, within a few seconds.
*/
PluginBinaryVerdict inspectPluginBinary (juce::InputStream& stream,
                                         const juce::StringArray& entryPoints,
                                         const BinaryTarget& target,
                                         const SystemLibraryTest& isSystemLibrary = {});

/** The same for a file, against this program's target, judging the libraries it needs by
    the system's library folders (see findsInSystemLibraryFolders). Unknown when it is missing
    or no regular file; cannotOpen when it cannot be opened for another reason.
*/
PluginBinaryVerdict inspectPluginBinary (const juce::File& library, const juce::StringArray& entryPoints);

//==============================================================================
/** Whether the path leads, through any links, to a regular file: the only kind of file that
    is a plug-in's library. A FIFO, a device or a socket would block whoever opens or reads it,
    or never end.
*/
bool isRegularFile (const juce::File& file);

/** A regular file opened for reading: never blocks on a FIFO or a device put in its place,
    which it refuses. stream is null when it was not opened: then missing tells a file that is
    not there (or no regular file) from one that could not be opened, and systemMessage says
    why in the system's words.
*/
struct OpenedRegularFile
{
    std::unique_ptr<juce::InputStream> stream;
    bool missing = false;
    juce::String systemMessage;
};

OpenedRegularFile openRegularFile (const juce::File& file);

/** Whether the system loader, loading a library from the given folder, would take the library
    it needs by this name from the system's own folders: the default folders of the loader
    and those listed in /etc/ld.so.conf (on Linux), and not first from a folder of the
    library's run paths ($ORIGIN being the library's folder) or of LD_LIBRARY_PATH. A name
    with a folder in it, or run paths the loader would expand otherwise, are never the
    system's. Always false where the loader looks up no entry point in what a library needs
    (Windows).
*/
bool findsInSystemLibraryFolders (const juce::String& neededName, const juce::StringArray& runPaths,
                                  const juce::File& libraryFolder);
