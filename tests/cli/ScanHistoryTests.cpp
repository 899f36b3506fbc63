// What a user reads back after a scan, tried with the real command line over real fixture
// plug-ins: how each file's last attempt went (kept across runs in the records), and what the
// most recent completed scan found new, updated or removed.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

#include "state/LastScanSummary.h"
#include "state/PluginLibraryState.h"
#include "state/ScanRecords.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using clitest::messagesOf;

class ScanHistory : public clitest::CommandLineTest
{
protected:
    juce::StringArray scan (const juce::StringArray& arguments)
    {
        const auto run = qvtest::runCli (arguments);
        EXPECT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 0) << run.output << run.errorOutput;
        return messagesOf (run.outputLines);
    }

    /** The listing for scripts, as a JSON array. */
    juce::var listing()
    {
        const auto run = qvtest::runCli ({ "--list", "--json" });
        EXPECT_EQ (run.exitCode, 0) << run.errorOutput;
        const auto parsed = juce::JSON::parse (run.output);
        EXPECT_TRUE (parsed.isArray()) << run.output;
        return parsed;
    }

    /** The listing's object for a file (the first, for a file of several plug-ins). */
    static juce::var objectOf (const juce::var& listed, const juce::String& file)
    {
        for (auto& object : *listed.getArray())
            if (object["file"].toString() == file)
                return object;

        return {};
    }

    /** "status (reason)" of every row of the file, as the window's table shows them. */
    juce::StringArray statusesOf (const juce::String& file) const
    {
        juce::StringArray statuses;

        for (auto& row : PluginLibraryState::read (data.getDataFolder()))
            if (row.file == file)
                statuses.add (row.status);

        return statuses;
    }

    ScanRecord recordOf (const juce::String& path) const
    {
        ScanRecords records;
        records.load (dataFile (DataFileNames::scanRecords));
        return records.get (path);
    }
};

