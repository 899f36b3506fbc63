// The engine's own cost per file.
//  1. A scan of 200 copies of a trivial plug-in against the bare child command per file.
//  2. One scan of 2,000 copies: the cost per file of the last 200 against the first 200, when
//     the list, the cache and the tracker hold nearly 2,000 entries against nearly none; and
//     one scan of 10,000 copies, which must finish.
//  3. An unchanged rescan of 10,000 and 50,000 tracked, cached files (no child may start).
// Arguments, all optional: the number of copies of parts 1, 2 and of the long scan; 0 leaves
// a part out.
#include "BenchmarkSupport.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanFileTracker.h"

#include <iostream>
#include <vector>

namespace
{
    /** A folder of plug-in files that are all the trivial plug-in: hard links, so that ten
        thousand of them take the room of one.
    */
    juce::File makeCopies (int count)
    {
        const auto folder = juce::File::createTempFile ("qvbench-copies");
        folder.createDirectory();
        const auto original = folder.getChildFile ("Trivial.so");
        juce::File (QV_FIXTURE_TRIVIAL_VST).copyFileTo (original);

        for (int i = 0; i < count; ++i)
            bench::makeHardLink (original, folder.getChildFile ("Trivial" + juce::String (i) + ".so"));

        original.deleteFile();
        return folder;
    }

    /** Milliseconds per file between the results of files first and first + count. */
    double perFileBetween (const juce::Array<double>& times, int first, int count)
    {
        return (times[first + count] - times[first]) / count;
    }

    /** Target 1: what the engine adds to each file over the bare child command. */
    void engineCostPerFile (const juce::File& executable, int count)
    {
        const auto folder = makeCopies (count);
        const auto bareCommand = [&] (int i)
        {
            return juce::StringArray { executable.getFullPathName(), "--scan-plugin", "--format", "VST", "--file",
                                       folder.getChildFile ("Trivial" + juce::String (i) + ".so").getFullPathName() };
        };

        for (int i = 0; i < 5; ++i) // warm-up
            bench::runBare (bareCommand (i));

        const auto bareStart = bench::nowMs();

        for (int i = 0; i < count; ++i)
            bench::runBare (bareCommand (i));

        const auto bare = (bench::nowMs() - bareStart) / count;
        const auto run = bench::runEngineScan ({ folder.getFullPathName() }, executable);
        const auto perFile = run.totalMs / count;

        std::cout << count << " trivial plug-ins:\n"
                  << "  bare child:            " << bare << " ms per file\n"
                  << "  engine:                " << perFile << " ms per file\n"
                  << "  engine adds:           " << perFile - bare << " ms per file (target: at most 3)\n";

        folder.deleteRecursively();
    }

    /** Target 2: the cost of a file with the list and the tracker full against nearly empty. */
    void costAsTheLibraryGrows (const juce::File& executable, int count, int window)
    {
        const auto folder = makeCopies (count);
        const auto run = bench::runEngineScan ({ folder.getFullPathName() }, executable);
        const auto& t = run.fileTimes;

        if (t.size() != count)
        {
            std::cerr << "expected " << count << " results, got " << t.size() << std::endl;
            folder.deleteRecursively();
            return;
        }

        const auto first = perFileBetween (t, 0, window);
        const auto last = perFileBetween (t, count - 1 - window, window);

        std::cout << count << " trivial plug-ins in one scan: " << run.totalMs / 1000.0 << " s, "
                  << run.totalMs / count << " ms per file\n"
                  << "  first " << window << " files:       " << first << " ms per file\n"
                  << "  last " << window << " files:        " << last << " ms per file\n"
                  << "  last / first:          " << last / first << " (target: at most 1.1)\n";

        folder.deleteRecursively();
    }

    struct RescanTimes { double total, cacheLoad; };

