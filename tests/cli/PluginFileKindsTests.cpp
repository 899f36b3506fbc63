// What the command-line scanner makes of files that are not plain plug-in libraries: things
// that only have a plug-in's name (a FIFO, a socket, a device), a plug-in whose entry point
// lives in a library it links to, and a plug-in file its user may not read. The real program
// over real files, with real scan children.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    /** The messages of a whole scan of one folder in which the one plug-in found, a VST file,
        is the given one: what the other files must leave untouched.
    */
    juce::StringArray scanOfOnePlugin (const juce::File& folder, const juce::String& plugin, const juce::File& dataFolder)
    {
        return { "=== Starting plugin scan ===",
                 "Search paths:",
                 "  " + folder.getFullPathName(),
                 "Already known plugins: 0",
                 "Scanning for VST plugins...",
                 "Scanned: " + plugin,
                 "Scanning for VST3 plugins...",
                 "=== Scan complete ===",
                 "New plugins found: 1",
                 "Total plugins in cache: 1",
                 "Failed: 0",
                 "Output: " + dataFolder.getChildFile (DataFileNames::pluginCache).getFullPathName() };
    }

    juce::StringArray cachedFiles (const juce::File& dataFolder)
    {
        juce::KnownPluginList cache;
        loadPluginCache (cache, dataFolder.getChildFile (DataFileNames::pluginCache), {});
        juce::StringArray files;

        for (const auto& type : cache.getTypes())
            files.add (type.fileOrIdentifier);

        return files;
    }

    juce::StringArray excludedFiles (const juce::File& dataFolder)
    {
        auto lines = juce::StringArray::fromLines (dataFolder.getChildFile (DataFileNames::excludeList).loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** A socket file at the path, as a program that listens there leaves one. Removed with
        the object: deleting a folder passes sockets by.
    */
    struct SocketFile
    {
        explicit SocketFile (const juce::File& file) : path (file.getFullPathName().toStdString())
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;

            if (path.size() >= sizeof (address.sun_path))
                return;

            std::copy (path.begin(), path.end(), address.sun_path);
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            made = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

            if (fd >= 0)
                ::close (fd);
        }

        ~SocketFile()
        {
            if (made)
                ::unlink (path.c_str());
        }

        const std::string path;
        bool made = false;
    };

    juce::String machineName()
    {
        utsname system {};
        return ::uname (&system) == 0 ? juce::String (system.machine) : juce::String();
    }
}

class PluginFileKinds : public clitest::CommandLineTest
{
};

// A FIFO with a plug-in's name blocked the scan for ever: its header was read in the scanner
// itself, outside any child's time limit, and the open waited for a writer that never came.
// A socket, a device and a bundle whose module is one of them are no plug-ins either. None is
// loaded, none is named in the log, excluded, tracked or counted as failed.
TEST_F (PluginFileKinds, WhatIsNoRegularFileIsPassedOverWithoutAWord)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);

    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.so").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.vst3").getFullPathName().toRawUTF8(), 0644), 0);
    const SocketFile socket (folder.getChildFile ("socket.so"));
    ASSERT_TRUE (socket.made);
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (folder.getChildFile ("null.so"), false));

    // A bundle that is a folder as it should be, but whose module for this machine is a FIFO.
    const auto moduleFolder = folder.getChildFile ("Piped.vst3/Contents").getChildFile (machineName() + "-linux");
    ASSERT_TRUE (moduleFolder.createDirectory());
    ASSERT_EQ (::mkfifo (moduleFolder.getChildFile ("Piped.so").getFullPathName().toRawUTF8(), 0644), 0);

    const auto run = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (run.finished) << "the scan did not end:\n" << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ (joined (messagesOf (run.outputLines)), joined (scanOfOnePlugin (folder, trivial, data.getDataFolder())));

    EXPECT_EQ (cachedFiles (data.getDataFolder()), juce::StringArray (trivial));
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).exists());

    const auto tracker = dataFile (DataFileNames::fileTracker).loadFileAsString();
    EXPECT_TRUE (tracker.contains (trivial)) << tracker;

    for (auto* name : { "pipe.so", "pipe.vst3", "socket.so", "null.so", "Piped.vst3" })
        EXPECT_FALSE (tracker.contains (name)) << name << " in\n" << tracker;
}

