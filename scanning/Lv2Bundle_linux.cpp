/*
 * Reads LV2 bundles in two ways. describeLv2Bundle loads one bundle and the core data into a
 * private lilv world and turns each plug-in that verifies into a JUCE description.
 * declaresNoLv2Plugin and describeLv2DataProblem use serd alone: both go through readTurtle, which
 * feeds the parser's events to ManifestRead's static callbacks, and then look at the status and at
 * what the callbacks gathered. Neither builds a world nor touches a binary.
 */
#include "scanning/Lv2Bundle.h"

// By their folders under /usr/include: JUCE's module folders, searched first, carry copies of
// their own of these headers, and the describer compiles against the libraries it links.
#include <lilv-0/lilv/lilv.h>
#include <serd-0/serd/serd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace
{
    struct WorldDeleter
    {
        void operator() (LilvWorld* world) const { lilv_world_free (world); }
    };

    // For nodes the caller owns. Those borrowed from a plug-in or a class go through toString
    // instead and must not be freed.
    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };

    using World = std::unique_ptr<LilvWorld, WorldDeleter>;
    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    // Copies the text and leaves the node with its owner; null gives an empty string.
    juce::String toString (const LilvNode* node)
    {
        return node != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (node)) : juce::String();
    }

    /** Takes a node lilv hands over to the caller. */
    juce::String takeString (LilvNode* node)
    {
        // The node is freed on return, after toString has copied its text.
        const Node owned { node };
        return toString (owned.get());
    }

    Node bundleUriOf (LilvWorld* world, const juce::File& folder)
    {
        // lilv takes a bundle as a file URI ending in a slash.
        const auto path = folder.getFullPathName() + "/";
        return Node { lilv_new_file_uri (world, nullptr, path.toRawUTF8()) };
    }

    // The library URI is borrowed from the plug-in, but the parsed path is allocated for the
    // caller, so it is copied into a String and then released with lilv_free.
    juce::File binaryOf (const LilvPlugin* plugin)
    {
        const auto* uri = lilv_plugin_get_library_uri (plugin);

        if (uri == nullptr || ! lilv_node_is_uri (uri))
            return {};

        char* path = lilv_file_uri_parse (lilv_node_as_uri (uri), nullptr);

        if (path == nullptr)
            return {};

        const auto text = juce::String::fromUTF8 (path);
        lilv_free (path);
        return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    }

    // Climbs from the class to its parents, so an lv2:InstrumentPlugin misses on the first turn
    // and matches on the second, its parent being lv2:GeneratorPlugin. The limit of 64 turns ends
    // the climb when broken data makes a class its own ancestor.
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

std::vector<Lv2Plugin> describeLv2Bundle (const juce::File& bundle, const juce::StringArray& coreDataFolders)
{
    std::vector<Lv2Plugin> results;

    if (! isLv2Bundle (bundle))
        return results;

    // Declared before the nodes below, so that it is destroyed after them: a node must not outlive
    // its world.
    const World world { lilv_world_new() };

    for (const auto& folder : coreDataFolders)
    {
        const auto core = juce::File (folder).getChildFile ("core.lv2");

        if (isLv2Bundle (core))
        {
            // Brings in the class tree that isGenerator climbs and the labels used as categories.
            lilv_world_load_bundle (world.get(), bundleUriOf (world.get(), core).get());
            break;
        }
    }

    lilv_world_load_bundle (world.get(), bundleUriOf (world.get(), bundle).get());
    // The order matters: specifications are found through the bundles loaded so far, and plug-in
    // classes are read from the loaded specifications.
    lilv_world_load_specifications (world.get());
    lilv_world_load_plugin_classes (world.get());

    const Node audioPort { lilv_new_uri (world.get(), LILV_URI_AUDIO_PORT) };
    const Node inputPort { lilv_new_uri (world.get(), LILV_URI_INPUT_PORT) };
    const Node outputPort { lilv_new_uri (world.get(), LILV_URI_OUTPUT_PORT) };
    const Node generator { lilv_new_uri (world.get(), "http://lv2plug.in/ns/lv2core#GeneratorPlugin") };
    const auto* classes = lilv_world_get_plugin_classes (world.get());
    const auto* plugins = lilv_world_get_all_plugins (world.get());
    // The bundle folder's own time, shared by its plug-ins, not that of their binaries or data
    // files.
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
        // Counts the ports that belong to both classes; the null ends the list of classes. An
        // effect with two audio inputs, two audio outputs and one control input gives 2 here and 2
        // below.
        d.numInputChannels = (int) lilv_plugin_get_num_ports_of_class (plugin, audioPort.get(), inputPort.get(), nullptr);
        d.numOutputChannels = (int) lilv_plugin_get_num_ports_of_class (plugin, audioPort.get(), outputPort.get(), nullptr);
        // The label belongs to the class and the URI below to the plug-in, hence toString and not
        // takeString.
        d.category = pluginClass != nullptr ? toString (lilv_plugin_class_get_label (pluginClass)) : juce::String();
        d.isInstrument = isGenerator (classes, pluginClass, generator.get());
        d.fileOrIdentifier = toString (lilv_plugin_get_uri (plugin));
        d.lastFileModTime = modified;
        d.lastInfoUpdateTime = juce::Time::getCurrentTime();

        // JUCE's own ID for an LV2 plug-in, so that a host's JUCE finds the entry as its own.
        d.deprecatedUid = d.uniqueId = juce::DefaultHashFunctions::generateHash (d.fileOrIdentifier,
                                                                                 std::numeric_limits<int>::max());
        results.push_back ({ d, binaryOf (plugin) });
    }

    return results;
}

