// Plug-ins that leave a thread running in their own code (a logger, a licence check) work in
// any host that keeps them loaded. The Windows scan child keeps every plug-in DLL it loaded
// until it ends, so such a plug-in is found at every scan.
#include "CommandLineTest.h"
#include "../support/TestSupport.h"
#include "../support/WindowsProcesses_windows.h"

#include "state/DataFolder.h"

#include <set>
#include <utility>

using clitest::joined;

namespace
{
    /** The format and file of every plug-in in the cache. */
    std::set<std::pair<juce::String, juce::String>> cachedPlugins (const juce::File& cacheFile)
    {
        std::set<std::pair<juce::String, juce::String>> plugins;

        if (const auto cache = juce::parseXML (cacheFile))
            for (auto* plugin : cache->getChildWithTagNameIterator ("PLUGIN"))
                plugins.insert ({ plugin->getStringAttribute ("format"), plugin->getStringAttribute ("file") });

        return plugins;
    }
}

class LingeringPluginThread : public clitest::CommandLineTest
{
};

// Had the child given its DLL back before it ended, the thread would die of an access
// violation there after the descriptions were written. A few scans in a row, since that death
// is a matter of timing.
TEST_F (LingeringPluginThread, APluginWhoseThreadRunsOnIsScannedAndCachedAtEveryScan)
{
    const auto folder = folderWith ("lingering", { QV_FIXTURE_LINGERING_THREAD_VST, QV_FIXTURE_LINGERING_THREAD_VST3 });
    const auto vst = copied (folder, QV_FIXTURE_LINGERING_THREAD_VST);
    const auto vst3 = copied (folder, QV_FIXTURE_LINGERING_THREAD_VST3);
    const std::set<std::pair<juce::String, juce::String>> expected { { "VST", vst }, { "VST3", vst3 } };

    for (int scan = 1; scan <= 4; ++scan)
    {
        SCOPED_TRACE ("scan " + std::to_string (scan));

        const auto run = qvtest::runProgram ({ juce::String (QV_CLI_EXECUTABLE), "--rescan", folder.getFullPathName() },
                                             120000);
        ASSERT_TRUE (run.started);
        ASSERT_FALSE (run.timedOut);
        EXPECT_EQ (run.exitCode, 0) << run.stdErr;

        auto lines = juce::StringArray::fromLines (run.stdOut);
        lines.removeEmptyStrings();
        const auto messages = clitest::messagesOf (lines);
        EXPECT_TRUE (messages.contains ("Scanned: " + vst)) << joined (messages);
        EXPECT_TRUE (messages.contains ("Scanned: " + vst3)) << joined (messages);
        EXPECT_TRUE (messages.contains ("Failed: 0")) << joined (messages);
        EXPECT_EQ (cachedPlugins (dataFile (DataFileNames::pluginCache)), expected) << joined (messages);
    }
}
