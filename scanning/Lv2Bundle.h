#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** An LV2 bundle: a folder holding manifest.ttl. It is the unit the scanner walks, tracks,
    excludes and describes in a child of its own; the plug-ins in it are named by their URIs.
*/
bool isLv2Bundle (const juce::File& folder);

/** A plug-in of a bundle as its data describes it, and the binary its data names (lv2:binary),
    whether or not that is there; File() when the data names no local file.
*/
struct Lv2Plugin
{
    juce::PluginDescription description;
    juce::File binary;
};

/** Describes the plug-ins of one bundle from its data files, as JUCE's LV2 format would
    describe them (format "LV2", the URI as fileOrIdentifier, JUCE's unique ID made from the
    URI, the name, the author as manufacturer, the class's label as category, instrument for a
    generator or one of its subclasses, the audio inputs and outputs), each with the binary its
    data names, without loading that binary, unless the bundle has a dynamic manifest.

    Only that bundle and the LV2 core data the descriptions need are read (core.lv2, the
    first one found in coreDataFolders, for the plug-in classes and their labels), not
    every bundle of the install: a host's world that loads them all costs every bundle the
    parse of the whole install. A plug-in whose data lilv cannot verify (a missing or broken
    data file, no name, no binary) is left out, as lilv's hosts leave it out.
*/
std::vector<Lv2Plugin> describeLv2Bundle (const juce::File& bundle, const juce::StringArray& coreDataFolders);

/** Whether the bundle's manifest reads whole and declares no plug-in and no dynamic manifest:
    a bundle of data alone (one of LV2's own extensions, presets, a plug-in's user interface), which
    holds nothing to describe and is no plug-in that failed. A manifest that cannot be read
    whole declares nothing with confidence, and this is false.
*/
bool declaresNoLv2Plugin (const juce::File& bundle);

/** What keeps the bundle's data from being read whole, for a bundle that gave no plug-in: the
    first data file that cannot be read as Turtle, with the line and the parser's words
    ("tone.ttl, line 3: bad verb"), or one the manifest names that is not there ("tone.ttl is
    missing"). The manifest and the files it names with rdfs:seeAlso inside the bundle are read;
    empty when they all read whole.
*/
juce::String describeLv2DataProblem (const juce::File& bundle);
