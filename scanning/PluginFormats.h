#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Walks search folders for a format's plug-in files the way JUCE's VST and VST3 formats do
    (same order, every link followed), except that it never enters a folder that is already
    open higher up in the same descent, nor a plug-in bundle of any format. A link to a
    parent folder would otherwise make the walk endless, or list the same plug-ins dozens of
    times; and the VST walk would try the library inside every VST3 bundle as a VST plug-in.

    A folder named *.vst that the VST format does not take as a plug-in (anywhere but macOS)
    is an ordinary folder to the VST walk, which enters it; the other walks do not.
*/
juce::StringArray findPluginFilesWithoutCycles (juce::AudioPluginFormat& format,
                                                const juce::FileSearchPath& folders,
                                                bool recursive);

/** JUCE's VST format with a folder walk that survives link cycles. */
class CycleSafeVSTPluginFormat final : public juce::VSTPluginFormat
{
public:
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool) override
    {
        return findPluginFilesWithoutCycles (*this, folders, recursive);
    }
};

/** JUCE's VST3 format with a folder walk that survives link cycles, and that finds the
    plug-ins in a bundle on every system (see getVst3ModuleToOpen). Each description names
    the path it was asked about, so a bundle stays one plug-in file to the scan.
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

/** Fills a format manager with the formats the scanner handles: VST at index 0, then VST3.

    Every place that makes plug-in formats (the child scan, the engine, the default search
    folders) goes through here, so they all agree on the set, the order and the folder walk.
*/
void addScannerFormats (juce::AudioPluginFormatManager& manager);
