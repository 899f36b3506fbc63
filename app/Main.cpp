#include "app/ApplicationMain.h"
#include "app/PluginScannerApplication.h"
#include "app/TextArguments.h"
#include "platform/InheritedProcessState.h"
#include "platform/RunningExecutable.h"
#include "platform/ScanChildReaper.h"
#include "platform/ScanForkServer.h"
#include "platform/StandardStreams.h"
#include "state/EnvironmentValue.h"

JUCE_CREATE_APPLICATION_DEFINE (PluginScannerApplication)

// JUCE's START_JUCE_APPLICATION, with the process put in order before JUCE opens anything.
extern "C" JUCE_MAIN_FUNCTION
{
    setAsideHomeThatIsNotUtf8();
    resetInheritedProcessState();
    reopenClosedStandardStreams();

    // Each scan child the server forks comes back from here with its own arguments.
    const MainArguments launched { JUCE_MAIN_FUNCTION_ARGS };
    const auto arguments = startScanForkServer (launched, ! launched.contains (PluginScannerApplication::scanModeSwitch));
    runScanChildUnderReaper (arguments, PluginScannerApplication::scanModeSwitch);
    getRunningExecutable();
    replaceArgumentsThatAreNotUtf8 (arguments.argc, arguments.argv);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return runApplicationMain (arguments);
}
