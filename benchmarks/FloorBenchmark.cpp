// A whole scan by the command line against the floor of the machine it runs on, in one run.
//
// The floor is what the plug-ins themselves cost: each file loaded, described and closed in a
// child of its own, forked from this small describer (no program to start, no state files, no
// log), one after the other so that each file's own time is seen alone; then their sum over the
// processors this process may use, or the slowest single file when that is longer. Beside it,
// a first scan of the same files by the command line with its default number of files at
// once and a fresh data folder. The two alternate, round by round, so that a drift of the
// machine's speed falls on both; the medians and the median of the rounds' ratios are printed
// with the files and the processors. Then all of it once more with idle processes started
// beside it, which a file's cost must not feel.
//
// Usage: qv_bench_floor [--rounds N] [--idle N] [--cli PROGRAM] [--jobs N] (--copies N | FOLDER...)
// --copies N makes N hard links of the trivial VST fixture; FOLDER... takes whatever the VST
// and VST3 walks find there (/usr/lib/vst). --cli times another build of the command line
// (one from before a change) against the same floor. --jobs N gives the command line that many
// files at once instead of its default (--jobs 1: what a file costs one at a time).
//
// Nothing here starts a thread before the forks: a child forked from a process with threads
// may find a lock held by one that is not there.
#include "BenchmarkSupport.h"

#include "platform/UsableProcessors.h"
#include "scanning/PluginFormats.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    struct Candidate
    {
        int formatIndex = 0;
        juce::String file;
    };

    juce::Array<Candidate> findCandidates (juce::AudioPluginFormatManager& formats, const juce::StringArray& folders)
    {
        juce::FileSearchPath searchPath;

        for (auto& folder : folders)
            searchPath.add (juce::File (folder));

        juce::Array<Candidate> candidates;

        for (int i = 0; i < formats.getNumFormats(); ++i)
            for (auto& file : formats.getFormat (i)->searchPathsForPlugins (searchPath, true, false))
                candidates.add ({ i, file });

        return candidates;
    }

    /** Seconds for one file in a forked child: load, describe every plug-in it holds, close. */
    double timeOneFileAlone (juce::AudioPluginFormatManager& formats, const Candidate& candidate)
    {
        const auto start = bench::nowMs();
        const auto child = ::fork();

        if (child == 0)
        {
            // What a plug-in prints is no part of its cost here, nor of the report.
            if (const int devNull = ::open ("/dev/null", O_WRONLY); devNull >= 0)
            {
                ::dup2 (devNull, STDOUT_FILENO);
                ::dup2 (devNull, STDERR_FILENO);
            }

            juce::OwnedArray<juce::PluginDescription> found;
            formats.getFormat (candidate.formatIndex)->findAllTypesForFile (found, candidate.file);
            ::_exit (found.isEmpty() ? 1 : 0);
        }

        if (child > 0)
            ::waitpid (child, nullptr, 0);

        return (bench::nowMs() - start) / 1000.0;
    }

    struct Floor
    {
        double seconds = 0, sum = 0, longest = 0;
    };

    Floor measureFloor (juce::AudioPluginFormatManager& formats, const juce::Array<Candidate>& candidates, int processors)
    {
        Floor floor;

        for (auto& candidate : candidates)
        {
            const auto seconds = timeOneFileAlone (formats, candidate);
            floor.sum += seconds;
            floor.longest = std::max (floor.longest, seconds);
        }

        floor.seconds = std::max (floor.longest, floor.sum / processors);
        return floor;
    }

    double timeScan (const juce::String& cli, const juce::StringArray& folders, int jobs)
    {
        const auto data = bench::useTemporaryDataFolder();
        juce::StringArray arguments { cli };

        if (jobs > 0)
            arguments.addArray ({ "--jobs", juce::String (jobs) });

        arguments.add ("--");
        arguments.addArray (folders);

        const auto start = bench::nowMs();
        const auto status = bench::runBare (arguments);
        const auto seconds = (bench::nowMs() - start) / 1000.0;

        if (status != 0)
            std::cerr << "  (the command line ended with status " << status << ")\n";

        data.deleteRecursively();
        return seconds;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto n = values.size();
        return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
    }

    /** Processes that only wait, as a busy desktop has hundreds of. */
    struct IdleProcesses
    {
        explicit IdleProcesses (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto pid = ::fork();

                if (pid == 0)
                {
                    ::pause();
                    ::_exit (0);
                }

                if (pid > 0)
                    pids.push_back (pid);
            }
        }

        ~IdleProcesses()
        {
            for (auto pid : pids)
                ::kill (pid, SIGKILL);

            for (auto pid : pids)
                ::waitpid (pid, nullptr, 0);
        }

        std::vector<pid_t> pids;
    };

    void runRounds (juce::AudioPluginFormatManager& formats, const juce::Array<Candidate>& candidates,
                    const juce::StringArray& folders, const juce::String& cli, int rounds, int processors, int jobs)
    {
        std::vector<double> floors, sums, longest, scans, ratios;

        // One of each first, not counted: the files' pages and the program come into memory.
        measureFloor (formats, candidates, processors);
        timeScan (cli, folders, jobs);

        for (int round = 0; round < rounds; ++round)
        {
            const auto floor = measureFloor (formats, candidates, processors);
            const auto scan = timeScan (cli, folders, jobs);
            floors.push_back (floor.seconds);
            sums.push_back (floor.sum);
            longest.push_back (floor.longest);
            scans.push_back (scan);
            ratios.push_back (scan / floor.seconds);
        }

        std::cout << "  floor:        " << juce::String (median (floors), 3) << " s (files alone: "
                  << juce::String (median (sums), 3) << " s in all, the slowest " << juce::String (median (longest), 3)
                  << " s)\n"
                  << "  scan:         " << juce::String (median (scans), 3) << " s (min " << juce::String (*std::min_element (scans.begin(), scans.end()), 3)
                  << ", max " << juce::String (*std::max_element (scans.begin(), scans.end()), 3) << ")\n"
                  << "  scan / floor: " << juce::String (median (ratios), 2) << " (median of " << rounds << " rounds)\n"
                  << "  scan per file: " << juce::String (1000.0 * median (scans) / juce::jmax (1, candidates.size()), 3) << " ms\n";
    }
}