TEST_F (ScanHistory, EachFileKeepsHowItsLastAttemptWentWithWhatThePluginPrinted)
{
    const auto folder = folderWith ("history", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_SEGFAULT_VST, QV_FIXTURE_SLOW_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    const auto crashing = copied (folder, QV_FIXTURE_SEGFAULT_VST);
    const auto slow = copied (folder, QV_FIXTURE_SLOW_VST);

    // A plug-in that says something with an escape sequence in it, a bell and a byte that is
    // no UTF-8, and then crashes or hangs.
    qvtest::ScopedEnvironmentVariable say ("QV_FIXTURE_SAY", juce::String::fromUTF8 ("licence \x1b[31mmissing\x07"));
    qvtest::ScopedEnvironmentVariable slowMs ("QV_FIXTURE_SLOW_MS", juce::String (60000));

    const auto before = juce::Time::currentTimeMillis();
    const auto messages = scan ({ "--timeout", "1", "--retry-timeout", "2", folder.getFullPathName() });
    const auto after = juce::Time::currentTimeMillis();

    const auto crash = recordOf (crashing).lastAttempt;
    EXPECT_EQ (crash.outcome, "crashed, signal 11");
    EXPECT_GE (crash.startedAt, before);
    EXPECT_LE (crash.startedAt, after);
    EXPECT_GE (crash.durationMs, 0);
    EXPECT_LE (crash.durationMs, after - before);
    EXPECT_TRUE (crash.output.contains ("licence \\x1b[31mmissing\\x07")) << crash.output.joinIntoString ("|");

    const auto hang = recordOf (slow).lastAttempt;
    EXPECT_EQ (hang.outcome, "timed out");
    EXPECT_EQ (hang.detail, "limit 2 s") << "the second attempt, with the longer limit, is the last";
    EXPECT_GE (hang.durationMs, 2000);

    // The first attempt, which the second followed, is kept beside it: a file that timed out
    // and then crashed tells both.
    const auto earlier = recordOf (slow).earlierAttempts;
    ASSERT_EQ (earlier.size(), 1u);
    EXPECT_EQ (earlier[0].outcome, "timed out");
    EXPECT_EQ (earlier[0].detail, "limit 1 s");
    EXPECT_LE (earlier[0].startedAt, hang.startedAt);
    EXPECT_TRUE (recordOf (crashing).earlierAttempts.empty());

    // A crash or a hang is no sign of a file that is not a plug-in: the log gives the outcome.
    EXPECT_TRUE (messages.contains ("Failed (crashed, signal 11): " + crashing)) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages.contains ("Failed (timed out): " + slow)) << messages.joinIntoString ("\n");
    EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Skipped (not a valid")) << messages.joinIntoString ("\n");

    EXPECT_EQ (recordOf (trivial).lastAttempt.outcome, "found 1 plug-in");
    EXPECT_EQ (statusesOf (crashing), juce::StringArray ("Failed (crashed, signal 11)"));
    EXPECT_EQ (statusesOf (slow), juce::StringArray ("Failed (timed out)"));
    EXPECT_EQ (statusesOf (trivial), juce::StringArray ("New"));

    // The listing tells scripts the same, from the files alone, in a later process.
    const auto listed = listing();
    const auto crashObject = objectOf (listed, crashing);
    EXPECT_EQ (crashObject["status"].toString(), "failed");
    EXPECT_EQ (crashObject["reason"].toString(), "crashed, signal 11");
    EXPECT_EQ (crashObject["lastAttempt"]["outcome"].toString(), "crashed, signal 11");
    EXPECT_EQ (crashObject["lastAttempt"]["output"][0].toString(), "licence \\x1b[31mmissing\\x07");
    EXPECT_EQ (juce::Time::fromISO8601 (crashObject["lastAttempt"]["startedAt"].toString()).toMilliseconds(),
               crash.startedAt);

    const auto trivialObject = objectOf (listed, trivial);
    EXPECT_EQ (trivialObject["name"].toString(), "Trivial");
    EXPECT_EQ (trivialObject["status"].toString(), "new");
    EXPECT_EQ (trivialObject["lastAttempt"]["outcome"].toString(), "found 1 plug-in");
    EXPECT_EQ (trivialObject["lastAttempt"]["output"][0].toString(), "licence \\x1b[31mmissing\\x07");
}

TEST_F (ScanHistory, NewUpdatedAndRemovedTellWhatTheLastCompletedScanDid)
{
    const auto folder = folderWith ("library", {});
    const auto kept = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Kept.so").getFullPathName();
    const auto changed = qvtest::copyFixture (QV_FIXTURE_NOISY_VST, folder, "Changed.so");
    const auto removed = qvtest::copyFixture (QV_FIXTURE_SHELL_VST, folder, "Removed.so");

    scan ({ folder.getFullPathName() });
    EXPECT_EQ (statusesOf (kept), juce::StringArray ("New"));
    EXPECT_EQ (statusesOf (removed.getFullPathName()), juce::StringArray ({ "New", "New", "New" }));

    // A scan that finds nothing new leaves nothing new.
    scan ({ folder.getFullPathName() });
    EXPECT_EQ (statusesOf (kept), juce::StringArray ("OK"));

    ASSERT_TRUE (changed.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
    ASSERT_TRUE (removed.deleteFile());
    scan ({ folder.getFullPathName() });

    EXPECT_EQ (statusesOf (kept), juce::StringArray ("OK"));
    EXPECT_EQ (statusesOf (changed.getFullPathName()), juce::StringArray ("Updated"));
    EXPECT_EQ (statusesOf (removed.getFullPathName()), juce::StringArray ({ "Removed", "Removed", "Removed" }));

    const auto summary = PluginLibraryState::readLastScan (data.getDataFolder());
    EXPECT_EQ (summary.newPlugins.size(), 0u);
    EXPECT_EQ (summary.updatedPlugins.size(), 1u);
    EXPECT_EQ (summary.removedPlugins.size(), 3u);
    EXPECT_TRUE (summary.failedFiles.isEmpty());

    const auto listed = listing();
    EXPECT_EQ (objectOf (listed, changed.getFullPathName())["status"].toString(), "updated");
    EXPECT_EQ (objectOf (listed, kept)["status"].toString(), "ok");
    EXPECT_EQ (objectOf (listed, removed.getFullPathName())["status"].toString(), "removed");
    EXPECT_TRUE (objectOf (listed, removed.getFullPathName())["name"].toString().startsWith ("Shell Sub"));

    // The next scan that changes nothing leaves nothing new, updated or removed.
    scan ({ folder.getFullPathName() });
    EXPECT_EQ (statusesOf (changed.getFullPathName()), juce::StringArray ("OK"));
    EXPECT_TRUE (statusesOf (removed.getFullPathName()).isEmpty());
}

// Two files whose plug-ins claim one ID (one plug-in installed twice, or two makers who chose
// the same ID): both stay cached, since nothing tells which one the user wants, and each row
// names the other file, so that the user sees why a host that creates plug-ins by their ID
// may give the other one.
TEST_F (ScanHistory, PluginsOfTwoFilesThatClaimOneIdAreBothKeptAndEachNamesTheOther)
{
    struct Case
    {
        const char* name;
        std::function<juce::StringArray (const juce::File& root)> layOut; ///< returns the folders to scan
        std::vector<std::pair<juce::String, juce::String>> expected;   ///< file below the root, and its reason
    };

    const Case cases[] = {
        { "a VST plug-in copied under another name, beside a shell of other IDs",
          [] (const juce::File& root)
          {
              const auto folder = root.getChildFile ("vst");
              qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "A.so");
              qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "B.so");
              qvtest::copyFixture (QV_FIXTURE_SHELL_VST, folder);
              return juce::StringArray (folder.getFullPathName());
          },
          { { "vst/A.so", "same ID as B.so" }, { "vst/B.so", "same ID as A.so" }, { "vst/Shell.so", "" } } },
        { "a VST3 bundle copied under another name",
          [] (const juce::File& root)
          {
              const auto folder = root.getChildFile ("vst3");
              qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, folder);
              const auto other = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, folder, "Other.vst3");

              // A bundle's module is named after the bundle.
              for (auto& module : other.findChildFiles (juce::File::findFiles, true, "Trivial.so"))
                  EXPECT_TRUE (module.moveFileTo (module.getSiblingFile ("Other.so")));

              return juce::StringArray (folder.getFullPathName());
          },
          { { "vst3/Trivial.vst3", "same ID as Other.vst3" }, { "vst3/Other.vst3", "same ID as Trivial.vst3" } } },
        { "one VST plug-in installed in two folders",
          [] (const juce::File& root)
          {
              qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root.getChildFile ("system"));
              qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root.getChildFile ("home"));
              return juce::StringArray (root.getChildFile ("system").getFullPathName(),
                                        root.getChildFile ("home").getFullPathName());
          },
          { { "system/Trivial.so", "same ID as Trivial.so in <root>/home" },
            { "home/Trivial.so", "same ID as Trivial.so in <root>/system" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        data.getDataFolder().deleteRecursively();
        const auto root = plugins.getFile().getChildFile (juce::String (&c - cases));
        const auto folders = c.layOut (root);
        ASSERT_FALSE (HasFailure());

        const auto pathOf = [&] (const juce::String& below) { return root.getChildFile (below).getFullPathName(); };
        const auto withReason = [&] (const char* word, const juce::String& reason)
        {
            return reason.isEmpty() ? juce::String (word)
                                    : word + juce::String (" (") + reason.replace ("<root>", root.getFullPathName()) + ")";
        };

        // The first scan finds them new, the next one known: the reason stays with either, and
        // each scan that adds or keeps a pair says so.
        for (auto* word : { "New", "OK" })
        {
            const auto messages = scan (folders);
            const auto listed = listing();

            // Each of the pair names the other (every case holds one pair), and nothing else is named.
            juce::StringArray pair, expectedLines, lines;

            for (const auto& [file, reason] : c.expected)
                if (reason.isNotEmpty())
                    pair.add (pathOf (file));

            for (auto& path : pair)
                for (auto& other : pair)
                    if (other != path)
                        expectedLines.add ("Same plug-in ID as " + other + ": " + path);

            for (auto& message : messages)
                if (message.startsWith ("Same plug-in ID as "))
                    lines.add (message);

            lines.sort (false);
            expectedLines.sort (false);
            EXPECT_EQ (lines, expectedLines);

            for (const auto& [file, reason] : c.expected)
            {
                const auto statuses = statusesOf (pathOf (file));
                ASSERT_FALSE (statuses.isEmpty()) << file << " is not cached";

                for (auto& status : statuses)
                    EXPECT_EQ (status, withReason (word, reason)) << file;

                const auto object = objectOf (listed, pathOf (file));
                EXPECT_EQ (object["status"].toString(), juce::String (word).toLowerCase()) << file;
                EXPECT_EQ (object["reason"].toString(), reason.replace ("<root>", root.getFullPathName())) << file;
            }
        }
    }
}

