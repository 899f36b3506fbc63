#include "platform/InheritedProcessState.h"
#include "app/PluginScannerApplication.h"
#include "app/SinglePluginScan.h"
#include "cli/CommandLineArguments.h"
#include "cli/CommandLineTool.h"
#include "platform/RunningExecutable.h"
#include "platform/ScanChildReaper.h"
#include "platform/StandardStreams.h"
#include "state/EnvironmentValue.h"

int main (int argc, char* argv[])
{
    setAsideHomeThatIsNotUtf8();
    resetInheritedProcessState();
    reopenClosedStandardStreams();
    runScanChildUnderReaper (PluginScannerApplication::scanModeSwitch);
    getRunningExecutable();

    const auto arguments = getCommandLineArguments (argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;

    // The engine starts this very program as the child for each plug-in file, so the command
    // line answers the child protocol exactly as the window application does.
    if (PluginScannerApplication::isScanMode (arguments.texts))
        return runSinglePluginScan (arguments.texts);

    return CommandLineTool::run (arguments);
}