namespace
{
    /** What a read of a manifest saw: whether it declared something that a describe would load. */
    struct ManifestRead
    {
        // Set by readTurtle for the length of one read and null outside it; the callbacks need it
        // to expand names.
        SerdEnv* env = nullptr;
        bool declaresSomething = false;

        // Follows a base directive in the file, so that relative URIs after it resolve against the
        // new base.
        static SerdStatus setBase (void* handle, const SerdNode* uri)
        {
            return serd_env_set_base_uri (static_cast<ManifestRead*> (handle)->env, uri);
        }

        // Without the prefixes recorded here, a name such as lv2:Plugin could not be expanded to
        // the full URI it is compared with.
        static SerdStatus setPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
        {
            return serd_env_set_prefix (static_cast<ManifestRead*> (handle)->env, name, uri);
        }

        static SerdStatus readStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode*,
                                         const SerdNode* predicate, const SerdNode* object, const SerdNode*,
                                         const SerdNode*)
        {
            auto& read = *static_cast<ManifestRead*> (handle);

            // Looks only at type statements: "a lv2:Plugin" has rdf:type as its predicate and the
            // plug-in class as its object. Once something is declared, later statements cannot
            // reset it.
            if (! read.declaresSomething && expand (read.env, predicate) == rdfType)
            {
                const auto type = expand (read.env, object);
                read.declaresSomething = type == lv2Plugin || type == dynamicManifest;
            }

            // Success even after a match, so that the rest of the file is still parsed and counts
            // towards the status.
            return SERD_SUCCESS;
        }

        // Keeps serd from printing the complaint to stderr; declaresNoLv2Plugin goes by the status
        // of the read.
        static SerdStatus ignoreError (void*, const SerdError*) { return SERD_SUCCESS; }

        /** Keeps the parser's first complaint, as "line 3: bad verb". */
        static SerdStatus keepError (void* handle, const SerdError* error)
        {
            auto& read = *static_cast<ManifestRead*> (handle);

            if (read.firstError.isEmpty() && error != nullptr)
            {
                char text[512] = {};
                va_list args;
                // Formatting consumes an argument list, so it works on a copy and leaves serd's
                // own untouched. A message too long for the buffer is cut short, still
                // null-terminated.
                va_copy (args, *error->args);
                std::vsnprintf (text, sizeof (text), error->fmt, args);
                va_end (args);
                read.firstError = "line " + juce::String (error->line) + ": " + juce::String::fromUTF8 (text).trim();
            }

            return SERD_SUCCESS;
        }

        /** A seeAlso that names a file of the bundle: the data lilv reads for its plug-ins. */
        static SerdStatus collectSeeAlso (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode*,
                                          const SerdNode* predicate, const SerdNode* object, const SerdNode*,
                                          const SerdNode*)
        {
            auto& read = *static_cast<ManifestRead*> (handle);

            if (expand (read.env, predicate) == rdfsSeeAlso)
                read.seeAlso.addIfNotAlreadyThere (expand (read.env, object));

            return SERD_SUCCESS;
        }

