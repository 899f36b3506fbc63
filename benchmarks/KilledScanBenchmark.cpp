// The command-line scanner killed with SIGKILL at random moments of a first scan of many
// fixture copies, each kill followed by a scan that completes, against one uninterrupted scan
// of the same files. After each kill it reads every state file as the scanner does and looks
// for what the next scan would take for the truth although it is not; after each completed
// scan it compares the cache, the exclude list and the records with the uninterrupted scan's,
// and checks that every file whose result had not reached the disk was loaded again.
//
// Usage: qv_bench_killed_scan [--kills N] [--files N] [--jobs N] [--seed N]
// By default 40 kills of a scan of 2,000 files, with the command line's default number of
// files at once. The plug-in files are hard links (or copies) of the fixtures: mostly the
// trivial VST plug-in, with shells, VST3 bundles, two shells that the scanner loads in its
// own process, and files that crash, describe nothing or export no entry point.
#include "BenchmarkSupport.h"

#include "../tests/support/DataFolderCheck.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    struct Options
    {
        int kills = 40;
        int files = 2000;
        int jobs = 0; ///< the command line's default when 0
        juce::int64 seed = juce::Time::currentTimeMillis();
    };

    Options readOptions (int argc, char* argv[])
    {
        Options options;

        for (int i = 1; i + 1 < argc; i += 2)
        {
            const juce::String name (argv[i]), value (argv[i + 1]);

            if (name == "--kills")
                options.kills = juce::jmax (1, value.getIntValue());
            else if (name == "--files")
                options.files = juce::jmax (100, value.getIntValue());
            else if (name == "--jobs")
                options.jobs = juce::jmax (1, value.getIntValue());
            else if (name == "--seed")
                options.seed = value.getLargeIntValue();
            else
            {
                std::cerr << "usage: qv_bench_killed_scan [--kills N] [--files N] [--jobs N] [--seed N]\n";
                std::exit (2);
            }
        }

        return options;
    }

    /** The command line running as a child of the benchmark, its output going to a file. */
    class Scan final
    {
    public:
        Scan (const juce::StringArray& arguments, const juce::File& log)
        {
            std::vector<std::string> storage;

            for (auto& a : arguments)
                storage.push_back (a.toStdString());

            std::vector<char*> argv;

            for (auto& s : storage)
                argv.push_back (s.data());

            argv.push_back (nullptr);
            const auto logPath = log.getFullPathName().toStdString();

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);

            if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&actions);
        }

        ~Scan()
        {
            if (pid > 0 && ! ended)
            {
                ::kill (pid, SIGKILL);
                waitForEnd();
            }
        }

        /** True once it has ended; then status() says how. */
        bool hasEnded()
        {
            if (! ended && pid > 0 && ::waitpid (pid, &rawStatus, WNOHANG) == pid)
                ended = true;

            return ended || pid <= 0;
        }

        void killNow()
        {
            if (! hasEnded())
                ::kill (pid, SIGKILL);
        }

        void waitForEnd()
        {
            if (! ended && pid > 0 && ::waitpid (pid, &rawStatus, 0) == pid)
                ended = true;
        }

        /** The exit code, or minus the signal that ended it. */
        int status() const { return WIFSIGNALED (rawStatus) ? -WTERMSIG (rawStatus) : WEXITSTATUS (rawStatus); }

    private:
        pid_t pid = -1;
        int rawStatus = 0;
        bool ended = false;
    };

    void linkOrCopy (const juce::File& existing, const juce::File& newName)
    {
        if (::link (existing.getFullPathName().toRawUTF8(), newName.getFullPathName().toRawUTF8()) == 0)
            return;

        if (! existing.copyFileTo (newName))
        {
            std::cerr << "cannot make " << newName.getFullPathName() << std::endl;
            std::exit (1);
        }
    }

    /** A VST3 bundle under another name: its library is named after the bundle, as a host
        looks for it.
    */
    void makeBundle (const juce::File& fixture, const juce::File& bundle)
    {
        const auto libraries = fixture.findChildFiles (juce::File::findFiles, true, "*.so");

        if (libraries.size() != 1)
        {
            std::cerr << "no library in " << fixture.getFullPathName() << std::endl;
            std::exit (1);
        }

        const auto library = libraries[0];
        const auto folder = bundle.getChildFile (library.getParentDirectory().getRelativePathFrom (fixture));
        folder.createDirectory();
        linkOrCopy (library, folder.getChildFile (bundle.getFileNameWithoutExtension() + ".so"));
    }

    void makePlugins (const juce::File& folder, int count)
    {
        folder.createDirectory();

        for (int i = 0; i < count; ++i)
        {
            const auto name = juce::String (i).paddedLeft ('0', 5);
            const auto file = [&] (const char* prefix, const char* extension)
            { return folder.getChildFile (prefix + name + extension); };
            const auto kind = i % 100;

            if (i % 1000 == 50)
                linkOrCopy (juce::File (QV_FIXTURE_SHELL_VST), file ("WaveShell", ".so")); // loaded in the scanner
            else if (kind == 0)
                linkOrCopy (juce::File (QV_FIXTURE_SEGFAULT_VST), file ("Crash", ".so"));
            else if (kind == 1)
                linkOrCopy (juce::File (QV_FIXTURE_EXIT_VST), file ("NoPlugin", ".so"));
            else if (kind == 2)
                linkOrCopy (juce::File (QV_FIXTURE_NO_ENTRY_VST), file ("NoEntry", ".so"));
            else if (kind < 8)
                linkOrCopy (juce::File (QV_FIXTURE_SHELL_VST), file ("Shell", ".so"));
            else if (kind < 18)
                makeBundle (juce::File (kind % 2 == 0 ? QV_FIXTURE_TRIVIAL_VST3 : QV_FIXTURE_THREE_CLASS_VST3),
                            file ("Bundle", ".vst3"));
            else
                linkOrCopy (juce::File (QV_FIXTURE_TRIVIAL_VST), file ("Plugin", ".so"));
        }
    }

    juce::StringArray scannedFiles (const juce::File& log)
    {
        juce::StringArray files;

        for (auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.contains ("] Scanned: "))
                files.add (line.fromFirstOccurrenceOf ("] Scanned: ", false, false));

        return files;
    }

    int countCachedFiles (const qvtest::DataFolderContents& contents)
    {
        return (int)contents.cache.size();
    }

    void printLines (const juce::StringArray& lines, int max = 5)
    {
        for (int i = 0; i < lines.size() && i < max; ++i)
            std::cout << "      " << lines[i] << "\n";

        if (lines.size() > max)
            std::cout << "      ... and " << (lines.size() - max) << " more\n";
    }
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto options = readOptions (argc, argv);

    // Each kill's line as it comes, into a pipe or a file too: a full run takes most of an hour.
    std::cout << std::unitbuf;
    juce::Random random (options.seed);

    const auto work = juce::File::createTempFile ("qvbench-kills");
    const auto plugins = work.getChildFile ("plug-ins");
    makePlugins (plugins, options.files);
    const auto candidates = qvtest::findCandidateFiles ({ plugins.getFullPathName() });

    juce::StringArray arguments{ QV_CLI_EXECUTABLE };

    if (options.jobs > 0)
        arguments.addArray ({ "--jobs", juce::String (options.jobs) });

    arguments.addArray ({ "--", plugins.getFullPathName() });

    std::cout << "Files: " << candidates.size() << " in " << plugins.getFullPathName() << "\n"
              << "Kills: " << options.kills
              << ", jobs: " << (options.jobs > 0 ? juce::String (options.jobs) : "default")
              << ", seed: " << options.seed << "\n";

    // Data folders in memory where there is such a folder: a kill loses nothing a disk would keep.
    const auto dataParent = bench::getMemoryFolder();
    const auto dataFolderOf = [] (const juce::File& root)
    { return root.getChildFile ("config").getChildFile ("QV").getChildFile ("Host"); };
    const auto log = work.getChildFile ("scan.log");

    auto root = bench::useTemporaryDataFolder (dataParent);
    const auto start = bench::nowMs();
    Scan uninterruptedScan (arguments, log);
    uninterruptedScan.waitForEnd();
    const auto scanMs = bench::nowMs() - start;
    const auto uninterrupted = qvtest::readDataFolder (dataFolderOf (root), candidates);
    root.deleteRecursively();

    std::cout << "Uninterrupted scan: " << juce::String (scanMs / 1000.0, 1) << " s, exit "
              << uninterruptedScan.status() << ", " << countCachedFiles (uninterrupted) << " files cached, "
              << uninterrupted.excluded.size() << " excluded, " << uninterrupted.problems.size() << " problems\n\n";

    if (uninterruptedScan.status() != 0 || ! uninterrupted.problems.isEmpty())
    {
        printLines (uninterrupted.problems);
        std::cout << "The uninterrupted scan itself failed; see " << log.getFullPathName() << "\n";
        return 1;
    }

    int invalidAfterKill = 0, falseAfterKill = 0, differentAtEnd = 0, notLoadedAgain = 0, failedScans = 0, missed = 0;
    int leftovers = 0, markersNamingOne = 0;
    double killedAtTotal = 0, completingTotal = 0;

    for (int trial = 1; trial <= options.kills;)
    {
        root = bench::useTemporaryDataFolder (dataParent);
        const auto dataFolder = dataFolderOf (root);
        const auto delayMs = random.nextDouble() * scanMs;

        {
            Scan killed (arguments, log);
            const auto killedStart = bench::nowMs();

            while (bench::nowMs() - killedStart < delayMs && ! killed.hasEnded())
                juce::Thread::sleep (1);

            killed.killNow();
            killed.waitForEnd();

            if (killed.status() != -SIGKILL)
            {
                ++missed;
                root.deleteRecursively();
                continue;
            }
        }

        const auto afterKill = qvtest::readDataFolder (dataFolder, candidates);
        const auto falseRecords = qvtest::findFalseRecords (afterKill, uninterrupted);

        const auto completingStart = bench::nowMs();
        Scan completing (arguments, log);
        completing.waitForEnd();
        const auto completingMs = bench::nowMs() - completingStart;
        const auto final = qvtest::readDataFolder (dataFolder, candidates);
        const auto differences = qvtest::describeDifferences (final, uninterrupted);

        // Every file whose result had not reached the disk is loaded again.
        const auto loadedAgain = scannedFiles (log);
        juce::StringArray forgotten;

        for (auto& [path, entries] : uninterrupted.cache)
            if (afterKill.cache.count (path) == 0 && ! loadedAgain.contains (path))
                forgotten.add (path);

        const bool ok = afterKill.problems.isEmpty() && falseRecords.isEmpty() && completing.status() == 0 &&
                        final.problems.isEmpty() && differences.isEmpty() && forgotten.isEmpty();

        std::cout << "kill " << juce::String (trial).paddedLeft (' ', 2) << " at " << juce::String (delayMs / 1000.0, 2)
                  << " s: " << countCachedFiles (afterKill) << " files cached, marker names " << afterKill.marker.size()
                  << ", " << afterKill.leftovers.size() << " left over; next scan "
                  << juce::String (completingMs / 1000.0, 1) << " s, loaded " << loadedAgain.size() << ": "
                  << (ok ? "same as uninterrupted" : "DIFFERENT") << "\n";

        if (! afterKill.problems.isEmpty())
        {
            ++invalidAfterKill;
            std::cout << "    state files after the kill:\n";
            printLines (afterKill.problems);
        }

        if (! falseRecords.isEmpty())
        {
            ++falseAfterKill;
            std::cout << "    false records after the kill:\n";
            printLines (falseRecords);
        }

        if (completing.status() != 0 || ! final.problems.isEmpty())
        {
            ++failedScans;
            std::cout << "    the completing scan ended with " << completing.status() << "\n";
            printLines (final.problems);
        }

        if (! differences.isEmpty())
        {
            ++differentAtEnd;
            std::cout << "    differences from the uninterrupted scan:\n";
            printLines (differences);
        }

        if (! forgotten.isEmpty())
        {
            ++notLoadedAgain;
            std::cout << "    not on disk after the kill and not loaded again:\n";
            printLines (forgotten);
        }

        if (ok)
            root.deleteRecursively();
        else
            std::cout << "    kept: " << root.getFullPathName() << "\n";

        leftovers += afterKill.leftovers.size();
        markersNamingOne += afterKill.marker.size() == 1 ? 1 : 0;
        killedAtTotal += delayMs;
        completingTotal += completingMs;
        ++trial;
    }

    std::cout << "\nKills: " << options.kills << " (" << missed << " drawn after the scan had ended, drawn again)\n"
              << "  state files not what the scanner reads after the kill: " << invalidAfterKill << "\n"
              << "  false records after the kill (wrong or stale results): " << falseAfterKill << "\n"
              << "  completing scans that failed or left bad files:        " << failedScans << "\n"
              << "  final state different from the uninterrupted scan's:   " << differentAtEnd << "\n"
              << "  files neither on disk nor loaded again:                " << notLoadedAgain << "\n"
              << "  kills while the marker named one file alone:           " << markersNamingOne << "\n"
              << "  temporary files left in the data folder by the kills:  " << leftovers << "\n"
              << "  mean kill time " << juce::String (killedAtTotal / options.kills / 1000.0, 1)
              << " s, mean completing scan " << juce::String (completingTotal / options.kills / 1000.0, 1)
              << " s (uninterrupted " << juce::String (scanMs / 1000.0, 1) << " s)\n";

    work.deleteRecursively();
    return 0;
}
