// How the cost of a scan's start and of the listing grows with the size of the state files.
// Each case runs at a size and at ten times that size, so a cost that grows faster than the
// files shows as a ratio well above 10:
//  1. A scan's start with a records file of failed files that are gone (the scan forgets them).
//  2. A scan's start with a crash marker that names every file of the scanned folder (a run
//     that died with them all in flight), a blank line after each: each is to be scanned
//     alone, first.
//  3. "--list" (the table) over a cache of that many plug-ins, as a whole process.
// The data folder is in the system's folder for temporary files: on a disk there, case 1
// also pays for every wait for the disk; on tmpfs, such waits cost nearly nothing.
//
// Usage: qv_bench_state_file_size [RECORDS [MARKER_LINES [PLUGINS [RUNS]]]]
// Defaults 5000, 3000, 10000 and 3 runs, the median quoted; 0 leaves a case out.
#include "BenchmarkSupport.h"

#include "state/DataFolder.h"
#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
    const juce::File nowhere ("/nowhere/scanner");

    /** The median of the runs' milliseconds. */
    double medianMs (int runs, const std::function<double()>& run)
    {
        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
            times.push_back (run());

        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    }

    /** Prints the cost at the size and at ten times it, each the median of the runs. */
    void printGrowth (const char* heading, const char* unit, int size, int runs,
                      const std::function<double (int)>& cost)
    {
        std::cout << heading << ":\n";
        double ms[2] = {};

        for (int i = 0; i < 2; ++i)
        {
            const auto count = i == 0 ? size : 10 * size;
            ms[i] = medianMs (runs, [&] { return cost (count); });
            std::cout << "  " << count << " " << unit << ": " << ms[i] << " ms, " << ms[i] * 1000.0 / count
                      << " us each\n";
        }

        std::cout << "  10x the size, cost x " << ms[1] / ms[0] << " (linear: about 10)\n";
    }

    /** Case 1: a scan of an empty folder, whose start finds records of files that are gone. */
    double startWithRecordsOfGoneFiles (int count)
    {
        const auto root = bench::useTemporaryDataFolder();
        const auto empty = root.getChildFile ("plugins");
        empty.createDirectory();
        getDataFolder().createDirectory();

        juce::MemoryOutputStream lines;

        for (int i = 0; i < count; ++i)
        {
            ScanRecord record;
            record.failed = true;
            record.lastAttempt = { juce::Time::currentTimeMillis(), 120, "crashed, signal 11", {}, {} };
            lines << ScanRecords::toLine ("/gone/Plugin" + juce::String (i) + ".so", record) << "\n";
        }

        getDataFile (DataFileNames::scanRecords).replaceWithData (lines.getData(), lines.getDataSize());

        const auto run = bench::runEngineScan ({ empty.getFullPathName() }, nowhere);
        ScanRecords after;
        after.load (getDataFile (DataFileNames::scanRecords));

        if (! after.getRecords().empty())
            std::cerr << "the scan kept " << after.getRecords().size() << " records of files that are gone\n";

        root.deleteRecursively();
        return run.totalMs;
    }

    /** Case 2: a folder of files that are no plug-ins, all named by the crash marker. The
        scanner cannot start, so the scan ends after its first two files: what remains is its
        start.
    */
    double startWithLongCrashMarker (int count)
    {
        const auto root = bench::useTemporaryDataFolder();
        const auto folder = root.getChildFile ("plugins");
        folder.createDirectory();
        getDataFolder().createDirectory();
        juce::StringArray named;

        for (int i = 0; i < count; ++i)
        {
            const auto file = folder.getChildFile ("Plugin" + juce::String (i) + ".so");
            file.replaceWithText ("not really a plug-in");
            named.add (file.getFullPathName());
        }

        // A blank line after each name: the reader drops blank lines, and must do so in one pass.
        getDataFile (DataFileNames::loadingMarker).replaceWithText (named.joinIntoString ("\r\n\r\n"));

        const auto run = bench::runEngineScan ({ folder.getFullPathName() }, nowhere);

        const auto lastNamed = "Scanning alone first (loading when the previous session ended): " + named[count - 1];

        if (! run.lines.contains (lastNamed))
            std::cerr << "the marker's files were not taken to be scanned alone\n";

        root.deleteRecursively();
        return run.totalMs;
    }

    /** Case 3: the command line's table of a cache of that many plug-ins. */
    double listTable (const juce::File& root, int count, int runs)
    {
        getDataFolder().createDirectory();
        juce::XmlElement cache ("KNOWNPLUGINS");
        const char* vendors[] = { "Acme Audio", "Blue Cat", "Calf", "Dexed", "Eventide", "FabFilter" };
        const char* categories[] = { "Fx", "Instrument|Synth", "Fx|EQ", "Fx|Reverb", "Fx|Delay" };

        // Written straight to the file: KnownPluginList::addType checks every entry it holds.
        for (int i = 0; i < count; ++i)
        {
            juce::PluginDescription d;
            d.name = "Plugin " + juce::String (i);
            d.pluginFormatName = i % 2 == 0 ? "VST3" : "VST";
            d.manufacturerName = vendors[i % 6];
            d.category = categories[i % 5];
            const auto name = "lib/Plugin " + juce::String (i) + (i % 2 == 0 ? ".vst3" : ".so");
            d.fileOrIdentifier = root.getChildFile (name).getFullPathName();
            d.uniqueId = d.deprecatedUid = i + 1;
            d.numInputChannels = 2;
            d.numOutputChannels = 2;
            cache.addChildElement (d.createXml().release());
        }

        cache.writeTo (getDataFile (DataFileNames::pluginCache));

        const auto timeList = []
        {
            const auto start = bench::nowMs();
            const auto status = bench::runBare ({ QV_CLI_EXECUTABLE, "--list" });

            if (status != 0)
                std::cerr << "--list ended with status " << status << "\n";

            return bench::nowMs() - start;
        };

        return medianMs (runs, timeList);
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto argument = [&] (int index, int fallback)
    { return argc > index ? juce::String (argv[index]).getIntValue() : fallback; };
    const int records = argument (1, 5000), markerLines = argument (2, 3000), plugins = argument (3, 10000);
    const int runs = juce::jmax (1, argument (4, 3));

    std::cout << juce::SystemStats::getNumCpus() << " processors, median of " << runs << " runs\n";

    if (records > 0)
        printGrowth ("scan's start, records of failed files that are gone", "records", records, runs,
                     startWithRecordsOfGoneFiles);

    if (markerLines > 0)
        printGrowth ("scan's start, a crash marker naming every file of the folder", "lines", markerLines, runs,
                     startWithLongCrashMarker);

    // The cache is written once per size; only the listing is run again.
    const auto listInNewFolder = [runs] (int count)
    {
        const auto root = bench::useTemporaryDataFolder();
        const auto ms = listTable (root, count, runs);
        root.deleteRecursively();
        return ms;
    };

    if (plugins > 0)
        printGrowth ("--list, the table", "plug-ins", plugins, 1, listInNewFolder);

    return 0;
}