        juce::String firstError;
        juce::StringArray seeAlso;

        // Turns a prefixed or relative name into its full URI. The expanded node is a new one and
        // is freed here once its text is copied; a node that cannot be expanded gives an empty
        // string, which equals none of the URIs below.
        static juce::String expand (const SerdEnv* env, const SerdNode* node)
        {
            auto expanded = serd_env_expand_node (env, node);
            const auto text = expanded.buf != nullptr ? juce::String::fromUTF8 ((const char*) expanded.buf, (int) expanded.n_bytes)
                                                      : juce::String();
            serd_node_free (&expanded);
            return text;
        }

        static constexpr const char* rdfsSeeAlso = "http://www.w3.org/2000/01/rdf-schema#seeAlso";
        static constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
        static constexpr const char* lv2Plugin = "http://lv2plug.in/ns/lv2core#Plugin";
        static constexpr const char* dynamicManifest = "http://lv2plug.in/ns/ext/dynmanifest#DynManifest";
    };
}

namespace
{
    /** Reads one data file with serd, with the given sink for its statements. */
    SerdStatus readTurtle (const juce::File& file, ManifestRead& read, SerdStatementSink statements, SerdErrorSink errors)
    {
        // The file's own URL is the base, so that <tone.ttl> in a manifest expands to a file URL
        // inside the bundle. The base node only points at baseUri's bytes, which must therefore
        // live until the environment has been made.
        const auto path = file.getFullPathName();
        const auto baseUri = juce::URL (file).toString (false);
        auto base = serd_node_from_string (SERD_URI, (const uint8_t*) baseUri.toRawUTF8());
        read.env = serd_env_new (&base);

        // The read is the handle each callback casts back; with no free function given, it stays
        // the caller's.
        auto* reader = serd_reader_new (SERD_TURTLE, &read, nullptr, ManifestRead::setBase, ManifestRead::setPrefix,
                                        statements, nullptr);
        serd_reader_set_error_sink (reader, errors, &read);
        const auto status = serd_reader_read_file (reader, (const uint8_t*) path.toRawUTF8());

        serd_reader_free (reader);
        serd_env_free (read.env);
        // The environment is gone, but what the callbacks gathered stays in the read for the
        // caller.
        read.env = nullptr;
        return status;
    }
}

juce::String describeLv2DataProblem (const juce::File& bundle)
{
    if (! isLv2Bundle (bundle))
        return {};

    // The manifest goes first, as its seeAlso entries say which files to read next; the first
    // problem found is the answer.
    ManifestRead manifest;

    if (readTurtle (bundle.getChildFile ("manifest.ttl"), manifest, ManifestRead::collectSeeAlso, ManifestRead::keepError)
            != SERD_SUCCESS)
        return "manifest.ttl, " + (manifest.firstError.isNotEmpty() ? manifest.firstError : juce::String ("cannot be read"));

    for (const auto& uri : manifest.seeAlso)
    {
        const auto file = juce::URL (uri).getLocalFile();

        // Data of another bundle (an extension's) is that bundle's to answer for.
        if (! uri.startsWith ("file:") || ! file.isAChildOf (bundle))
            continue;

        const auto name = file.getRelativePathFrom (bundle);

        if (! file.existsAsFile())
            return name + " is missing";

        // A fresh read for each file, as keepError holds on to the first complaint. With no
        // statement sink the file is only parsed.
        ManifestRead data;

        if (readTurtle (file, data, nullptr, ManifestRead::keepError) != SERD_SUCCESS)
            return name + ", " + (data.firstError.isNotEmpty() ? data.firstError : juce::String ("cannot be read"));
    }

    return {};
}

bool declaresNoLv2Plugin (const juce::File& bundle)
{
    if (! isLv2Bundle (bundle))
        return false;

    ManifestRead read;
    const auto status = readTurtle (bundle.getChildFile ("manifest.ttl"), read, ManifestRead::readStatement,
                                    ManifestRead::ignoreError);
    // Both are needed: a manifest that broke off early may have declared a plug-in further down.
    return status == SERD_SUCCESS && ! read.declaresSomething;
}
