// Plug-ins of different files that claim one ID, which a host that creates plug-ins by their
// ID cannot tell apart: found by format and unique ID, never among the entries of one file.

#include "state/SameIdPlugins.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

TEST (SameIdPlugins, ArePluginsOfOneFormatAndIdInDifferentFiles)
{
    using Plugin = std::tuple<const char*, const char*, int>; // format, file, unique ID

    const struct
    {
        const char* name;
        std::vector<Plugin> plugins;
        juce::StringArray expected; ///< "<index>: <other files>" per plug-in with a twin
    } cases[] = {
        { "one ID in two files, another alone",
          { { "VST", "/p/A.so", 1 }, { "VST", "/p/B.so", 1 }, { "VST", "/p/C.so", 2 } },
          { "0: /p/B.so", "1: /p/A.so" } },
        { "one ID in two formats", { { "VST", "/p/A.so", 1 }, { "VST3", "/p/A.vst3", 1 } }, {} },
        { "a shell's entries, one file", { { "VST", "/p/Shell.so", 5 }, { "VST", "/p/Shell.so", 5 } }, {} },
        { "one bundle written two ways", { { "VST3", "/p/A.vst3", 9 }, { "VST3", "/p//A.vst3/", 9 } }, {} },
        { "three files, one of them a shell with two entries of the ID",
          { { "VST", "/p/Shell.so", 7 },
            { "VST", "/p/B.so", 7 },
            { "VST", "/p/Shell.so", 7 },
            { "VST", "/q/B.so", 7 } },
          { "0: /p/B.so, /q/B.so", "1: /p/Shell.so, /q/B.so", "2: /p/B.so, /q/B.so", "3: /p/Shell.so, /p/B.so" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<juce::PluginDescription> plugins;

        for (const auto& [format, file, id] : c.plugins)
        {
            juce::PluginDescription d;
            d.pluginFormatName = format;
            d.fileOrIdentifier = file;
            d.uniqueId = id;
            plugins.add (d);
        }

        juce::StringArray found;

        for (const auto& twin : findPluginsWithSameId (plugins))
            found.add (juce::String (twin.index) + ": " + twin.otherFiles.joinIntoString (", "));

        EXPECT_EQ (found, c.expected);
    }
}
