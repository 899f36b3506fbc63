#pragma once

#include "scanning/PluginBinary.h"
#include "scanning/SearchFolderWalk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** Where the hosts of Linux and the BSDs look for a format's plug-ins unless told otherwise,
    in this order: the folders of each variable, the fixed folders, and those of the folders
    where there that exist (/usr/lib64 on Fedora and openSUSE, a link to /usr/lib or missing
    elsewhere).
*/
struct LinuxSearchFolders
{
    /** A colon-separated variable, as Linux hosts read VST_PATH and LXVST_PATH: the folders it
        names take the place of its fallback folders, which it stands for when it names none.
    */
    struct Variable
    {
        const char* name;
        juce::StringArray fallback;
    };

    std::vector<Variable> variables;
    juce::StringArray folders;
    juce::StringArray foldersWhereThere;
};

/** A plug-in format as the scanner sees it: its name, its default search folders, which files
    are its plug-ins and how they are found in the search folders, which library the system
    loader opens for one and which entry points it looks up there, and the JUCE format that
    loads and describes one in a scan child. Each format is one implementation
    (VstScannerFormat.cpp, Vst3ScannerFormat.cpp, Lv2ScannerFormat_linux.cpp), and
    createScannerFormats() lists them (ScannerFormatList_linux.cpp, _default.cpp); the
    rest of the scanner asks only these questions.

    Every function may be called from several threads at once, as a JUCE format manager's
    formats are by a scan's workers.
*/
class ScannerFormat
{
public:
    virtual ~ScannerFormat() = default;

    /** The format's name as the log, the cache and the scan child's --format option give it:
        "VST", "VST3". It is the JUCE format's name.
    */
    juce::String getName() const { return getJuceFormat().getName(); }

    /** Where the format's plug-ins are installed by default on Linux and the BSDs; elsewhere
        the JUCE format's own default locations are (see getDefaultSearchPaths).
    */
    virtual LinuxSearchFolders getLinuxSearchFolders() const = 0;

    /** The JUCE format that loads and describes this format's plug-ins, with the scanner's own
        test of what a plug-in file is and its cycle-safe folder walk. It belongs to this object.
    */
    virtual juce::AudioPluginFormat& getJuceFormat() const = 0;

    /** A new JUCE format like getJuceFormat(), for a caller that keeps formats of its own
        (a juce::AudioPluginFormatManager, a juce::KnownPluginList scan).
    */
    virtual std::unique_ptr<juce::AudioPluginFormat> createJuceFormat() const = 0;

    /** The names the format looks a plug-in's entry function up by: VSTPluginMain and main for
        VST, GetPluginFactory for VST3.
    */
    virtual juce::StringArray getEntryPointNames() const = 0;

    /** Whether the JUCE format loads a plug-in's library with the plug-in's own folder as the
        working directory (VST does: Windows also looks there for the DLLs a plug-in needs), so
        that whoever opens the library before the format does must do the same.
    */
    virtual bool loadsWithPluginFolderAsWorkingDirectory() const = 0;

    /** Whether the plug-in file, which gave no description, holds nothing to describe by the
        format's own rules (an LV2 bundle of data alone), so that it is no plug-in that failed.
        Asked in the scan child, which may read the file's data; false unless the format says.
    */
    virtual bool holdsNoPlugin (const juce::String& /*file*/) const { return false; }

    /** Why the plug-in file, which gave no description, has data that cannot be read whole (an
        LV2 bundle's broken or missing data file), in a few words; empty when nothing tells.
        Asked in the scan child.
    */
    virtual juce::String describeBrokenData (const juce::String& /*file*/) const { return {}; }

    /** What the log calls the format's plug-in files in its counts ("Skipped 3 unchanged VST3
        plugins"): "plugins", or "bundles" for LV2, whose bundle of several plug-ins is the unit.
    */
    virtual juce::String getPluginFilesNoun() const { return "plugins"; }

    /** Whether a scan that is not told which formats to walk walks this one. LV2 is chosen,
        not imposed: hosts read the cache, and one without LV2 would list entries it cannot open.
    */
    virtual bool isScannedByDefault() const { return true; }

    //==============================================================================
    /** Whether the path names a plug-in file of this format (a candidate of a scan), as the
        JUCE format's fileMightContainThisPluginType() answers.
    */
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) const;

    /** The format's plug-in files in the folders, through the cycle-safe walk (see
        findPluginFilesWithoutCycles), which fills perFolder when it is given.
    */
    juce::StringArray findPluginFiles (const juce::FileSearchPath& folders, bool recursive,
                                       std::vector<SearchFolderWalk>* perFolder = nullptr) const;

    /** The shared library that the system loader opens when the format loads the plug-in at the
        given path (for a VST3 bundle, its module for this machine), or File() when the format
        would not load that path at all.
    */
    juce::File getPluginLibraryFile (const juce::String& fileOrIdentifier) const;

    /** What the library that the format would load for the path (see getPluginLibraryFile) says
        about itself, read without loading it: unknown when the format would load no library there,
        incompatible when that library is missing and the plug-in holds only other systems' (see
        describeMissingLibrary).
    */
    PluginBinaryVerdict inspectPluginFile (const juce::String& fileOrIdentifier) const;

    /** Loads the file in this process and adds a description of each plug-in it holds, as the
        JUCE format does; a crash in the plug-in ends this process.

        A format whose binaries are named by the data it describes (LV2, for which
        getPluginLibraryFile() names none) reads each binary's header here instead of before,
        and leaves out a plug-in whose binary cannot load on this system. When that leaves none,
        it returns what the binaries are (incompatible, noEntryPoint), as inspectPluginFile()
        does for other formats; otherwise, and for every other format, unknown.
    */
    virtual PluginBinaryVerdict findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                     const juce::String& fileOrIdentifier) const;

protected:
    /** The library the loader opens for a plug-in of this format at this absolute path (one
        that fileMightContainThisPluginType() takes), whether or not it exists.
    */
    virtual juce::File getLibraryFileOf (const juce::File& plugin) const = 0;

    /** Why the plug-in at this absolute path cannot load on this system when getLibraryFileOf()
        names no file: what it holds instead, for the incompatible verdict of inspectPluginFile()
        ("no binary for this system; has x86_64-win"). Empty when nothing tells, and the plug-in
        is then left to the load.
    */
    virtual juce::String describeMissingLibrary (const juce::File&) const { return {}; }
};

using ScannerFormats = std::vector<std::unique_ptr<ScannerFormat>>;

/** The formats the scanner handles on this system, in the order a scan walks them: VST, then
    VST3, then LV2 on Linux. Each call makes new ones; make them once JUCE is initialised.
*/
ScannerFormats createScannerFormats();

/** The format of that name among the given ones, or nullptr. */
const ScannerFormat* findScannerFormat (const ScannerFormats& formats, const juce::String& name);

/** The names of the formats a scan walks when it is not told which (see isScannedByDefault),
    in their order: VST, VST3.
*/
juce::StringArray getDefaultFormatNames();

/** Whether a scan told to walk these formats (by name; empty for the default ones) walks the
    format.
*/
bool isFormatChosen (const ScannerFormat& format, const juce::StringArray& chosenNames);

/** Why a scan does not walk a format the scanner knows on this system ("LV2 is scanned on
    Linux only"; on Linux, for now, "LV2 is not scanned yet", though its scan child describes a
    bundle); empty for a format a scan walks here and for a name it does not know.
*/
juce::String describeFormatNotScannedHere (const juce::String& name);
