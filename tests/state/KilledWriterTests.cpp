/*
 * Starts a helper that saves numbered versions of four state files in a loop, kills it after a
 * random delay and checks that each file holds one whole version. The helper prints a version's
 * number once that version is saved, so the last complete line of its output tells which versions
 * to expect. ExpectedFiles rebuilds the bytes of those versions for comparison. The order of steps
 * matters: wait for the first line, sleep, kill, read the remaining output, and then look at the
 * files.
 */
#include "StateTestHelpers.h"

#include "SaveLoopContent.h"

#include "state/DataFolder.h"

#include <map>

using statetest::bytesOf;

namespace
{
    /** The bytes each of the four files holds after a given version was saved. */
    class ExpectedFiles final
    {
    public:
        explicit ExpectedFiles (int firstVersionOfRun) : firstVersion (firstVersionOfRun) {}

        std::string get (const char* fileName, int version)
        {
            const auto key = std::make_pair (juce::String (fileName), version);

            if (const auto found = cache.find (key); found != cache.end())
                return found->second;

            return cache[key] = make (juce::String (fileName), version);
        }

    private:
        // The plug-in cache and the exclude list are composed in memory. The other two files are
        // written to the scratch folder and read back, so their expected bytes come from the
        // writing code itself.
        std::string make (const juce::String& fileName, int version) const
        {
            const auto file = scratch.getFile().getChildFile (fileName);

            if (fileName == DataFileNames::pluginCache)
            {
                juce::KnownPluginList list;
                saveloop::fillPluginList (list, version);
                juce::MemoryOutputStream document;
                list.createXml()->writeTo (document);
                return document.toString().toStdString();
            }

            if (fileName == DataFileNames::excludeList)
            {
                std::string text;

                // The exclude list grows by one line per version, so its content depends on where
                // the run began. With a firstVersion of 2000001, version 2000003 holds three
                // paths.
                for (int v = firstVersion; v <= version; ++v)
                    text += saveloop::getExcludedPath (v).toStdString() + "\n";

                return text;
            }

            if (fileName == DataFileNames::loadingMarker)
                saveloop::writeMarkerLikeJuce (file, saveloop::getMarkerText (version));
            else
                saveloop::makeTracker (version).save (file);

            return bytesOf (file);
        }

        const int firstVersion;
        qvtest::TemporaryFolder scratch;
        std::map<std::pair<juce::String, int>, std::string> cache;
    };

    /** Kills the child when the test leaves the scope early, so no writer loop outlives it. */
    struct KillOnExit
    {
        ~KillOnExit()
        {
            if (armed)
            {
                child.kill();
                child.waitForProcessToFinish (10000);
            }
        }

        // Held by reference, so the child has to be declared before this guard: locals are
        // destroyed in reverse order, and the child must still exist when the destructor kills it.
        juce::ChildProcess& child;
        bool armed = true;
    };

    /** Reads from the child's output until a line feed arrives or the output ends. One byte at
        a time, because a larger read waits until it is full.
    */
    void readFirstLine (juce::ChildProcess& child, std::string& output)
    {
        char c = 0;

        while (output.find ('\n') == std::string::npos && child.readProcessOutput (&c, 1) == 1)
            output += c;
    }

    void readToEnd (juce::ChildProcess& child, std::string& output)
    {
        char buffer[4096];

        // Ends when a read gives nothing more, which for a pipe means that the writing end is
        // closed. With a child that keeps printing this would not come back, so the test kills it
        // first.
        for (int n; (n = child.readProcessOutput (buffer, sizeof (buffer))) > 0;)
            output.append (buffer, (size_t) n);
    }

    /** The last version the child reported complete: the last line that ends in a line feed. */
    int getLastCompleteVersion (const std::string& output)
    {
        // A number cut off by the kill has no line feed and is ignored. With 7 and 8 each ended by
        // a line feed and a 9 without one, end is the feed after 8, start the one after 7, and the
        // result is 8.
        const auto end = output.rfind ('\n');

        if (end == std::string::npos)
            return -1;

        const auto start = output.rfind ('\n', end - 1);
        const auto line = output.substr (start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
        return std::stoi (line);
    }
}

TEST (StateFiles, KilledWriterNeverLeavesAPartialFile)
{
    qvtest::TemporaryDataFolder data;
    const juce::File helper (QV_SAVE_LOOP_HELPER);
    ASSERT_TRUE (helper.existsAsFile());

    const auto seed = juce::Time::currentTimeMillis();
    SCOPED_TRACE ("random seed " + std::to_string (seed));
    juce::Random random (seed);

    const char* const fileNames[] = { DataFileNames::pluginCache, DataFileNames::excludeList,
                                      DataFileNames::loadingMarker, DataFileNames::fileTracker };
    const int runs = 40;
    int runsThatLeftATemporaryFile = 0;

    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        // Without this, a file the helper had not written in this run could still be found from
        // the run before.
        data.getDataFolder().deleteRecursively();

        // Gives each run its own range of versions: run 0 begins at 1, run 1 at 1000001 and run 39
        // at 39000001, which still fits an int.
        const int firstVersion = run * 1000000 + 1;
        ExpectedFiles expected (firstVersion);

        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { helper.getFullPathName(), juce::String (firstVersion) },
                                  juce::ChildProcess::wantStdOut));
        KillOnExit killOnExit { child };

        std::string output;
        readFirstLine (child, output);
        ASSERT_NE (output.find ('\n'), std::string::npos) << "the helper ended before saving a version";

        // Waits 0 to 39 ms, so that the kills fall on different points of the save loop.
        juce::Thread::sleep (random.nextInt (40));
        child.kill();
        // Lines printed before the kill may still sit in the pipe. Left unread, they would make
        // lastComplete too low, and files of a newer version would be taken for damaged ones.
        readToEnd (child, output);
        child.waitForProcessToFinish (10000);
        killOnExit.armed = false;

        const auto lastComplete = getLastCompleteVersion (output);
        ASSERT_GE (lastComplete, firstVersion);

        // Killed during version lastComplete + 1: each file holds that version or the one before.
        for (const auto* fileName : fileNames)
        {
            SCOPED_TRACE (fileName);
            const auto file = getDataFile (fileName);
            ASSERT_TRUE (file.existsAsFile());

            const auto actual = bytesOf (file);
            const bool isComplete = actual == expected.get (fileName, lastComplete)
                                 || actual == expected.get (fileName, lastComplete + 1);
            EXPECT_TRUE (isComplete) << "after version " << lastComplete << " the file holds " << actual.size()
                                     << " bytes that are neither that version nor the next";
        }

        // All a kill may leave besides the four files is hidden temporary files.
        auto leftovers = statetest::listFolder (data.getDataFolder());

        for (const auto* fileName : fileNames)
            leftovers.removeString (fileName);

        for (const auto& name : leftovers)
            EXPECT_TRUE (name.startsWithChar ('.') && name.contains ("_temp")) << name;

        // Counted but not asserted, because whether a kill lands inside a write depends on timing.
        // A count near 0 means that the runs put little to the test.
        if (! leftovers.isEmpty())
            ++runsThatLeftATemporaryFile;
    }

    RecordProperty ("runsKilledMidWrite", runsThatLeftATemporaryFile);
    std::cout << "[   INFO   ] " << runsThatLeftATemporaryFile << " of " << runs
              << " kills landed while a file was being written" << std::endl;
}