    RescanTimes unchangedRescan (int count)
    {
        const auto tree = juce::File::createTempFile ("qvbench-tree");
        juce::KnownPluginList unused;
        juce::XmlElement cache ("KNOWNPLUGINS");
        ScanFileTracker tracker;

        for (int i = 0; i < count; ++i)
        {
            const auto file = tree.getChildFile ("folder" + juce::String (i / 100)).getChildFile ("Plugin" + juce::String (i) + ".so");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("not really a plug-in");

            juce::PluginDescription d;
            d.name = "Plugin " + juce::String (i);
            d.pluginFormatName = "VST";
            d.fileOrIdentifier = file.getFullPathName();
            d.uniqueId = d.deprecatedUid = i + 1;
            d.lastFileModTime = file.getLastModificationTime();
            cache.addChildElement (d.createXml().release());
            tracker.updateFile (file.getFullPathName());
        }

        getDataFolder().createDirectory();
        cache.writeTo (getDataFile (DataFileNames::pluginCache));
        tracker.save (getDataFile (DataFileNames::fileTracker));

        const auto run = bench::runEngineScan ({ tree.getFullPathName() }, juce::File ("/nowhere/scanner"));

        // The cache load on its own, the part that once grew with the square of the cache.
        juce::KnownPluginList list;
        const auto loadStart = bench::nowMs();
        loadPluginCache (list, getDataFile (DataFileNames::pluginCache), {});
        const auto cacheLoad = bench::nowMs() - loadStart;

        if (! run.lines.contains ("Skipped " + juce::String (count) + " unchanged VST plugins")
            || run.lines.joinIntoString ("\n").contains ("Failed to start"))
            std::cerr << "unexpected log:\n" << run.lines.joinIntoString ("\n") << std::endl;

        tree.deleteRecursively();
        return { run.totalMs, cacheLoad };
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File executable (QV_SCANNER_EXECUTABLE);
    const auto argument = [&] (int index, int fallback) { return argc > index ? juce::String (argv[index]).getIntValue() : fallback; };
    const int shortScan = argument (1, 200), growingScan = argument (2, 2000), longScan = argument (3, 10000);

    std::cout << juce::SystemStats::getNumCpus() << " processors\n";

    // Every save waits for the disk (each file is synced before it replaces the old one): on
    // a slow disk that wait alone can dwarf everything else, so each figure comes twice, with
    // the data folder on the disk and in memory.
    const auto memory = bench::getMemoryFolder();
    std::vector<std::pair<juce::String, juce::File>> places { { "data folder on disk", juce::File() } };

    if (memory != juce::File())
        places.emplace_back ("data folder in memory", memory);

    for (auto& [place, parent] : places)
    {
        if (shortScan + growingScan + longScan <= 0)
            break;

        std::cout << "== " << place << "\n";

        if (shortScan > 0)
        {
            const auto root = bench::useTemporaryDataFolder (parent);
            engineCostPerFile (executable, shortScan);
            root.deleteRecursively();
        }

        for (auto [count, window] : { std::pair { growingScan, 200 }, std::pair { longScan, 1000 } })
        {
            if (count <= 0)
                continue;

            const auto root = bench::useTemporaryDataFolder (parent);
            costAsTheLibraryGrows (executable, count, std::max (1, std::min (window, count / 4)));
            root.deleteRecursively();
        }
    }

    std::cout << "unchanged rescan:\n";
    double perFile10k = 0;

    for (int count : { 10000, 50000 })
    {
        const auto root = bench::useTemporaryDataFolder();
        const auto times = unchangedRescan (count);
        const auto ms = times.total;
        std::cout << "  " << count << " files: " << ms << " ms, " << ms * 1000.0 / count << " us per file (target: at most 100)\n"
                  << "    of which the cache load: " << times.cacheLoad << " ms; the rest: "
                  << (ms - times.cacheLoad) * 1000.0 / count << " us per file\n";

        if (count == 10000)
            perFile10k = ms;
        else
            std::cout << "  per file, 50,000 / 10,000: " << ms / 5.0 / perFile10k << " (target: at most 1.1)\n";

        root.deleteRecursively();
    }

    return 0;
}
