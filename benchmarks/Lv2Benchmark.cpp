// LV2 scanned by the command line, against what a host without isolation pays, in one run.
//
// First scan: every LV2 bundle of the folders, by the command line with its default number of
// files at once and a fresh data folder (each bundle described in a child of its own), against
// describing them all in this one process with one lilv world, as hosts that do not isolate
// LV2 do: each bundle loaded into the world (and once more with lilv_world_load_all over the
// same folders), then every plug-in described as the scanner's child describes it (verified,
// name, author, class label, audio ports). The describer reads data alone, as the child does:
// neither opens a plug-in's library.
//
// Unchanged rescan: the command line's second scan of the same bundles, against an unchanged
// rescan of as many copies of the VST3 fixture bundle, each holding as many files as one of
// the LV2 bundles (a bundle's stamp reads every file in it), and an empty folder's scan, the
// cost of the program itself. Both rescans are given per bundle, whole and beyond the empty
// scan; as one is a few dozen milliseconds, a round takes the median of several of each.
//
// All of it alternates round by round, after one round that is not counted (the files' pages
// and the programs come into memory), and the medians of the rounds are printed. Last, each
// bundle alone in the bare scan child, once: no first scan is faster than its slowest bundle.
//
// Usage: qv_bench_lv2 [--rounds N] [--rescans N] [--cli PROGRAM] [FOLDER...]
#include "BenchmarkSupport.h"

