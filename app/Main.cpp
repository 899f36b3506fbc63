#include "app/PluginScannerApplication.h"
#include "app/TextArguments.h"
#include "platform/InheritedProcessState.h"
#include "platform/RunningExecutable.h"
#include "platform/ScanChildReaper.h"
#include "platform/StandardStreams.h"
#include "state/EnvironmentValue.h"

JUCE_CREATE_APPLICATION_DEFINE (PluginScannerApplication)

// JUCE's START_JUCE_APPLICATION, with the process put in order before JUCE opens anything.
extern "C" JUCE_MAIN_FUNCTION
{
    setAsideHomeThatIsNotUtf8();
    resetInheritedProcessState();
    reopenClosedStandardStreams();
    runScanChildUnderReaper (PluginScannerApplication::scanModeSwitch);
    getRunningExecutable();
    replaceArgumentsThatAreNotUtf8 (JUCE_MAIN_FUNCTION_ARGS);

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (JUCE_MAIN_FUNCTION_ARGS);
}
