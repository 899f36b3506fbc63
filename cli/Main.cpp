#include "platform/InheritedProcessState.h"
#include "app/PluginScannerApplication.h"
#include "app/SinglePluginScan.h"
#include "cli/CommandLineArguments.h"
#include "cli/CommandLineTool.h"
#include "platform/RunningExecutable.h"
#include "platform/ScanChildReaper.h"
#include "platform/ScanForkServer.h"
#include "platform/StandardStreams.h"
#include "state/EnvironmentValue.h"

#include <cstring>

namespace
{
    /** False for a scan child and for the actions that only read or change the state files,
        which start no scan child: they need no fork server. Read from the raw arguments, as
        nothing else has run yet.
    */
    bool mayStartScanChildren (const MainArguments& arguments)
    {
        if (arguments.contains (PluginScannerApplication::scanModeSwitch))
            return false;

        bool optionsEnded = false;

        for (int i = 1; i < arguments.argc; ++i)
        {
            const char* argument = arguments.argv[i];

            if (optionsEnded)
                break;

            optionsEnded = std::strcmp (argument, "--") == 0;

            for (const char* oneShot : { "--help", "-h", "--version", "--list", "--excluded", "--forget" })
                if (std::strcmp (argument, oneShot) == 0)
                    return false;
        }

        return true;
    }
}

int main (int argc, char* argv[])
{
    setAsideHomeThatIsNotUtf8();
    resetInheritedProcessState();
    reopenClosedStandardStreams();

    // Each scan child the server forks comes back from here with its own arguments.
    const MainArguments launched { argc, const_cast<const char**> (argv) };
    const auto mainArguments = startScanForkServer (launched, mayStartScanChildren (launched));
    runScanChildUnderReaper (mainArguments, PluginScannerApplication::scanModeSwitch);
    getRunningExecutable();

    const auto arguments = getCommandLineArguments (mainArguments.argc, const_cast<char**> (mainArguments.argv));

    juce::ScopedJuceInitialiser_GUI juce;

    // The engine starts this very program as the child for each plug-in file, so the command
    // line answers the child protocol exactly as the window application does.
    if (PluginScannerApplication::isScanMode (arguments.texts))
        return runSinglePluginScan (arguments.texts);

    return CommandLineTool::run (arguments);
}
