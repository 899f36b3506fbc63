// Prints what the "Plug-ins" view costs with a library of 50,000 plug-ins (or the number given
// as the first argument): reading the data folder into rows, filtering and sorting them, and
// painting and scrolling the table. A user filters and sorts by typing and clicking, so each
// must feel immediate (about 100 ms), and a paint must fit a frame (about 16 ms).
//
// The data folder is a temporary one (XDG_CONFIG_HOME), filled as a first scan of that many
// files would leave it: a cache, a record with a last attempt per file, and a last scan that
// found them all new. Run it with a display (xvfb-run).

#include "state/DataFolder.h"
#include "state/LastScanSummary.h"
#include "state/ScanRecords.h"
#include "ui/PluginTable.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace
{
    double now() { return juce::Time::getMillisecondCounterHiRes(); }

    template <typename Work>
    double medianMs (int runs, Work&& work)
    {
        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = now();
            work();
            times.push_back (now() - start);
        }

        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    }

    // Written straight to the files: KnownPluginList::addType checks every entry it holds, so
    // filling one with 50,000 would take minutes.
    void fillDataFolder (const juce::File& dataFolder, int numPlugins)
    {
        dataFolder.createDirectory();
        juce::XmlElement cache ("KNOWNPLUGINS");
        juce::MemoryOutputStream records;
        LastScanSummary lastScan;
        lastScan.finishedAt = juce::Time::currentTimeMillis();
        const char* vendors[] = { "Acme Audio", "Blue Cat", "Calf", "Dexed", "Eventide", "FabFilter" };
        const char* categories[] = { "Fx", "Instrument|Synth", "Fx|EQ", "Fx|Reverb", "Fx|Delay" };

        for (int i = 0; i < numPlugins; ++i)
        {
            juce::PluginDescription d;
            d.name = "Plugin " + juce::String (i);
            d.pluginFormatName = i % 2 == 0 ? "VST3" : "VST";
            d.manufacturerName = vendors[i % 6];
            d.category = categories[i % 5];
            d.fileOrIdentifier = "/usr/lib/vst/library/Plugin " + juce::String (i) + (i % 2 == 0 ? ".vst3" : ".so");
            d.uniqueId = d.deprecatedUid = i + 1;
            cache.addChildElement (d.createXml().release());

            ScanRecord record;
            record.lastAttempt = { juce::Time::currentTimeMillis(), 120, "found 1 plug-in", {}, {} };
            records << ScanRecords::toLine (d.fileOrIdentifier, record) << "\n";
            lastScan.newPlugins.push_back ({ d.fileOrIdentifier, d.createIdentifierString() });
        }

        cache.writeTo (dataFolder.getChildFile (DataFileNames::pluginCache));
        dataFolder.getChildFile (DataFileNames::scanRecords).replaceWithData (records.getData(), records.getDataSize());
        lastScan.save (dataFolder.getChildFile (DataFileNames::lastScan));
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const int numPlugins = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 50000;

    const auto home = juce::File::createTempFile ("qv-table-bench");
    home.createDirectory();
    const juce::ScopeGuard removeHome { [&] { home.deleteRecursively(); } };
    setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto fillStart = now();
    fillDataFolder (getDataFolder(), numPlugins);
    std::cout << numPlugins << " plug-ins written in " << juce::roundToInt (now() - fillStart) << " ms\n";

    PluginTable table;
    table.setSize (900, 400);
    auto& list = table.getTable();

    const auto readMs = medianMs (3, [&] { table.reload(); });
    std::cout << "reading the data folder into the view (median of 3): " << readMs << " ms\n";

    auto rows = table.getRows();
    const auto filterMs = medianMs (5, [&] { rows.setFilter ("Plugin 4"); rows.setFilter ({}); }) / 2.0;
    std::cout << "filtering (median of 5): " << filterMs << " ms\n";

    int column = PluginLibraryRows::name;
    const auto sortMs = medianMs (5, [&] { rows.setSort (column++ % 6 + 1, true); });
    std::cout << "sorting by a column (median of 5): " << sortMs << " ms\n";

    const auto selectAllMs = medianMs (3, [&] { list.selectRangeOfRows (0, numPlugins); list.deselectAllRows(); });
    std::cout << "selecting every row, and none again (median of 3): " << selectAllMs << " ms\n";

    juce::Image image (juce::Image::ARGB, 900, 400, true);
    const auto paintMs = medianMs (9, [&] { juce::Graphics g (image); table.paintEntireComponent (g, true); });
    std::cout << "painting the view (median of 9): " << paintMs << " ms\n";

    int position = 0;
    const auto scrollMs = medianMs (9, [&] {
        list.scrollToEnsureRowIsOnscreen ((position += 997) % numPlugins);
        juce::Graphics g (image);
        table.paintEntireComponent (g, true);
    });
    std::cout << "scrolling and painting (median of 9): " << scrollMs << " ms\n";
    return 0;
}
