#pragma once

#include "scanning/PluginBinary.h"
#include "scanning/SearchFolderWalk.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** JUCE's VST format with a folder walk that survives link cycles, and that takes only
    regular files (through links) for plug-ins: a FIFO, a device or a socket with a plug-in's
    name would block whoever opens it, the loader too.
*/
class CycleSafeVSTPluginFormat final : public juce::VSTPluginFormat
{
public:
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool) override
    {
        return findPluginFilesWithoutCycles (*this, folders, recursive);
    }

    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
};

/** JUCE's VST3 format with a folder walk that survives link cycles, and that finds the
    plug-ins in a bundle on every system (see getVst3ModuleToOpen). Each description names
    the path it was asked about, so a bundle stays one plug-in file to the scan. A plug-in is
    a bundle folder whose module for this machine, when there is one, is a regular file, or a
    regular file itself (see CycleSafeVSTPluginFormat).
*/
class CycleSafeVST3PluginFormat final : public juce::VST3PluginFormat
{
public:
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool) override
    {
        return findPluginFilesWithoutCycles (*this, folders, recursive);
    }

    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                              const juce::String& fileOrIdentifier) override;
};

/** The shared library that the system loader opens when the format loads the plug-in at the
    given path (for a VST3 bundle, its module for this machine), or File() when the format
    would not load that path at all.
*/
juce::File getPluginLibraryFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

/** The names the format looks a plug-in's entry function up by: VSTPluginMain and main for
    VST, GetPluginFactory for VST3.
*/
juce::StringArray getPluginEntryPointNames (const juce::AudioPluginFormat& format);

/** What the library that the format would load for the path (see getPluginLibraryFile) says
    about itself, read without loading it: unknown when the format would load no library there.
*/
PluginBinaryVerdict inspectPluginFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

/** Fills a format manager with the formats the scanner handles: VST at index 0, then VST3.

    Every place that makes plug-in formats (the child scan, the engine, the default search
    folders) goes through here, so they all agree on the set, the order and the folder walk.
*/
void addScannerFormats (juce::AudioPluginFormatManager& manager);
