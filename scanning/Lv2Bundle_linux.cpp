#include "scanning/Lv2Bundle.h"

#include <lilv/lilv.h>

#include <memory>

namespace
{
    struct WorldDeleter
    {
        void operator() (LilvWorld* world) const { lilv_world_free (world); }
    };

    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };

    using World = std::unique_ptr<LilvWorld, WorldDeleter>;
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    juce::String toString (const LilvNode* node)
    {
        return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
    }

    /** Takes a node lilv hands over to the caller. */
    juce::String takeString (LilvNode* node)
    {
        const Node owned { node };
        return toString (owned.get());
    }

    Node bundleUriOf (LilvWorld* world, const juce::File& folder)
    {
        // lilv takes a bundle as a file URI ending in a slash.
        const auto path = folder.getFullPathName() + "/";
        return Node { lilv_new_file_uri (world, nullptr, path.toRawUTF8()) };
    }

    bool isGenerator (const LilvPluginClasses* classes, const LilvPluginClass* pluginClass, const LilvNode* generator)
    {
        // As JUCE decides it: the class or any class above it is lv2:GeneratorPlugin.
        for (int depth = 0; pluginClass != nullptr && depth < 64; ++depth)
        {
            if (lilv_node_equals (lilv_plugin_class_get_uri (pluginClass), generator))
                return true;

            pluginClass = lilv_plugin_classes_get_by_uri (classes, lilv_plugin_class_get_parent_uri (pluginClass));
        }

        return false;
    }
}

bool isLv2Bundle (const juce::File& folder)
{
    return folder.isDirectory() && folder.getChildFile ("manifest.ttl").existsAsFile();
}

juce::Array<juce::PluginDescription> describeLv2Bundle (const juce::File& bundle,
                                                         const juce::StringArray& coreDataFolders)
{
    juce::Array<juce::PluginDescription> results;

    if (! isLv2Bundle (bundle))
        return results;

    const World world { lilv_world_new() };

    for (const auto& folder : coreDataFolders)
    {
        const auto core = juce::File (folder).getChildFile ("core.lv2");

        if (isLv2Bundle (core))
        {
            lilv_world_load_bundle (world.get(), bundleUriOf (world.get(), core).get());
            break;
        }
    }

    lilv_world_load_bundle (world.get(), bundleUriOf (world.get(), bundle).get());
    lilv_world_load_specifications (world.get());
    lilv_world_load_plugin_classes (world.get());

    const Node audioPort { lilv_new_uri (world.get(), LILV_URI_AUDIO_PORT) };
    const Node inputPort { lilv_new_uri (world.get(), LILV_URI_INPUT_PORT) };
    const Node outputPort { lilv_new_uri (world.get(), LILV_URI_OUTPUT_PORT) };
    const Node generator { lilv_new_uri (world.get(), "http://lv2plug.in/ns/lv2core#GeneratorPlugin") };
    const auto* classes = lilv_world_get_plugin_classes (world.get());
    const auto* plugins = lilv_world_get_all_plugins (world.get());
    const auto modified = bundle.getLastModificationTime();

    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);
        const auto* pluginClass = lilv_plugin_get_class (plugin);

        juce::PluginDescription d;
        d.name = d.descriptiveName = takeString (lilv_plugin_get_name (plugin));
        d.manufacturerName = takeString (lilv_plugin_get_author_name (plugin));
        d.pluginFormatName = "LV2";
        d.numInputChannels = (int) lilv_plugin_get_num_ports_of_class (plugin, audioPort.get(), inputPort.get(), nullptr);
        d.numOutputChannels = (int) lilv_plugin_get_num_ports_of_class (plugin, audioPort.get(), outputPort.get(), nullptr);
        d.category = pluginClass != nullptr ? toString (lilv_plugin_class_get_label (pluginClass)) : juce::String();
        d.isInstrument = isGenerator (classes, pluginClass, generator.get());
        d.fileOrIdentifier = toString (lilv_plugin_get_uri (plugin));
        d.lastFileModTime = modified;
        d.lastInfoUpdateTime = juce::Time::getCurrentTime();

        // JUCE's own ID for an LV2 plug-in, so that a host's JUCE finds the entry as its own.
        d.deprecatedUid = d.uniqueId = juce::DefaultHashFunctions::generateHash (d.fileOrIdentifier,
                                                                                 std::numeric_limits<int>::max());
        results.add (d);
    }

    return results;
}