#include "cli/CommandLineOptions.h"
#include "platform/UsableProcessors.h"
#include "scanning/PluginFormats.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
    constexpr const char* helpText =
        "Usage: qv_bench_lv2 [--rounds N] [--rescans N] [--cli PROGRAM] [FOLDER...]\n"
        "\n"
        "Times a first scan of every LV2 bundle in the folders by the command line (--formats LV2,\n"
        "default files at once, a fresh data folder each round) against describing them all in this\n"
        "one process with one lilv world; then the command line's unchanged rescan of the same\n"
        "bundles against an unchanged rescan of as many VST3 fixture bundles holding as many files.\n"
        "Prints the medians of the rounds.\n"
        "\n"
        "  FOLDER...      the folders to scan (default: those LV2_PATH names, else LV2's default folders)\n"
        "  --rounds N     rounds counted, after one that is not (default 5)\n"
        "  --rescans N    unchanged rescans of each kind in a round, their median taken (default 5)\n"
        "  --cli PROGRAM  another build of the command line to time (default: this build's)\n"
        "\n"
        "Run it under taskset -c 0,1 for two processors.\n";

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
    }

    /** The first three figures of /proc/loadavg: the last 1, 5 and 15 minutes. */
    juce::String loadAverage()
    {
        juce::StringArray fields;
        fields.addTokens (juce::File ("/proc/loadavg").loadFileAsString(), " ", {});
        fields.removeRange (3, fields.size());
        return fields.joinIntoString (" ");
    }

    juce::AudioPluginFormat* findLv2Format (juce::AudioPluginFormatManager& formats)
    {
        for (auto* format : formats.getFormats())
            if (format->getName() == "LV2")
                return format;

        return nullptr;
    }

    /** The folders a scan without folders walks: LV2_PATH's, else LV2's defaults. */
    juce::StringArray defaultFolders (juce::AudioPluginFormat& lv2)
    {
        juce::StringArray folders;

        if (const auto* value = std::getenv ("LV2_PATH"))
            folders.addTokens (juce::String::fromUTF8 (value), ":", {});
        else
            for (int i = 0; i < lv2.getDefaultLocationsToSearch().getNumPaths(); ++i)
                folders.add (lv2.getDefaultLocationsToSearch()[i].getFullPathName());

        // The command line refuses a folder that is not there, as a scan of nothing.
        juce::StringArray existing;

        for (const auto& folder : folders)
            if (folder.isNotEmpty() && juce::File (folder).isDirectory())
                existing.addIfNotAlreadyThere (juce::File (folder).getFullPathName());

        return existing;
    }

    /** core.lv2, where the scanner's child looks for it: the folders, then LV2's defaults. */
    juce::File findCoreBundle (juce::AudioPluginFormat& lv2, const juce::StringArray& folders)
    {
        auto candidates = folders;

        for (int i = 0; i < lv2.getDefaultLocationsToSearch().getNumPaths(); ++i)
            candidates.add (lv2.getDefaultLocationsToSearch()[i].getFullPathName());

        for (const auto& folder : candidates)
            if (const auto core = juce::File (folder).getChildFile ("core.lv2");
                core.getChildFile ("manifest.ttl").existsAsFile())
                return core;

        return {};
    }

    int countFilesIn (const juce::File& bundle)
    {
        int count = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (bundle, true, "*", juce::File::findFiles))
        {
            juce::ignoreUnused (entry);
            ++count;
        }

        return count;
    }

    //==============================================================================
    /** What a host keeps of one plug-in; kept so that none of the describing is left out. */
    struct Described
    {
        std::string uri, name, author, category;
        unsigned inputs = 0, outputs = 0;
    };

    void loadBundle (LilvWorld* world, const juce::File& bundle)
    {
        // lilv takes a bundle as a file URI ending in a slash.
        auto* uri = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
        lilv_world_load_bundle (world, uri);
        lilv_node_free (uri);
    }

    std::string takeString (LilvNode* node)
    {
        std::string text = node != nullptr ? lilv_node_as_string (node) : "";
        lilv_node_free (node);
        return text;
    }

    std::vector<Described> describeAll (LilvWorld* world)
    {
        auto* audio = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
        auto* input = lilv_new_uri (world, LILV_URI_INPUT_PORT);
        auto* output = lilv_new_uri (world, LILV_URI_OUTPUT_PORT);
        const auto* plugins = lilv_world_get_all_plugins (world);
        std::vector<Described> described;

        LILV_FOREACH (plugins, i, plugins)
        {
            const auto* plugin = lilv_plugins_get (plugins, i);

            if (! lilv_plugin_verify (plugin))
                continue;

            const auto* pluginClass = lilv_plugin_get_class (plugin);
            Described d;
            d.uri = lilv_node_as_uri (lilv_plugin_get_uri (plugin));
            d.name = takeString (lilv_plugin_get_name (plugin));
            d.author = takeString (lilv_plugin_get_author_name (plugin));
            d.category = pluginClass != nullptr ? lilv_node_as_string (lilv_plugin_class_get_label (pluginClass)) : "";
            d.inputs = lilv_plugin_get_num_ports_of_class (plugin, audio, input, nullptr);
            d.outputs = lilv_plugin_get_num_ports_of_class (plugin, audio, output, nullptr);
            described.push_back (std::move (d));
        }

        lilv_node_free (audio);
        lilv_node_free (input);
        lilv_node_free (output);
        return described;
    }

    /** Processor seconds (user and system) of this process, or of its children waited for. */
    double processorSeconds (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    struct Description
    {
        double seconds = 0, loadingSeconds = 0;
        size_t plugins = 0;
    };

    /** Every bundle loaded into one world, then every plug-in described; the world freed. */
    Description describeInOneWorld (const juce::StringArray& bundles, const juce::File& core)
    {
        const auto start = bench::nowMs();
        auto* world = lilv_world_new();

        if (core != juce::File() && ! bundles.contains (core.getFullPathName()))
            loadBundle (world, core);

        for (const auto& bundle : bundles)
            loadBundle (world, juce::File (bundle));

        lilv_world_load_specifications (world);
        lilv_world_load_plugin_classes (world);
        const auto loaded = bench::nowMs();
        const auto described = describeAll (world);
        lilv_world_free (world);
        return { (bench::nowMs() - start) / 1000.0, (loaded - start) / 1000.0, described.size() };
    }

    /** lilv's own walk of the folders (LV2_PATH set to them), then every plug-in described. */
    Description describeWithLoadAll (const juce::StringArray& folders, const juce::File& core)
    {
        const auto* previous = std::getenv ("LV2_PATH");
        const std::string saved = previous != nullptr ? previous : "";
        setenv ("LV2_PATH", folders.joinIntoString (":").toRawUTF8(), 1);

        const auto start = bench::nowMs();
        auto* world = lilv_world_new();

        if (core != juce::File() && ! folders.contains (core.getParentDirectory().getFullPathName()))
            loadBundle (world, core);

        lilv_world_load_all (world);
        const auto loaded = bench::nowMs();
        const auto described = describeAll (world);
        lilv_world_free (world);
        const Description result { (bench::nowMs() - start) / 1000.0, (loaded - start) / 1000.0, described.size() };

        if (previous != nullptr)
            setenv ("LV2_PATH", saved.c_str(), 1);
        else
            unsetenv ("LV2_PATH");

        return result;
    }

    //==============================================================================
    struct CommandRun
    {
        double seconds = 0, processorSeconds = 0;
        int status = 0;
    };

    /** One run of the command line over the folders, in the data folder XDG_CONFIG_HOME names now. */
    CommandRun runCommandLine (const juce::String& cli, const juce::String& formats, const juce::StringArray& folders)
    {
        juce::StringArray arguments { cli, "--formats", formats, "--" };
        arguments.addArray (folders);

        const auto processorsBefore = processorSeconds (RUSAGE_CHILDREN);
        const auto start = bench::nowMs();
        const auto status = bench::runBare (arguments);
        return { (bench::nowMs() - start) / 1000.0, processorSeconds (RUSAGE_CHILDREN) - processorsBefore, status };
    }

    int countCachedPlugins (const juce::File& dataRoot)
    {
        const auto cache = dataRoot.getChildFile ("config/QV/Host/scannedplugins.xml").loadFileAsString();
        int count = 0;

        for (int at = cache.indexOf ("<PLUGIN "); at >= 0; at = cache.indexOf (at + 1, "<PLUGIN "))
            ++count;

        return count;
    }

    /** As many copies of the VST3 fixture bundle as there are LV2 bundles, the i-th holding as
        many files as the i-th LV2 bundle: its module (a hard link) and small files beside it,
        where a bundle's stamp counts them.
    */
    juce::File makeVst3Copies (const juce::File& folder, const std::vector<int>& filesPerBundle)
    {
        const juce::File fixture (QV_FIXTURE_TRIVIAL_VST3);
        const auto stem = fixture.getFileNameWithoutExtension();
        juce::Array<juce::File> fixtureFiles;

        for (const auto& entry : juce::RangedDirectoryIterator (fixture, true, "*", juce::File::findFiles))
            fixtureFiles.add (entry.getFile());

        folder.createDirectory();
        const auto extra = folder.getChildFile ("extra.dat");
        extra.replaceWithText ("a file of a bundle's data\n");

        for (size_t i = 0; i < filesPerBundle.size(); ++i)
        {
            const auto name = stem + juce::String ((int) i);
            const auto bundle = folder.getChildFile (name + ".vst3");
            juce::File moduleFolder;

            for (const auto& file : fixtureFiles)
            {
                auto relative = file.getRelativePathFrom (fixture);

                if (file.getFileNameWithoutExtension() == stem)
                {
                    relative = relative.dropLastCharacters (file.getFileName().length()) + name
                             + file.getFileExtension();
                    moduleFolder = bundle.getChildFile (relative).getParentDirectory();
                }

                bundle.getChildFile (relative).getParentDirectory().createDirectory();
                bench::makeHardLink (file, bundle.getChildFile (relative));
            }

            for (int k = fixtureFiles.size(); k < filesPerBundle[i]; ++k)
                bench::makeHardLink (extra, moduleFolder.getChildFile ("data" + juce::String (k) + ".dat"));
        }

        extra.deleteFile();
        return folder;
    }

    juce::String figure (double value, int places) { return juce::String (value, places).paddedLeft (' ', 9); }

    void row (const juce::String& what, const std::vector<double>& seconds)
    {
        std::cout << "  " << what.paddedRight (' ', 40) << figure (median (seconds), 3)
                  << figure (*std::min_element (seconds.begin(), seconds.end()), 3)
                  << figure (*std::max_element (seconds.begin(), seconds.end()), 3) << "\n";
    }

    void perBundleRow (const juce::String& what, const std::vector<double>& perBundle,
                       const std::vector<double>& beyondEmpty)
    {
        std::cout << "  " << what.paddedRight (' ', 40) << figure (median (perBundle), 2)
                  << figure (median (beyondEmpty), 2) << "\n";
    }

    /** A figure of a run that failed would time something else: the benchmark stops. Returns
        the run's seconds.
    */
    double checkRun (const char* what, const CommandRun& run)
    {
        if (run.status != 0)
        {
            std::cout << std::flush;
            std::cerr << what << ": the command line ended with status " << run.status << "\n";
            std::exit (1);
        }

        return run.seconds;
    }

    /** Points the command line at a data folder made by bench::useTemporaryDataFolder. */
    void useDataFolder (const juce::File& root)
    {
        setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    }

    /** Each bundle alone in the bare scan child, one after the other: the sum, and the slowest. */
    void reportBundlesAlone (const juce::String& cli, const juce::StringArray& bundles)
    {
        double sum = 0, slowest = 0;
        juce::String slowestBundle;

        for (const auto& bundle : bundles)
        {
            const auto start = bench::nowMs();
            bench::runBare ({ cli, "--scan-plugin", "--format", "LV2", "--file", bundle });
            const auto seconds = (bench::nowMs() - start) / 1000.0;
            sum += seconds;

            if (seconds > slowest)
            {
                slowest = seconds;
                slowestBundle = bundle;
            }
        }

        std::cout << "  each bundle alone in the scan child: " << juce::String (sum, 3) << " s in all, the slowest "
                  << juce::String (slowest, 3) << " s (" << slowestBundle << ")\n";
    }
}

