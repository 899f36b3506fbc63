// The out-of-process scanner's own cost per file: its wall time for a trivial plug-in minus
// the bare run time of the same child command.
#include "BenchmarkSupport.h"

#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginFormats.h"

#include <iostream>

// Each pass times the bare command and then the scanner on the same plug-in, so a slow drift in
// the machine's load falls on both sums about equally.
int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dataRoot = bench::useTemporaryDataFolder();
    const juce::File executable (QV_SCANNER_EXECUTABLE);
    const juce::String plugin (QV_FIXTURE_TRIVIAL_VST);
    constexpr int runs = 100;

    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);
    // Index 0 must hold the format that the bare command names, VST, or the two times would cover
    // different work.
    auto& vst = *formats.getFormat (0);
    OutOfProcessScanner scanner ({}, executable);

    const juce::StringArray command { executable.getFullPathName(), "--scan-plugin", "--format", "VST", "--file", plugin };
    double bare = 0, scanned = 0;

    // 105 passes with the first five left out give exactly 100 in each sum, the number divided by
    // below.
    for (int i = 0; i < runs + 5; ++i)
    {
        const auto t0 = bench::nowMs();
        bench::runBare (command);
        const auto t1 = bench::nowMs();

        // A new array for each pass, so that the count below covers this scan alone.
        juce::OwnedArray<juce::PluginDescription> found;
        scanner.findPluginTypesFor (vst, found, plugin);
        const auto t2 = bench::nowMs();

        if (found.size() != 1)
        {
            std::cerr << "unexpected result" << std::endl;
            return 1;
        }

        if (i >= 5) // warm-up runs are not counted
        {
            bare += t1 - t0;
            scanned += t2 - t1;
        }
    }

    // Sums of 400 and 650 ms, for example, print 4, 6.5 and an overhead of 2.5.
    std::cout << "bare child:        " << bare / runs << " ms per file\n"
              << "through scanner:   " << scanned / runs << " ms per file\n"
              << "scanner overhead:  " << (scanned - bare) / runs << " ms per file (target: at most 5)\n";

    dataRoot.deleteRecursively();
    return 0;
}
