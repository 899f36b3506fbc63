#pragma once

#include "scanning/PluginBinary.h"
#include "scanning/SearchFolderWalk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** A plug-in format as the scanner sees it: its name, which files are its plug-ins and how
    they are found in the search folders, which library the system loader opens for one and
    which entry points it looks up there, and the JUCE format that describes one in a scan
    child. Each format is one implementation (VstScannerFormat.cpp, Vst3ScannerFormat.cpp),
    and createScannerFormats() lists them; the rest of the scanner asks only these questions.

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
        about itself, read without loading it: unknown when the format would load no library there.
    */
    PluginBinaryVerdict inspectPluginFile (const juce::String& fileOrIdentifier) const;

    /** Loads the file in this process and adds a description of each plug-in it holds, as the
        JUCE format does; a crash in the plug-in ends this process.
    */
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                              const juce::String& fileOrIdentifier) const;

protected:
    /** The library the loader opens for a plug-in of this format at this absolute path (one
        that fileMightContainThisPluginType() takes), whether or not it exists.
    */
    virtual juce::File getLibraryFileOf (const juce::File& plugin) const = 0;
};

using ScannerFormats = std::vector<std::unique_ptr<ScannerFormat>>;

/** The formats the scanner handles, in the order a scan walks them: VST, then VST3. Each call
    makes new ones; make them once JUCE is initialised.
*/
ScannerFormats createScannerFormats();

/** The format of that name among the given ones, or nullptr. */
const ScannerFormat* findScannerFormat (const ScannerFormats& formats, const juce::String& name);
