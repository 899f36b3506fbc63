// The window's scans start their children through the fork server too: the window starts one
// at the top of its main(), and it ends with the window.
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "../support/X11Display.h"

#include <optional>

namespace
{
    const juce::String windowTitle { "QV Host Plugin Scanner" };

    // Where "Scan Plugins" sits in the window's 900 x 600 content.
    const juce::Point<int> scanButtonCentre { 70, 174 };

    int parentOf (int pid)
    {
        return juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString()
            .fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false).getIntValue();
    }

    bool isAlive (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
    }

    struct ScanChild
    {
        int child = 0, server = 0;
    };

    /** The scan child of the file that is the child of a fork server of the window. */
    std::optional<ScanChild> findForkedScanChild (const juce::String& file, int window)
    {
        const auto servers = qvtest::findProcessesWithCommandLine ("--scan-fork-server");

        for (auto pid : qvtest::findProcessesWithCommandLine ("--file " + file))
        {
            const auto parent = parentOf (pid);

            if (servers.contains (parent) && parentOf (parent) == window)
                return ScanChild { pid, parent };
        }

        return std::nullopt;
    }
}

class WindowForkServer : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    qvtest::ScopedEnvironmentVariable vstPath { "VST_PATH", plugins.getFile().getFullPathName() };
    qvtest::XvfbServer xvfb;
};

TEST_F (WindowForkServer, TheWindowsScanChildrenAreForkedByItsServerWhichEndsWithTheWindow)
{
    ASSERT_TRUE (xvfb.isRunning());
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST, plugins.getFile()).getFullPathName();

    qvtest::BackgroundProcess app (juce::StringArray { qvtest::getScannerExecutable().getFullPathName() });
    qvtest::X11Client x11;
    ASSERT_TRUE (x11.isConnected());

    const auto window = x11.waitForWindow (windowTitle, 60000);
    ASSERT_NE (window, 0ul);

    // A click before the window takes input is lost; another one comes until the scan runs.
    std::optional<ScanChild> found;

    for (int attempt = 0; attempt < 12 && ! found.has_value(); ++attempt)
    {
        x11.click (window, scanButtonCentre);
        qvtest::pumpUntil ([&] { return (found = findForkedScanChild (hang, app.getPid())).has_value(); }, 10000);
    }

    ASSERT_TRUE (found.has_value());

    int exitCode = -1;
    bool exited = false;

    for (int attempt = 0; attempt < 15 && ! exited; ++attempt)
    {
        x11.requestClose (window);
        exited = app.waitForExit (4000, exitCode);
    }

    ASSERT_TRUE (exited);
    EXPECT_EQ (exitCode, 0);
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return ! isAlive (found->server) && ! isAlive (found->child); }, 30000));
}
