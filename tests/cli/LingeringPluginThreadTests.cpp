// Plug-ins that leave a thread running in their own code (a logger, a licence check) work in
// any host that keeps them loaded. The scan child keeps every plug-in library it loaded until
// it ends, so such a plug-in is found at every scan.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"

#include <set>
#include <utility>

using clitest::joined;
using clitest::messagesOf;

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

// The thread calls into the plug-in's code a millisecond at a time; had the child unloaded the
// library before it ended, the child would die by SIGSEGV after writing the descriptions. A
// few scans in a row, since that death is a matter of timing.
TEST_F (LingeringPluginThread, APluginWhoseThreadRunsOnIsScannedAndCachedAtEveryScan)
{
    const auto folder = folderWith ("lingering", { QV_FIXTURE_LINGERING_THREAD_VST, QV_FIXTURE_LINGERING_THREAD_VST3 });
    const auto vst = copied (folder, QV_FIXTURE_LINGERING_THREAD_VST);
    const auto vst3 = copied (folder, QV_FIXTURE_LINGERING_THREAD_VST3);
    const std::set<std::pair<juce::String, juce::String>> expected { { "VST", vst }, { "VST3", vst3 } };

    for (int scan = 1; scan <= 4; ++scan)
    {
        SCOPED_TRACE ("scan " + std::to_string (scan));

        const auto run = qvtest::runCli ({ "--rescan", folder.getFullPathName() });
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        const auto messages = messagesOf (run.outputLines);
        EXPECT_TRUE (messages.contains ("Scanned: " + vst)) << joined (messages);
        EXPECT_TRUE (messages.contains ("Scanned: " + vst3)) << joined (messages);
        EXPECT_TRUE (messages.contains ("Failed: 0")) << joined (messages);
        EXPECT_EQ (cachedPlugins (dataFile (DataFileNames::pluginCache)), expected) << joined (messages);
        EXPECT_EQ (run.errorOutput, "");
    }
}