// Copies of one plug-in by the dozen: each copy gets one line that names the first few others
// and counts the rest, instead of a line for every other copy.
TEST_F (ScanHistory, AFileSharingItsIdWithManyGetsOneLineThatCountsThem)
{
    const auto folder = plugins.getFile().getChildFile ("copies");
    juce::StringArray paths;

    for (int i = 0; i < 12; ++i)
        paths.add (qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Copy" + juce::String (i) + ".so").getFullPathName());

    juce::StringArray lines;

    for (auto& message : scan ({ folder.getFullPathName() }))
        if (message.startsWith ("Same plug-in ID as "))
            lines.add (message);

    ASSERT_EQ (lines.size(), paths.size()) << lines.joinIntoString ("\n");

    for (auto& path : paths)
    {
        const auto line = std::find_if (lines.begin(), lines.end(), [&] (const juce::String& l) { return l.endsWith (": " + path); });
        ASSERT_NE (line, lines.end()) << path;
        EXPECT_TRUE (line->contains (" and 3 other files: ")) << *line;
        EXPECT_FALSE (line->upToLastOccurrenceOf (": ", false, false).contains (path)) << *line;
        EXPECT_EQ (juce::StringArray::fromTokens (line->fromFirstOccurrenceOf ("Same plug-in ID as ", false, false)
                                                      .upToFirstOccurrenceOf (" and ", false, false), ",", "").size(), 8)
            << *line;
    }
}
