#include "scanning/Lv2Bundle.h"

#include <lilv/lilv.h>
#include <serd/serd.h>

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

        // A plug-in whose data cannot be read whole (a missing or broken data file, no name,
        // no binary) is one no host can open; lilv's hosts leave it out too.
        if (! lilv_plugin_verify (plugin))
            continue;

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

namespace
{
    /** What a read of a manifest saw: whether it declared something that a describe would load. */
    struct ManifestRead
    {
        SerdEnv* env = nullptr;
        bool declaresSomething = false;

        static SerdStatus setBase (void* handle, const SerdNode* uri)
        {
            return serd_env_set_base_uri (static_cast<ManifestRead*> (handle)->env, uri);
        }

        static SerdStatus setPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
        {
            return serd_env_set_prefix (static_cast<ManifestRead*> (handle)->env, name, uri);
        }

        static SerdStatus readStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode*,
                                         const SerdNode* predicate, const SerdNode* object, const SerdNode*,
                                         const SerdNode*)
        {
            auto& read = *static_cast<ManifestRead*> (handle);

            if (! read.declaresSomething && expand (read.env, predicate) == rdfType)
            {
                const auto type = expand (read.env, object);
                read.declaresSomething = type == lv2Plugin || type == dynamicManifest;
            }

            return SERD_SUCCESS;
        }

        static SerdStatus ignoreError (void*, const SerdError*) { return SERD_SUCCESS; }

        static juce::String expand (const SerdEnv* env, const SerdNode* node)
        {
            auto expanded = serd_env_expand_node (env, node);
            const auto text = expanded.buf != nullptr ? juce::String::fromUTF8 ((const char*) expanded.buf, (int) expanded.n_bytes)
                                                      : juce::String();
            serd_node_free (&expanded);
            return text;
        }

        static constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
        static constexpr const char* lv2Plugin = "http://lv2plug.in/ns/lv2core#Plugin";
        static constexpr const char* dynamicManifest = "http://lv2plug.in/ns/ext/dynmanifest#DynManifest";
    };
}

bool declaresNoLv2Plugin (const juce::File& bundle)
{
    if (! isLv2Bundle (bundle))
        return false;

    const auto manifest = bundle.getChildFile ("manifest.ttl").getFullPathName();
    const auto baseUri = juce::URL (juce::File (manifest)).toString (false);
    auto base = serd_node_from_string (SERD_URI, (const uint8_t*) baseUri.toRawUTF8());

    ManifestRead read;
    read.env = serd_env_new (&base);

    auto* reader = serd_reader_new (SERD_TURTLE, &read, nullptr, ManifestRead::setBase, ManifestRead::setPrefix,
                                    ManifestRead::readStatement, nullptr);
    serd_reader_set_error_sink (reader, ManifestRead::ignoreError, nullptr);

    const auto status = serd_reader_read_file (reader, (const uint8_t*) manifest.toRawUTF8());

    serd_reader_free (reader);
    serd_env_free (read.env);
    return status == SERD_SUCCESS && ! read.declaresSomething;
}
