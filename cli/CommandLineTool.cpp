#include "cli/CommandLineTool.h"

#include "cli/CommandLineOptions.h"
#include "cli/CommandLineScan.h"
#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "cli/PluginListing.h"
#include "scanning/DefaultSearchPaths.h"
#include "state/ControlCharacters.h"
#include "state/DamagedStateFile.h"
#include "state/DataFolder.h"
#include "state/ExcludeList.h"
#include "state/ExclusionClaims.h"
#include "state/LastScanSummary.h"
#include "state/PluginCache.h"
#include "state/PluginLibraryState.h"
#include "state/PluginPath.h"
#include "state/ScanFileTracker.h"
#include "state/ScanLock.h"
#include "state/ScanRecords.h"
#include "state/StateFileBytes.h"

#include <optional>
#include <tuple>

namespace
{
    /** A path as it is printed for people: escaped on a terminal, as it is in a pipe or a file. */
    juce::String printable (const juce::String& path, Console::Stream stream)
    {
        return Console::isTerminal (stream) ? escapeControlCharacters (path) : path;
    }

    /** False, having said why, when the system names no data folder: nothing is read or written then. */
    bool hasDataFolder()
    {
        if (getDataFolder() != juce::File())
            return true;

        Console::write (Console::Stream::error, describeMissingDataFolder() + "\n");
        return false;
    }

    /** The error line for a folder where a state file should be: its loader reads that as no
        file, and a listing would say the data folder holds nothing. Empty for anything else.
    */
    juce::String describeFolderInPlaceOf (const juce::File& file, const juce::String& what)
    {
        return file.isDirectory() ? describeUnreadableStateFile (what, file, StateFileBytesRead::notARegularFile)
                                  : juce::String();
    }

    int printList (bool asJson)
    {
        if (! hasDataFolder())
            return ExitCodes::failed;

        const auto cacheFile = getDataFile (DataFileNames::pluginCache);
        juce::KnownPluginList list;

        // Listing holds no lock, so a damaged cache is only reported: the next scan moves it
        // aside. An empty listing would tell a script there are no plug-ins.
        const auto cacheRead = loadPluginCache (list, cacheFile, {});
        const auto cacheProblem = cacheRead == StateFileRead::damaged
                                      ? describeDamagedFileLeftInPlace (cacheFile, "plugin cache")
                                      : describeFolderInPlaceOf (cacheFile, "plugin cache");

        if (cacheProblem.isNotEmpty())
        {
            Console::write (Console::Stream::error, printable (cacheProblem, Console::Stream::error) + "\n");
            return ExitCodes::failed;
        }

        const auto plugins = list.getTypes();
        std::vector<PluginLibraryRow> rows;

        // The records name the bundle of each LV2 plug-in, which the cache names by its URI.
        // The table does without them when they cannot be read; a script is told (below).
        ScanRecords records;
        const auto recordsFile = getDataFile (DataFileNames::scanRecords);
        const auto recordsRead = records.load (recordsFile);

        // Only scripts are told of the files without plug-ins; the table stays the cache's.
        if (asJson)
        {
            ExcludeList excludeList;
            const auto excludeFile = getDataFile (DataFileNames::excludeList);

            if (const auto problem = describeUnreadableStateFile ("exclude list", excludeFile, excludeList.load (excludeFile, {})); problem.isNotEmpty())
            {
                Console::write (Console::Stream::error, printable (problem, Console::Stream::error) + "\n");
                return ExitCodes::failed;
            }

            // Damaged records or summary are the next scan's to move aside; a listing without
            // them would tell a script that no file failed.
            LastScanSummary lastScan;
            const auto lastScanFile = getDataFile (DataFileNames::lastScan);

            for (const auto& [damaged, file, what] :
                 { std::tuple (recordsRead == ScanRecords::LoadResult::damaged, recordsFile, "scan records"),
                   std::tuple (LastScanSummary::read (lastScanFile, lastScan) == StateFileRead::damaged, lastScanFile,
                               "last scan summary") })
            {
                const auto problem =
                    damaged ? describeDamagedFileLeftInPlace (file, what) : describeFolderInPlaceOf (file, what);

                if (problem.isNotEmpty())
                {
                    Console::write (Console::Stream::error, printable (problem, Console::Stream::error) + "\n");
                    return ExitCodes::failed;
                }
            }

            rows = PluginLibraryState::describe (list, excludeList, records, lastScan);
        }

        const PluginListing listing (plugins, rows,
                                     [&records] (const juce::String& fileOrIdentifier) { return records.getPluginFile (fileOrIdentifier); });
        Console::write (Console::Stream::output, asJson ? listing.toJson() : listing.toTable());

        if (! asJson && listing.getPlugins().isEmpty())
            Console::write (Console::Stream::error, "No plug-ins in the cache " + cacheFile.getFullPathName() + "\n");

        return ExitCodes::completed;
    }

    /** Takes the data folder's lock; on failure says why and gives the exit code. */
    std::optional<int> takeLock (ScanLock& lock)
    {
        const auto result = lock.tryToAcquire();

        if (result == ScanLock::Result::acquired)
            return std::nullopt;

        Console::write (Console::Stream::error, lock.getError() + "\n");
        return result == ScanLock::Result::heldByAnother ? ExitCodes::anotherInstance : ExitCodes::failed;
    }

