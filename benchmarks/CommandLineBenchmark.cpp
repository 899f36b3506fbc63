// The command-line scanner side by side with the bare child, on the same files in one run:
//  - the bare child command ("--scan-plugin") started once per file, one after the other,
//    which also gives the longest single file;
//  - the bare child started as many at a time as the scanner's default number of files in
//    flight, with nothing else running: what this machine's processors allow;
//  - a whole scan by the command line with --jobs 1, one file at a time;
//  - a whole scan by the command line with its default number of files at once, against its
//    limit: 1.1 x max(the longest file, the bare total / the files in flight).
// Each is printed in seconds and as a ratio to the bare child.
//
// Usage: qv_bench_command_line [FOLDER...]
//        qv_bench_command_line --copies N
// Without folders it scans 300 hard links of the trivial VST fixture plus 100 of the JUCE
// effect; with folders, whatever the VST and VST3 walks find in them (e.g. /usr/lib/vst3).
// With --copies it makes N hard links of the trivial fixture and only times a first scan of
// them with the default number of files in flight, then an unchanged rescan, and reports the
// largest process's peak memory and the sizes of the state files.
#include "BenchmarkSupport.h"

#include "cli/CommandLineOptions.h"
#include "scanning/PluginFormats.h"

#include <atomic>
#include <iostream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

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

    juce::StringArray bareCommand (const Candidate& c)
    {
        return { QV_CLI_EXECUTABLE, "--scan-plugin", "--format", c.format, "--file", c.file };
    }

    /** Seconds for the bare child once per file, so many at a time. */
    double timeBareChildren (const juce::Array<Candidate>& candidates, int atATime)
    {
        std::atomic<int> next { 0 };
        std::vector<std::thread> runners;
        const auto start = bench::nowMs();

        for (int i = 0; i < atATime; ++i)
            runners.emplace_back ([&]
            {
                for (int index = next++; index < candidates.size(); index = next++)
                    bench::runBare (bareCommand (candidates.getReference (index)));
            });

        for (auto& runner : runners)
            runner.join();

        return (bench::nowMs() - start) / 1000.0;
    }

    /** Seconds for one scan of the folders by the command line, in the data folder as it is. */
    double timeCommandLineAgain (const juce::StringArray& folders, const juce::StringArray& options)
    {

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

    /** Seconds for one scan of the folders by the command line, with a fresh data folder. */
    double timeCommandLine (const juce::StringArray& folders, const juce::StringArray& options)
    {
        bench::useTemporaryDataFolder();
        return timeCommandLineAgain (folders, options);
    }

    /** A first scan of many copies with the default files in flight, then an unchanged rescan. */
    int scanManyCopies (int count)
    {
        const auto work = juce::File::createTempFile ("qvbench-copies");

        // Folders of 1,000, as libraries are spread over vendors' folders.
        for (int i = 0; i < count; ++i)
        {
            const auto folder = work.getChildFile ("Vendor" + juce::String (i / 1000));
            folder.createDirectory();
            bench::makeHardLink (juce::File (QV_FIXTURE_TRIVIAL_VST), folder.getChildFile ("Trivial" + juce::String (i) + ".so"));
        }

        const auto data = bench::useTemporaryDataFolder();
        std::cout << "Files: " << count << ", processors: " << std::thread::hardware_concurrency()
                  << " (default jobs: " << CommandLineOptions::getDefaultJobs() << ")\n";

        const auto first = timeCommandLineAgain ({ work.getFullPathName() }, {});

        // The largest process the benchmark waited for: the scanner, whose children are far smaller.
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        std::cout << "  first scan:           " << juce::String (first, 1) << " s, " << juce::String (first * 1000.0 / count, 2)
                  << " ms per file\n"
                  << "  peak memory:          " << juce::String (usage.ru_maxrss / 1024.0, 1) << " MiB\n";

        for (const auto& file : juce::RangedDirectoryIterator (data, true, "*", juce::File::findFiles))
            if (file.getFile().getSize() > 0)
                std::cout << "  " << file.getFile().getFileName() << ": "
                          << juce::String (file.getFile().getSize() / 1048576.0, 2) << " MiB\n";

        const auto rescan = timeCommandLineAgain ({ work.getFullPathName() }, {});
        std::cout << "  unchanged rescan:     " << juce::String (rescan, 2) << " s, "
                  << juce::String (rescan * 1.0e6 / count, 1) << " us per file (the whole command, start to end)\n";

        work.deleteRecursively();
        data.deleteRecursively();
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 3 && juce::String (argv[1]) == "--copies")
        return scanManyCopies (juce::String (argv[2]).getIntValue());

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

    const auto jobs = CommandLineOptions::getDefaultJobs();
    double bare = 0, longest = 0;

    for (auto& c : candidates)
    {
        const auto start = bench::nowMs();
        bench::runBare (bareCommand (c));
        const auto seconds = (bench::nowMs() - start) / 1000.0;
        bare += seconds;
        longest = std::max (longest, seconds);
    }

    const auto bareAtATime = timeBareChildren (candidates, jobs);
    const auto oneAtATime = timeCommandLine (folders, { "--jobs", "1" });
    const auto byDefault = timeCommandLine (folders, {});
    const auto limit = std::max (longest, bare / jobs);

    const auto report = [bare] (const char* what, double seconds)
    {
        std::cout << "  " << what << juce::String (seconds, 2) << " s   " << juce::String (seconds / bare, 2)
                  << " x the bare child\n";
    };

    report ("bare child, once per file:   ", bare);
    report (("bare child, " + juce::String (jobs) + " at a time:    ").toRawUTF8(), bareAtATime);
    report ("command line, --jobs 1:      ", oneAtATime);
    report ("command line, default jobs:  ", byDefault);
    std::cout << "  longest single file:         " << juce::String (longest, 3) << " s\n"
              << "  default jobs / max(longest, bare / " << jobs << "):   " << juce::String (byDefault / limit, 2)
              << " (target: at most 1.1)\n"
              << "  default jobs / bare " << jobs << " at a time:     " << juce::String (byDefault / bareAtATime, 2) << "\n";

    work.deleteRecursively();
    return 0;
}
