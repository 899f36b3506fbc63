#pragma once

#include "state/DamagedStateFile.h"
#include "state/LogFunction.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Replaces the list's content (and its blacklist) with the cache file's content.

    A missing file, a folder of that name, or a file that is empty or blank is missing: the
    list is left alone and nothing is logged. A file that cannot be read, that is not
    well-formed XML (a cache cut short; see readXml) or whose root element is not
    "KNOWNPLUGINS" is damaged: the list is left alone, nothing is logged,
    and the caller decides what becomes of the file. Otherwise the list is rebuilt from the
    document ("BLACKLISTED" children go to the list's blacklist) and
    "Loaded plugin cache: <n> plugins" is logged.
*/
StateFileRead loadPluginCache (juce::KnownPluginList& list, const juce::File& cacheFile, const LogFunction& log);

/** Writes the list to the cache file as JUCE's XML document (declaration, "\r\n" line ends).

    Empties the list's blacklist first, so the file never holds "BLACKLISTED" entries. Creates
    the file's folder (with its parents) first, and replaces the file whole (see
    replaceFileContent). Returns false when the file could not be written; the previous file
    is then left in place. Logs nothing.
*/
bool savePluginCache (juce::KnownPluginList& list, const juce::File& cacheFile);