    int printExcluded()
    {
        // Only reads, as --list does: the exclude list is replaced whole, never rewritten in
        // place, so a scan running meanwhile cannot show it half written.
        if (! hasDataFolder())
            return ExitCodes::failed;

        const auto file = getDataFile (DataFileNames::excludeList);
        ExcludeList excludeList;

        if (const auto problem = describeUnreadableStateFile ("exclude list", file, excludeList.load (file, {})); problem.isNotEmpty())
        {
            Console::write (Console::Stream::error, printable (problem, Console::Stream::error) + "\n");
            return ExitCodes::failed;
        }

        for (auto& entry : excludeList.getEntries())
            Console::write (Console::Stream::output, printable (entry, Console::Stream::output) + "\n");

        if (excludeList.getEntries().isEmpty())
            Console::write (Console::Stream::error, "No files on the exclude list " + file.getFullPathName() + "\n");

        return ExitCodes::completed;
    }

    /** The tracker's paths that name the same plug-in as the path. */
    juce::StringArray trackedPathsOf (const ScanFileTracker& tracker, const juce::String& path)
    {
        juce::StringArray paths;

        for (auto& entry : tracker.getEntries())
            if (isSamePluginPath (entry.first, path))
                paths.add (entry.first);

        return paths;
    }

    int forget (const juce::StringArray& files)
    {
        ScanLock lock;

        if (const auto refused = takeLock (lock))
            return *refused;

        const auto excludeFile = getDataFile (DataFileNames::excludeList);
        const auto trackerFile = getDataFile (DataFileNames::fileTracker);
        ScanFileTracker tracker;

        // This holds the lock, as a scan does: a damaged tracker is kept aside, and the next
        // scan starts without one, loading every file again.
        if (tracker.load (trackerFile) == StateFileRead::damaged)
        {
            const auto report = moveDamagedFileAside (trackerFile, "scan file tracker", {});
            Console::write (Console::Stream::error, printable (report.message, Console::Stream::error) + "\n");
        }

        int exitCode = ExitCodes::completed;
        bool trackerChanged = false;

        for (auto& file : files)
        {
            switch (ExcludeList::removeFromFile (excludeFile, file))
            {
                case ExcludeList::Removal::removed:
                    // Whatever the tracker says about it, however the path was written, the
                    // next scan must load it.
                    for (auto& tracked : trackedPathsOf (tracker, file))
                    {
                        tracker.removeFile (tracked);
                        trackerChanged = true;
                    }

                    Console::write (Console::Stream::output,
                                    "Forgot " + printable (file, Console::Stream::output) + ": the next scan loads it again\n");
                    break;

                case ExcludeList::Removal::notListed:
                    Console::write (Console::Stream::error,
                                    printable (file, Console::Stream::error) + " is not on the exclude list\n");
                    exitCode = ExitCodes::failed;
                    break;

                case ExcludeList::Removal::failed:
                    Console::write (Console::Stream::error,
                                    "ERROR: Failed to write to exclude list file " + excludeFile.getFullPathName() + "\n");
                    return ExitCodes::failed;
            }
        }

        // As the window's forget does: a record left claiming the line for the scanner would
        // take off the line the user may write again, once the file changes.
        const auto reportError = [] (const juce::String& message)
        { Console::write (Console::Stream::error, printable (message, Console::Stream::error) + "\n"); };

        if (! releaseLapsedExclusionClaims (getDataFolder(), files, reportError))
            exitCode = ExitCodes::failed;

        if (trackerChanged && ! tracker.save (trackerFile))
        {
            Console::write (Console::Stream::error, "ERROR: Failed to save scan file tracker: " + trackerFile.getFullPathName() + "\n");
            return ExitCodes::failed;
        }

        return exitCode;
    }

    int scan (const CommandLineOptions& options)
    {
        ScanLock lock;

        if (const auto refused = takeLock (lock))
            return *refused;

        TerminalOutput output;
        CommandLineScan commandLineScan (output);
        CommandLineScan::Settings settings;
        settings.rescanUnchangedFiles = options.rescan;
        settings.parallelFiles = options.jobs > 0 ? options.jobs : CommandLineOptions::getDefaultJobs();
        settings.fixedParallelFiles = options.jobs > 0;
        settings.timeoutMs = options.timeoutSeconds * 1000;
        settings.retryTimeoutMs = options.retryTimeoutSeconds * 1000;
        settings.formats = options.formats;

        // Folders given on the command line replace the defaults even when none of them can
        // be scanned.
        const bool defaults = options.folders.isEmpty() && options.foldersNotUtf8.isEmpty();
        settings.foldersNotUtf8 = defaults ? getDefaultSearchPathsNotUtf8 (options.formats) : options.foldersNotUtf8;

        return commandLineScan.run (defaults ? getDefaultSearchPaths (options.formats) : options.folders, settings);
    }
}

int CommandLineTool::run (const CommandLineArguments& arguments)
{
    const auto options = CommandLineOptions::parse (arguments, arguments.workingDirectory);

    switch (options.action)
    {
        case CommandLineOptions::Action::help:
            Console::write (Console::Stream::output, CommandLineOptions::getHelp());
            return ExitCodes::completed;

        case CommandLineOptions::Action::version:
            Console::write (Console::Stream::output,
                            juce::String (JUCE_APPLICATION_NAME_STRING) + " " + JUCE_APPLICATION_VERSION_STRING + "\n");
            return ExitCodes::completed;

        case CommandLineOptions::Action::usageError:
            Console::write (Console::Stream::error, juce::String (CommandLineOptions::programName) + ": " + options.error
                                                        + "\n" + CommandLineOptions::getUsage());
            return ExitCodes::usageError;

        case CommandLineOptions::Action::list:
            return printList (options.json);

        case CommandLineOptions::Action::excluded:
            return printExcluded();

        case CommandLineOptions::Action::forget:
            return forget (options.files);

        case CommandLineOptions::Action::scan:
            return scan (options);
    }

    return ExitCodes::failed;
}
