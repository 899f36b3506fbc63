// The command-line scanner side by side with the bare child, on the same files in one run:
//  - the bare child command ("--scan-plugin") started once per file, one after the other;
//  - a whole scan by the command line with --jobs 1, one file at a time;
//  - a whole scan by the command line with its default number of files at once.
// Each is printed in seconds and as a ratio to the bare child.
//
// Usage: qv_bench_command_line [FOLDER...]
// Without folders it scans 300 hard links of the trivial VST fixture plus 100 of the JUCE
// effect; with folders, whatever the VST and VST3 walks find in them (e.g. /usr/lib/vst3).
#include "BenchmarkSupport.h"

#include "cli/CommandLineOptions.h"
#include "scanning/PluginFormats.h"

#include <iostream>
#include <thread>

namespace
{
    struct Candidate
    {
        juce::String format, file;
    };

    juce::Array<Candidate> findCandidates (const juce::StringArray& folders)
    {
        juce::AudioPluginFormatManager formats;
        addScannerFormats (formats);

        juce::FileSearchPath searchPath;

        for (auto& folder : folders)
            searchPath.add (juce::File (folder));

        juce::Array<Candidate> candidates;

        for (auto* format : formats.getFormats())
            for (auto& file : format->searchPathsForPlugins (searchPath, true, false))
                candidates.add ({ format->getName(), file });

        return candidates;
    }

    juce::StringArray makeFixtureFolder (const juce::File& folder)
    {
        folder.createDirectory();

        for (int i = 0; i < 300; ++i)
            bench::makeHardLink (juce::File (QV_FIXTURE_TRIVIAL_VST), folder.getChildFile ("Trivial" + juce::String (i) + ".so"));

        for (int i = 0; i < 100; ++i)
            bench::makeHardLink (juce::File (QV_FIXTURE_JUCE_EFFECT_VST), folder.getChildFile ("JuceEffect" + juce::String (i) + ".so"));

        return { folder.getFullPathName() };
    }

    /** Seconds for one scan of the folders by the command line, with a fresh data folder. */
    double timeCommandLine (const juce::StringArray& folders, const juce::StringArray& options)
    {
        bench::useTemporaryDataFolder();

        juce::StringArray arguments { QV_CLI_EXECUTABLE };
        arguments.addArray (options);
        arguments.add ("--");
        arguments.addArray (folders);

        const auto start = bench::nowMs();
        const auto status = bench::runBare (arguments);
        const auto seconds = (bench::nowMs() - start) / 1000.0;

        if (status != 0)
            std::cerr << "  (the command line ended with status " << status << ")\n";

        return seconds;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto work = juce::File::createTempFile ("qvbench-files");
    juce::StringArray folders;

    for (int i = 1; i < argc; ++i)
        folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]).getFullPathName());

    if (folders.isEmpty())
        folders = makeFixtureFolder (work);

    const auto candidates = findCandidates (folders);

    std::cout << "Files: " << candidates.size() << " in " << folders.joinIntoString (", ") << "\n"
              << "Processors: " << std::thread::hardware_concurrency()
              << " (default jobs: " << CommandLineOptions::getDefaultJobs() << ")\n";

    const auto bareStart = bench::nowMs();

    for (auto& c : candidates)
        bench::runBare ({ QV_CLI_EXECUTABLE, "--scan-plugin", "--format", c.format, "--file", c.file });

    const auto bare = (bench::nowMs() - bareStart) / 1000.0;
    const auto oneAtATime = timeCommandLine (folders, { "--jobs", "1" });
    const auto byDefault = timeCommandLine (folders, {});

    const auto report = [bare] (const char* what, double seconds)
    {
        std::cout << "  " << what << juce::String (seconds, 2) << " s   " << juce::String (seconds / bare, 2)
                  << " x the bare child\n";
    };

    report ("bare child, once per file:   ", bare);
    report ("command line, --jobs 1:      ", oneAtATime);
    report ("command line, default jobs:  ", byDefault);

    work.deleteRecursively();
    return 0;
}
