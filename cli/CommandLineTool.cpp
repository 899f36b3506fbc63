#include "cli/CommandLineTool.h"

#include "cli/CommandLineOptions.h"
#include "cli/CommandLineScan.h"
#include "cli/Console.h"
#include "cli/ExitCodes.h"
#include "cli/PluginListing.h"
#include "state/DataFolder.h"
#include "state/DefaultSearchPaths.h"
#include "state/PluginCache.h"
#include "state/ScanLock.h"

namespace
{
    int printList (bool asJson)
    {
        const auto cacheFile = getDataFile (DataFileNames::pluginCache);
        juce::KnownPluginList list;
        loadPluginCache (list, cacheFile, {});

        const PluginListing listing (list.getTypes());
        Console::write (Console::Stream::output, asJson ? listing.toJson() : listing.toTable());

        if (! asJson && listing.getPlugins().isEmpty())
            Console::write (Console::Stream::error, "No plug-ins in the cache " + cacheFile.getFullPathName() + "\n");

        return ExitCodes::completed;
    }

    int scan (const juce::StringArray& folders)
    {
        ScanLock lock;

        if (const auto result = lock.tryToAcquire(); result != ScanLock::Result::acquired)
        {
            Console::write (Console::Stream::error, lock.getError() + "\n");
            return result == ScanLock::Result::heldByAnother ? ExitCodes::anotherInstance : ExitCodes::failed;
        }

        TerminalOutput output;
        CommandLineScan commandLineScan (output);
        return commandLineScan.run (folders.isEmpty() ? getDefaultSearchPaths() : folders);
    }
}

int CommandLineTool::run (const juce::StringArray& arguments)
{
    const auto options = CommandLineOptions::parse (arguments, juce::File::getCurrentWorkingDirectory());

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

        case CommandLineOptions::Action::scan:
            return scan (options.folders);
    }

    return ExitCodes::failed;
}