// The loader looks a plug-in's entry point up in the libraries it needs too, as JUCE's dlsym
// does: a plug-in file that only links to the library holding VSTPluginMain is a plug-in. Only
// a library without the entry point that needs nothing but the system's libraries (the shared
// core that lsp-plugins-vst installs beside its plug-ins) is told without loading; any other
// is loaded, and a library it needs that is not there is the loader's to report.
TEST_F (PluginFileKinds, EntryPointFromALinkedLibraryIsFoundAsTheLoaderFindsIt)
{
    const struct
    {
        const char* what;
        std::initializer_list<const char*> fixtures;
        const char* plugin;
        juce::String expectedLine; ///< with <path> for the plug-in's path
        bool cached, excluded;
    } cases[] = {
        { "entry point in the library it links to", { QV_FIXTURE_LINKED_ENTRY_VST, QV_FIXTURE_LINKED_ENTRY_LIBRARY },
          QV_FIXTURE_LINKED_ENTRY_VST, "Scanned: <path>", true, false },
        { "that library not there", { QV_FIXTURE_LINKED_ENTRY_VST }, QV_FIXTURE_LINKED_ENTRY_VST,
          "Library could not be opened (QvFixtureEntry.so.1: cannot open shared object file: No such file or directory): <path>",
          false, false },
        { "no entry point, only system libraries needed", { QV_FIXTURE_NO_ENTRY_VST }, QV_FIXTURE_NO_ENTRY_VST,
          "No VST entry point: <path>", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        qvtest::TemporaryDataFolder ownData;
        const auto folder = folderWith (c.what, c.fixtures);
        const auto plugin = copied (folder, c.plugin);

        const auto run = qvtest::runCli ({ folder.getFullPathName() });
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 0) << run.errorOutput;

        const auto messages = messagesOf (run.outputLines);
        EXPECT_TRUE (messages.contains (c.expectedLine.replace ("<path>", plugin))) << joined (messages);
        EXPECT_EQ (cachedFiles (ownData.getDataFolder()).contains (plugin), c.cached) << joined (messages);
        EXPECT_EQ (excludedFiles (ownData.getDataFolder()).contains (plugin), c.excluded) << joined (messages);
    }
}

