// The command line's scan children come from its fork server: each must still be a process of
// its own in the state of a program just started, end with its file and with the scanner, and
// a server that goes must cost the scan no plug-in's verdict.
#include "../support/Processes.h"
#include "CliProcess.h"
#include "CommandLineTest.h"

#include <csignal>
#include <cstring>
#include <optional>
#include <unistd.h>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    /** What /proc tells of a process. */
    struct ProcessView
    {
        int pid = 0, parent = 0;
        juce::String commandLine;
        juce::StringArray descriptors;  ///< where each one leads: "/dev/null", "pipe:[123]", ...
        juce::uint64 blocked = 0, ignored = 0;
    };

    juce::uint64 readMask (const juce::String& status, const char* name)
    {
        const auto line = status.fromFirstOccurrenceOf (juce::String ("\n") + name + ":", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return (juce::uint64) line.trim().getHexValue64();
    }

    ProcessView viewOf (int pid)
    {
        const juce::File proc ("/proc/" + juce::String (pid));
        ProcessView view;
        view.pid = pid;
        view.parent = proc.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false)
                          .trim().fromFirstOccurrenceOf (" ", false, false).getIntValue();

        juce::MemoryBlock arguments;
        proc.getChildFile ("cmdline").loadFileAsData (arguments);
        auto* bytes = static_cast<char*> (arguments.getData());

        for (size_t i = 0; i < arguments.getSize(); ++i)
            if (bytes[i] == 0)
                bytes[i] = ' ';

        view.commandLine = juce::String::fromUTF8 (bytes, (int) arguments.getSize());

        for (const auto& entry : juce::RangedDirectoryIterator (proc.getChildFile ("fd"), false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        {
            char target[4096];
            const auto length = ::readlink (entry.getFile().getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

            if (length > 0)
                view.descriptors.add (juce::String::fromUTF8 (target, (int) length));
        }

        const auto status = "\n" + proc.getChildFile ("status").loadFileAsString();
        view.blocked = readMask (status, "SigBlk");
        view.ignored = readMask (status, "SigIgn");
        return view;
    }

    bool isAlive (int pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
    }

    /** The processes scanning a file: its child, the plug-in's load below it, and whatever that
        started (all show the child's command line).
    */
    struct FileProcesses
    {
        ProcessView child, load;
        juce::Array<ProcessView> all;
    };

    std::optional<FileProcesses> findFileProcesses (const juce::String& file)
    {
        FileProcesses found;

        for (auto pid : qvtest::findProcessesWithCommandLine ("--file " + file))
            found.all.add (viewOf (pid));

        const auto isOfFile = [&] (int pid)
        {
            for (auto& p : found.all)
                if (p.pid == pid)
                    return true;

            return false;
        };

        for (auto& p : found.all)
            if (! isOfFile (p.parent))
                found.child = p;

        for (auto& p : found.all)
            if (found.child.pid != 0 && p.parent == found.child.pid)
                found.load = p;

        if (found.load.pid == 0)
            return std::nullopt;

        return found;
    }

    bool isPipeOrSocket (const juce::String& target)
    {
        return target.startsWith ("pipe:") || target.startsWith ("socket:");
    }

    /** The standard signals (the real-time ones above them are the C library's own). */
    constexpr juce::uint64 standardSignals = 0x7fffffffull;
}

class ForkServer : public clitest::CommandLineTest
{
protected:
    /** Waits until every file has its child and load, and the helper fixture its helper. */
    std::vector<FileProcesses> waitForLoads (const juce::StringArray& files, const juce::String& fileWithHelper = {})
    {
        std::vector<FileProcesses> found;

        qvtest::pumpUntil ([&]
                           {
                               found.clear();

                               for (auto& file : files)
                               {
                                   const auto processes = findFileProcesses (file);

                                   if (! processes.has_value() || (file == fileWithHelper && processes->all.size() < 3))
                                       return false;

                                   found.push_back (*processes);
                               }

                               return true;
                           },
                           60000);

        return found;
    }

    qvtest::ScopedEnvironmentVariable helperThenHangs { "QV_FIXTURE_HELPER_THEN_HANG", juce::String ("1") };
};

TEST_F (ForkServer, EachFileGetsAProcessOfItsOwnForkedByTheServerInTheStateOfAProgramJustStarted)
{
    const auto folder = folderWith ("two", { QV_FIXTURE_HANG_VST, QV_FIXTURE_HELPER_KEEPS_PIPE_VST });
    const auto hang = copied (folder, QV_FIXTURE_HANG_VST), helper = copied (folder, QV_FIXTURE_HELPER_KEEPS_PIPE_VST);

    // A parent that left signals ignored and blocked, which neither child may inherit.
    qvtest::CliProcessOptions options;
    options.launcher = { QV_SIGNAL_STATE_LAUNCHER, juce::String (SIGINT) + "," + juce::String (SIGHUP) + "," + juce::String (SIGUSR1),
                         juce::String (SIGTERM) + "," + juce::String (SIGUSR2) + "," + juce::String (SIGALRM) };
    qvtest::CliProcess cli ({ "--jobs", "2", "--timeout", "120", "--retry-timeout", "0", folder.getFullPathName() }, options);
    ASSERT_TRUE (cli.hasStarted());

    const auto files = waitForLoads ({ hang, helper }, helper);
    ASSERT_EQ (files.size(), 2u) << cli.getOutput();

    const auto server = viewOf (files[0].child.parent);
    EXPECT_EQ (server.parent, cli.getPid());
    EXPECT_TRUE (server.commandLine.contains ("--scan-fork-server")) << server.commandLine;

    // Its standard streams and its channels to the scanner, nothing else.
    for (auto& target : server.descriptors)
        EXPECT_TRUE (target == "/dev/null" || target.startsWith ("socket:")) << target;

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& file = files[i];
        const auto& other = files[1 - i];
        SCOPED_TRACE (file.child.commandLine);

        EXPECT_EQ (file.child.parent, server.pid);
        EXPECT_TRUE (file.child.commandLine.contains ("--scan-plugin --format VST --file ")) << file.child.commandLine;

        // The child is the reaper above the load; what it holds is /dev/null alone.
        for (auto& target : file.child.descriptors)
            EXPECT_EQ (target, "/dev/null");

        EXPECT_EQ (file.load.blocked, 0u);
        EXPECT_EQ (file.load.ignored & standardSignals, 0u);

        // No pipe or socket of the other file's processes or of the server, nothing of the data
        // folder (its lock), in any process of this file, the helper included.
        for (auto& process : file.all)
        {
            for (auto& target : process.descriptors)
            {
                EXPECT_FALSE (target.startsWith (data.getDataFolder().getFullPathName())) << target;

                if (! isPipeOrSocket (target))
                    continue;

                EXPECT_FALSE (server.descriptors.contains (target)) << target;

                for (auto& theirs : other.all)
                    EXPECT_FALSE (theirs.descriptors.contains (target)) << target << " is also " << theirs.commandLine;
            }
        }
    }
}

TEST_F (ForkServer, TheServerAndEveryProcessOfEveryFileEndWithTheScannerHoweverItEnds)
{
    const qvtest::ScopedEnvironmentVariable leavesGroup ("QV_FIXTURE_HELPER_LEAVES_GROUP", juce::String ("1"));
    const auto folder = folderWith ("two", { QV_FIXTURE_HANG_VST, QV_FIXTURE_HELPER_KEEPS_PIPE_VST });
    const auto hang = copied (folder, QV_FIXTURE_HANG_VST), helper = copied (folder, QV_FIXTURE_HELPER_KEEPS_PIPE_VST);

    for (int ending : { SIGKILL, SIGTERM })
    {
        SCOPED_TRACE (strsignal (ending));
        data.getDataFolder().deleteRecursively();

        qvtest::CliProcess cli ({ "--jobs", "2", "--timeout", "120", "--retry-timeout", "0", folder.getFullPathName() });
        const auto files = waitForLoads ({ hang, helper }, helper);
        ASSERT_EQ (files.size(), 2u) << cli.getOutput();

        juce::Array<int> pids { files[0].child.parent };

        for (auto& file : files)
            for (auto& process : file.all)
                pids.add (process.pid);

        cli.sendSignal (ending);
        ASSERT_TRUE (cli.waitForExit (60000));

        for (auto pid : pids)
            EXPECT_TRUE (qvtest::pumpUntil ([pid] { return ! isAlive (pid); }, 30000)) << viewOf (pid).commandLine;
    }
}

TEST_F (ForkServer, AServerThatGoesFailsTheFileInFlightAsTheScannersFaultAndTheScanGoesOnWithPrograms)
{
    // The VST3 plug-ins are scanned after every VST one, the hang among them, has its result.
    const auto folder = folderWith ("mixed", { QV_FIXTURE_HANG_VST, QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3 });
    const auto hang = copied (folder, QV_FIXTURE_HANG_VST);
    const auto first = copied (folder, QV_FIXTURE_TRIVIAL_VST3), second = copied (folder, QV_FIXTURE_THREE_CLASS_VST3);

    qvtest::CliProcess cli ({ "--timeout", "120", "--retry-timeout", "0", folder.getFullPathName() });
    const auto files = waitForLoads ({ hang });
    ASSERT_EQ (files.size(), 1u) << cli.getOutput();

    ::kill (files[0].child.parent, SIGKILL);
    ASSERT_TRUE (cli.waitForExit (90000));

    const auto messages = messagesOf (juce::StringArray::fromLines (cli.getOutput().trimEnd()));
    const auto all = joined (messages);
    EXPECT_TRUE (messages.contains ("Lost track of the scanner process for: " + hang)) << all;
    EXPECT_TRUE (messages.contains ("Scanned: " + first)) << all;
    EXPECT_TRUE (messages.contains ("Scanned: " + second)) << all;
    EXPECT_FALSE (all.contains ("FAILED: " + first) || all.contains ("FAILED: " + second)) << all;

    // Said once, before the files that came after it.
    juce::StringArray notices;

    for (auto& m : messages)
        if (m.startsWith ("The fork server of the scan children is gone"))
            notices.add (m);

    EXPECT_EQ (notices.size(), 1) << all;
    EXPECT_LT (messages.indexOf (notices[0]), messages.indexOf ("Scanned: " + first)) << all;
    EXPECT_LT (messages.indexOf (notices[0]), messages.indexOf ("Scanned: " + second)) << all;

    for (auto& process : files[0].all)
        EXPECT_TRUE (qvtest::pumpUntil ([pid = process.pid] { return ! isAlive (pid); }, 30000));
}