int main (int argc, char* argv[])
{
    int rounds = 5, rescansPerRound = 5;
    juce::String cli = QV_CLI_EXECUTABLE;
    juce::StringArray folders;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (argument == "--help" || argument == "-h")
        {
            std::cout << helpText;
            return 0;
        }

        if (argument == "--rounds" && hasValue)
            rounds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--rescans" && hasValue)
            rescansPerRound = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--cli" && hasValue)
            cli = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]).getFullPathName();
        else if (argument.startsWith ("-"))
        {
            std::cerr << helpText;
            return 2;
        }
        else
            folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName());
    }

    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);
    auto* lv2 = findLv2Format (formats);

    if (lv2 == nullptr)
    {
        std::cerr << "This build scans no LV2.\n";
        return 1;
    }

    if (folders.isEmpty())
        folders = defaultFolders (*lv2);

    juce::FileSearchPath searchPath;

    for (const auto& folder : folders)
        searchPath.add (juce::File (folder));

    const auto bundles = lv2->searchPathsForPlugins (searchPath, true, false);
    const auto core = findCoreBundle (*lv2, folders);

    if (bundles.isEmpty())
    {
        std::cerr << "No LV2 bundle in " << folders.joinIntoString (", ") << "\n" << helpText;
        return 2;
    }

    std::vector<int> filesPerBundle;

    for (const auto& bundle : bundles)
        filesPerBundle.push_back (countFilesIn (juce::File (bundle)));

    int totalFiles = 0;

    for (auto count : filesPerBundle)
        totalFiles += count;

    const auto work = juce::File::createTempFile ("qvbench-lv2");
    const auto vst3Folder = makeVst3Copies (work.getChildFile ("vst3"), filesPerBundle);
    const auto emptyFolder = work.getChildFile ("empty");
    emptyFolder.createDirectory();

    std::cout << "Bundles: " << bundles.size() << " in " << folders.joinIntoString (", ") << " ("
              << totalFiles << " files, " << juce::String ((double) totalFiles / bundles.size(), 1) << " a bundle)\n"
              << "Processors: " << countUsableProcessors() << " (default files at once: "
              << CommandLineOptions::getDefaultJobs() << "), load average " << loadAverage() << " at the start\n"
              << "Command line: " << cli << "\n";

    // The VST3 copies' first scan, once: each round times only their unchanged rescan.
    const auto vst3Data = bench::useTemporaryDataFolder (work);
    checkRun ("VST3 first scan", runCommandLine (cli, "VST3", { vst3Folder.getFullPathName() }));
    const auto vst3Cached = countCachedPlugins (vst3Data);

    std::vector<double> oneWorld, oneWorldLoading, oneWorldProcessors, loadAll;
    std::vector<double> firstScans, firstProcessors, firstRatios, lv2Rescans, vst3Rescans, empties;
    std::vector<double> lv2PerBundle, vst3PerBundle, lv2Beyond, vst3Beyond, perBundleRatios;
    size_t described = 0, describedByLoadAll = 0;
    int lv2Cached = 0;

    for (int round = -1; round < rounds; ++round)
    {
        const auto processorsBefore = processorSeconds (RUSAGE_SELF);
        const auto world = describeInOneWorld (bundles, core);
        const auto worldProcessors = processorSeconds (RUSAGE_SELF) - processorsBefore;
        const auto all = describeWithLoadAll (folders, core);

        const auto lv2Data = bench::useTemporaryDataFolder (work);
        const auto emptyData = bench::useTemporaryDataFolder (work);
        useDataFolder (lv2Data);
        const auto first = runCommandLine (cli, "LV2", folders);
        checkRun ("LV2 first scan", first);
        lv2Cached = countCachedPlugins (lv2Data);

        // A rescan is a few dozen milliseconds: each round takes the median of several, the
        // three kinds in turn.
        std::vector<double> lv2Runs, vst3Runs, emptyRuns;

        for (int repeat = 0; repeat < rescansPerRound; ++repeat)
        {
            useDataFolder (lv2Data);
            lv2Runs.push_back (checkRun ("LV2 rescan", runCommandLine (cli, "LV2", folders)));
            useDataFolder (vst3Data);
            vst3Runs.push_back (checkRun ("VST3 rescan",
                                          runCommandLine (cli, "VST3", { vst3Folder.getFullPathName() })));
            useDataFolder (emptyData);
            emptyRuns.push_back (checkRun ("An empty folder's scan",
                                           runCommandLine (cli, "LV2", { emptyFolder.getFullPathName() })));
        }

        lv2Data.deleteRecursively();
        emptyData.deleteRecursively();
        const auto again = median (lv2Runs), vst3 = median (vst3Runs), empty = median (emptyRuns);
        described = world.plugins;
        describedByLoadAll = all.plugins;

        if (round < 0)
            continue;

        const auto n = (double) bundles.size();
        oneWorld.push_back (world.seconds);
        oneWorldLoading.push_back (world.loadingSeconds);
        oneWorldProcessors.push_back (worldProcessors);
        firstProcessors.push_back (first.processorSeconds);
        loadAll.push_back (all.seconds);
        firstScans.push_back (first.seconds);
        firstRatios.push_back (first.seconds / world.seconds);
        lv2Rescans.push_back (again);
        vst3Rescans.push_back (vst3);
        empties.push_back (empty);
        lv2PerBundle.push_back (again * 1000.0 / n);
        vst3PerBundle.push_back (vst3 * 1000.0 / n);
        lv2Beyond.push_back ((again - empty) * 1000.0 / n);
        vst3Beyond.push_back ((vst3 - empty) * 1000.0 / n);
        perBundleRatios.push_back (again / vst3);
    }

    std::cout << "Plug-ins: " << described << " described in one world (" << describedByLoadAll
              << " by lilv_world_load_all), " << lv2Cached << " cached by the command line; "
              << vst3Cached << " VST3 copies cached\n\n"
              << "First scan                                   median      min      max (s)\n";
    row ("one process, each bundle into one world", oneWorld);
    row ("one process, lilv_world_load_all", loadAll);
    row ("command line, --formats LV2", firstScans);
    reportBundlesAlone (cli, bundles);
    std::cout << "  command line / one world: " << juce::String (median (firstRatios), 2) << " (median of " << rounds
              << " rounds; target at most 2)\n"
              << "  one world: " << juce::String (median (oneWorldLoading), 3)
              << " s loading the bundles' manifests, the rest reading the plug-ins' data to describe them; "
              << juce::String (median (oneWorldProcessors), 3) << " processor s\n"
              << "  command line: " << juce::String (median (firstProcessors), 3)
              << " processor s, its children's included\n\n"
              << "Unchanged rescan                             median      min      max (s)\n";
    row ("LV2, " + juce::String (bundles.size()) + " bundles", lv2Rescans);
    row ("VST3, " + juce::String (bundles.size()) + " bundles of " + juce::String (totalFiles) + " files", vst3Rescans);
    row ("an empty folder (the program alone)", empties);
    std::cout << "  per bundle                                    whole   beyond empty (ms)\n";
    perBundleRow ("LV2", lv2PerBundle, lv2Beyond);
    perBundleRow ("VST3", vst3PerBundle, vst3Beyond);
    std::cout << "  LV2 / VST3 rescan: " << juce::String (median (perBundleRatios), 2) << " (median of " << rounds
              << " rounds; target at most 1)\n"
              << "Load average " << loadAverage() << " at the end\n";

    work.deleteRecursively();
    return 0;
}