int main (int argc, char* argv[])
{
    int rounds = 3, idle = 300, copies = 0, jobs = 0;
    juce::String cli = QV_CLI_EXECUTABLE;
    juce::StringArray folders;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (argument == "--rounds" && hasValue)
            rounds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--idle" && hasValue)
            idle = juce::jmax (0, juce::String (argv[++i]).getIntValue());
        else if (argument == "--copies" && hasValue)
            copies = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--jobs" && hasValue)
            jobs = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (argument == "--cli" && hasValue)
            cli = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]).getFullPathName();
        else
            folders.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName());
    }

    const auto work = juce::File::createTempFile ("qvbench-floor");

    if (copies > 0)
    {
        work.createDirectory();

        for (int i = 0; i < copies; ++i)
            bench::makeHardLink (juce::File (QV_FIXTURE_TRIVIAL_VST), work.getChildFile ("Trivial" + juce::String (i) + ".so"));

        folders = { work.getFullPathName() };
    }

    if (folders.isEmpty())
    {
        std::cerr << "Usage: qv_bench_floor [--rounds N] [--idle N] [--cli PROGRAM] [--jobs N] (--copies N | FOLDER...)\n";
        return 2;
    }

    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);

    const auto candidates = findCandidates (formats, folders);
    const auto processors = countUsableProcessors();

    std::cout << "Files: " << candidates.size() << " in " << folders.joinIntoString (", ") << "\n"
              << "Processors: " << processors << "\n"
              << "Command line: " << cli << (jobs > 0 ? " --jobs " + juce::String (jobs) : juce::String()) << "\n";

    runRounds (formats, candidates, folders, cli, rounds, processors, jobs);

    if (idle > 0)
    {
        IdleProcesses beside (idle);
        std::cout << "With " << beside.pids.size() << " idle processes beside it:\n";
        runRounds (formats, candidates, folders, cli, rounds, processors, jobs);
    }

    work.deleteRecursively();
    return 0;
}