//==============================================================================
// A plug-in file its user may not read (root's modes after an installer or a sudo cp) was
// taken for a file without a plug-in and excluded for good: a chmod changes neither its time
// nor its size. It fails with the system's words instead, as a library the loader refuses,
// and loads at the next scan once it can be read.
class UnreadablePluginFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Permissions do not stop root: the scan runs as nobody, in folders nobody can reach
        // whatever TMPDIR is, with the data folder and home its own.
        if (::geteuid() == 0)
        {
            const auto* user = ::getpwnam ("nobody");
            ASSERT_NE (user, nullptr);
            uid = user->pw_uid;
            gid = user->pw_gid;
            base = juce::File ("/tmp").getNonexistentChildFile ("qvtest-unreadable", "", false);
        }
        else
        {
            base = ownTemporary.getFile().getChildFile ("base");
        }

        ASSERT_TRUE (base.createDirectory());
        ASSERT_EQ (::chmod (base.getFullPathName().toRawUTF8(), 0755), 0);

        for (auto* name : { "plugins", "config", "home" })
        {
            const auto folder = base.getChildFile (name);
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

            if (::geteuid() == 0 && juce::String (name) != "plugins")
            {
                ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), uid, gid), 0);
            }
        }

        configHome = std::make_unique<qvtest::ScopedEnvironmentVariable> ("XDG_CONFIG_HOME", base.getChildFile ("config").getFullPathName());
        home = std::make_unique<qvtest::ScopedEnvironmentVariable> ("HOME", base.getChildFile ("home").getFullPathName());
        noDisplay = std::make_unique<qvtest::ScopedEnvironmentVariable> ("DISPLAY", std::nullopt);
        executable = qvtest::getCommandLineExecutable();

        // A build tree the other user cannot reach gets the program copied beside the folders.
        if (::geteuid() == 0 && runAsScanningUser ({ "/usr/bin/test", "-x", executable.getFullPathName() }).exitCode != 0)
        {
            const auto copy = base.getChildFile (executable.getFileName());
            ASSERT_TRUE (executable.copyFileTo (copy));
            ASSERT_EQ (::chmod (copy.getFullPathName().toRawUTF8(), 0755), 0);
            executable = copy;
        }
    }

    void TearDown() override
    {
        configHome.reset();
        home.reset();
        noDisplay.reset();

        if (::geteuid() == 0 && base.isDirectory())
            base.deleteRecursively (false);
    }

    qvtest::ProcessRun runAsScanningUser (juce::StringArray arguments) const
    {
        if (::geteuid() != 0)
            return qvtest::runProcess (arguments, 90000);

        juce::StringArray asOtherUser { "/usr/bin/setpriv", "--reuid=" + juce::String ((int) uid),
                                        "--regid=" + juce::String ((int) gid), "--clear-groups" };
        asOtherUser.addArray (arguments);
        return qvtest::runProcess (asOtherUser, 90000);
    }

    qvtest::ProcessRun scan() const
    {
        return runAsScanningUser ({ executable.getFullPathName(), base.getChildFile ("plugins").getFullPathName() });
    }

    juce::File getDataFolder() const { return base.getChildFile ("config/QV/Host"); }

    qvtest::TemporaryFolder ownTemporary;
    juce::File base, executable;
    uid_t uid = 0;
    gid_t gid = 0;
    std::unique_ptr<qvtest::ScopedEnvironmentVariable> configHome, home, noDisplay;
};

TEST_F (UnreadablePluginFile, FailsWithTheSystemsWordsAndLoadsOnceItCanBeRead)
{
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, base.getChildFile ("plugins"), "Locked.so");
    const auto path = plugin.getFullPathName();
    ASSERT_EQ (::chmod (path.toRawUTF8(), ::geteuid() == 0 ? 0600 : 0), 0);
    const auto modified = plugin.getLastModificationTime();

    const auto first = scan();
    ASSERT_TRUE (first.started && ! first.timedOut) << first.stdErr;
    EXPECT_EQ (first.exitCode, 0) << first.stdErr;

    const auto messages = messagesOf (juce::StringArray::fromLines (first.stdOut.trimEnd()));

    for (const auto& line : { "Library could not be opened (" + path + ": Permission denied): " + path, "FAILED: " + path,
                              juce::String ("Failed: 1") })
        EXPECT_TRUE (messages.contains (line)) << line << "\n" << joined (messages);

    EXPECT_FALSE (excludedFiles (getDataFolder()).contains (path)) << joined (messages);

    // Readable now, with its time and size as they were.
    ASSERT_EQ (::chmod (path.toRawUTF8(), 0644), 0);
    ASSERT_EQ (plugin.getLastModificationTime(), modified);

    const auto second = scan();
    ASSERT_TRUE (second.started && ! second.timedOut) << second.stdErr;
    EXPECT_EQ (second.exitCode, 0) << second.stdErr;

    const auto again = messagesOf (juce::StringArray::fromLines (second.stdOut.trimEnd()));
    EXPECT_TRUE (again.contains ("Scanned: " + path)) << joined (again);
    EXPECT_EQ (cachedFiles (getDataFolder()), juce::StringArray (path)) << joined (again);
}
