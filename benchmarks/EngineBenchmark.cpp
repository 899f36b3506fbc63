// The engine's own cost per file.
//  1. A scan of 200 copies of a trivial plug-in against the bare child command per file, and
//     whether the cost per file grows as the cache grows.
//  2. An unchanged rescan of 10,000 and 20,000 tracked, cached files (no child may start).
#include "BenchmarkSupport.h"

#include "scanning/PluginScanner.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanFileTracker.h"

#include <iostream>

namespace
{
    struct ScanRun
    {
        double totalMs = 0;
        juce::Array<double> fileTimes; // when each file's result was taken over
        juce::StringArray lines;
    };

    ScanRun runScan (const juce::StringArray& folders, const juce::File& executable)
    {
        ScanRun run;
        bool done = false;
        PluginScanner scanner;
        scanner.scannerExecutable = executable;
        scanner.onLog = [&run] (const juce::String& line) { run.lines.add (line); };
        scanner.onProgress = [&run] (float, const juce::String&) { run.fileTimes.add (bench::nowMs()); };
        scanner.onComplete = [&done] (int, int) { done = true; };

        const auto start = bench::nowMs();
        scanner.startScan (folders);

        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        run.totalMs = bench::nowMs() - start;
        return run;
    }

    void manyCopies (const juce::File& executable, int count)
    {
        const auto folder = juce::File::createTempFile ("qvbench-copies");
        folder.createDirectory();

        for (int i = 0; i < count; ++i)
            juce::File (QV_FIXTURE_TRIVIAL_VST).copyFileTo (folder.getChildFile ("Trivial" + juce::String (i) + ".so"));

        double bare = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto t0 = bench::nowMs();
            bench::runBare ({ executable.getFullPathName(), "--scan-plugin", "--format", "VST", "--file",
                              folder.getChildFile ("Trivial" + juce::String (i) + ".so").getFullPathName() });
            bare += bench::nowMs() - t0;
        }

        const auto run = runScan ({ folder.getFullPathName() }, executable);
        const auto perFile = run.totalMs / count;
        const auto& t = run.fileTimes;
        const int quarter = t.size() / 4;

        std::cout << count << " trivial plug-ins:\n"
                  << "  bare child:            " << bare / count << " ms per file\n"
                  << "  engine:                " << perFile << " ms per file\n"
                  << "  engine adds:           " << perFile - bare / count << " ms per file (target: at most 25)\n";

        if (quarter > 1)
            std::cout << "  first quarter:         " << (t[quarter] - t[0]) / quarter << " ms per file\n"
                      << "  last quarter:          " << (t.getLast() - t[t.size() - 1 - quarter]) / quarter << " ms per file\n";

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

        const auto run = runScan ({ tree.getFullPathName() }, juce::File ("/nowhere/scanner"));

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
    const int copies = argc > 1 ? juce::String (argv[1]).getIntValue() : 200;

    auto root = bench::useTemporaryDataFolder();
    manyCopies (executable, copies);
    root.deleteRecursively();

    std::cout << "unchanged rescan:\n";
    double perFile10k = 0;

    for (int count : { 10000, 20000 })
    {
        root = bench::useTemporaryDataFolder();
        const auto times = unchangedRescan (count);
        const auto ms = times.total;
        std::cout << "  " << count << " files: " << ms << " ms, " << ms * 1000.0 / count << " us per file (target: at most 100)\n"
                  << "    of which the cache load: " << times.cacheLoad << " ms; the rest: "
                  << (ms - times.cacheLoad) * 1000.0 / count << " us per file\n";

        if (count == 10000)
            perFile10k = ms;
        else
            std::cout << "  20,000 / 10,000:       " << ms / perFile10k << " (target: at most 2.2)\n";

        root.deleteRecursively();
    }

    return 0;
}
