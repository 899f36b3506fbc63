// The rules a scan keeps about one file's attempt, and about a crash marker and an exclusion
// when a scan starts, each a row of facts and what must follow: no child process, no file.
#include "scanning/FileVerdict.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using Action = FileVerdict::Action;
    using Stamp = FileVerdict::Stamp;
    using Failure = FileVerdict::Failure;

    // Shared by the facts fed in and the log lines expected back. Those lines are compared whole,
    // so both sides have to be built from this one value.
    const juce::String path = "/usr/lib/vst/Plugin.so";
    // The two stamps differ in the first field only, 2000 against 1000, with 64 in both. A row
    // that uses the earlier one therefore checks that a difference there is enough to count as a
    // changed file.
    const FileStamp atLoad { 2000, 64 }, earlier { 1000, 64 };

    juce::PluginDescription describe (const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST";
        d.fileOrIdentifier = path;
        d.uniqueId = 1;
        return d;
    }

    // The outcome text comes back inside the expected log line: "crashed, signal 11" gives "Failed
    // (crashed, signal 11): " and the path. The detail is kept with the attempt but does not
    // appear in that line.
    ScanAttempt attemptWith (const juce::String& outcome, const juce::String& detail = {})
    {
        ScanAttempt attempt;
        attempt.startedAt = 1;
        attempt.durationMs = 5;
        attempt.outcome = outcome;
        attempt.detail = detail;
        return attempt;
    }

    // The kinds of attempt, as the worker reports them.
    void described (AttemptFacts& f)
    {
        // Tells a complete description from one cut short. The row that sets it back to false
        // still expects the description and the "Scanned" line, but also Failure::failed and a
        // forgotten stamp.
        f.scannedToTheEnd = true;
        f.found.add (describe ("Plugin"));
        f.attempt = attemptWith ("found 1 plug-in");
    }

    void ranWithoutPlugins (AttemptFacts& f)
    {
        // A run to the end with nothing in found is what separates Failure::ranWithoutPlugins from
        // Failure::failed, so found is left empty here.
        f.scannedToTheEnd = true;
        f.attempt = attemptWith ("no plug-in found");
    }

    // Sets no flag, so the facts stay as AttemptFacts starts them and only the outcome text speaks
    // of a crash.
    void crashed (AttemptFacts& f) { f.attempt = attemptWith ("crashed, signal 11"); }

    void timedOut (AttemptFacts& f)
    {
        // Leaves hadLongerLimit alone: by itself this is a time-out on the first limit, which can
        // lead to a second attempt. Rows about the longer limit add that fact themselves.
        f.timedOut = true;
        f.attempt = attemptWith ("timed out");
    }

    // The user ended the attempt while the file loaded, on the longer limit too.
    void skippedByTheUser (AttemptFacts& f)
    {
        f.skippedByUser = true;
        // With this flag a time-out would mark the file as one that always hangs. Setting it here
        // lets the rows below prove that a skip does not.
        f.hadLongerLimit = true;
        f.attempt = attemptWith ("skipped by the user");
    }

    // What the state files knew of the file.
    void cachedUnchanged (AttemptFacts& f)
    {
        f.cached = true;
        // Equal to the stampAtLoad that the loop gives the facts, which is what makes the file
        // unchanged.
        f.recordedStamp = atLoad;
    }

    void cachedButChanged (AttemptFacts& f)
    {
        f.cached = true;
        f.recordedStamp = earlier;
    }

    // What decideAttempt must answer for one row. The defaults stand for "stamp kept, no failure,
    // not excluded", so a row spells out only what departs from them, up to the last argument it
    // needs.
    struct Expected
    {
        // The arguments go by position. A row that wants only a record check still has to write
        // the stamp, the failure and an empty reason before it.
        Expected (Action a, juce::StringArray lines = {}, Stamp s = Stamp::keep, Failure f = Failure::none,
                  juce::String reason = {}, std::function<void (const ScanRecord&)> check = {})
            : action (a), logLines (std::move (lines)), stamp (s), failure (f), exclusionReason (std::move (reason)),
              checkRecord (std::move (check))
        {
        }

        Action action;
        juce::StringArray logLines;
        // A described file with nothing cached expects set, and one whose recorded stamp already
        // matches expects keep. A failure that replaces the cached descriptions expects forget, so
        // that no stamp vouches for a file that did not load well.
        Stamp stamp;
        Failure failure;
        // Filled in for the missing entry point alone, where the exclusion comes at once. A run
        // without a plug-in leaves it empty and reports Failure::ranWithoutPlugins instead, as its
        // exclusion waits until the format is done.
        juce::String exclusionReason;
        // An empty function tests as false, so a row without a check skips this step. Functions
        // such as expectCleared can be passed as they are.
        std::function<void (const ScanRecord&)> checkRecord;
    };

    struct Row
    {
        const char* rule;
        // Applied in order to one AttemptFacts, so a later entry can override an earlier one. Put
        // the kind of attempt first and the exception to it after.
        std::vector<std::function<void (AttemptFacts&)>> facts;
        Expected expected;
    };

    // Leaves out the failed flag, which a row has to check itself where it matters.
    void expectCleared (const ScanRecord& r)
    {
        EXPECT_FALSE (r.attemptDue);
        EXPECT_FALSE (r.crashSuspect);
        EXPECT_FALSE (r.alwaysHangs());
        EXPECT_FALSE (r.isIncompatible());
    }
} // namespace

TEST (FileVerdict, EachRuleAboutAnAttemptIsARow)
{
    // The texts that several rows share. A change of wording in the log has to be made here as
    // well, since the lines are compared in full and in order.
    const juce::String scanned = "Scanned: " + path, skipped = "Skipped (not a valid VST plugin): " + path,
                       crashLine = "Failed (crashed, signal 11): " + path, timedOutLine = "Failed (timed out): " + path,
                       kept = "Kept cached plugins (scan failed, file unchanged): " + path;

    const Row rows[] = {
        { "a child that cannot start says nothing about the plug-in",
          { [] (AttemptFacts& f) { f.scannerFault = true; }, cachedUnchanged },
          { Action::scannerFault, {} } },

        { "a new file is described and stamped, and its record cleared",
          { described, [] (AttemptFacts& f)
            {
                // Starts the record with old marks set. On a blank record the checks below would
                // pass even if a good load cleared nothing.
                f.record.failed = f.record.attemptDue = f.record.crashSuspect = true;
                f.record.alwaysHangsStamp = earlier;
            } },
          { Action::replaceCached, { scanned }, Stamp::set, Failure::none, {}, [] (const ScanRecord& r)
            {
                expectCleared (r);
                EXPECT_FALSE (r.failed);
                EXPECT_EQ (r.lastAttempt.outcome, "found 1 plug-in");
            } } },
        { "an unchanged file described again keeps its stamp",
          { described, cachedUnchanged },
          { Action::replaceCached, { scanned }, Stamp::keep } },
        { "a description with a character XML cannot hold is mended and said so",
          { described, [] (AttemptFacts& f) { f.found.getReference (0).name = juce::String ("Bad") + juce::String::charToString (1); } },
          { Action::replaceCached, { "Replaced characters XML cannot hold in the description of: " + path, scanned },
            Stamp::set } },

        { "a file that ran to its end without a plug-in is excluded once its format is done",
          { ranWithoutPlugins },
          { Action::replaceCached, { skipped }, Stamp::forget, Failure::ranWithoutPlugins, {},
            [] (const ScanRecord& r) { EXPECT_TRUE (r.failed); } } },
        { "a file that holds nothing to describe by its format's rules is no failure, and is stamped",
          { ranWithoutPlugins, [] (AttemptFacts& f) { f.holdsNoPlugin = true; } },
          { Action::replaceCached, { "Skipped (holds no plug-in): " + path }, Stamp::set, Failure::none, {},
            [] (const ScanRecord& r)
            {
                // The same run without the holdsNoPlugin fact, one row up, expects failed to be
                // true and the stamp forgotten. That one fact turns the outcome from a failure
                // into a settled answer.
                EXPECT_FALSE (r.failed);
                EXPECT_TRUE (r.holdsNoPlugin);
            } } },
        { "a crash of a new file fails it, never excludes it",
          { crashed },
          { Action::replaceCached, { crashLine }, Stamp::forget, Failure::failed, {},
            [] (const ScanRecord& r) { EXPECT_TRUE (r.failed); } } },
        { "the loader's message is kept with the attempt",
          { [] (AttemptFacts& f) { f.attempt = attemptWith ("library not opened", "libfoo.so: cannot open shared object file"); } },
          { Action::replaceCached, { "Failed (library not opened): " + path }, Stamp::forget, Failure::failed, {}, [] (const ScanRecord& r)
            { EXPECT_EQ (r.lastAttempt.detail, "libfoo.so: cannot open shared object file"); } } },
        { "a child that described its plug-in and then crashed fails, but what it said is cached",
          { described, [] (AttemptFacts& f) { f.scannedToTheEnd = false; } },
          { Action::replaceCached, { scanned }, Stamp::forget, Failure::failed } },

        { "one failed attempt on an unchanged file keeps what a good one found",
          { crashed, cachedUnchanged, [] (AttemptFacts& f) { f.record.crashSuspect = true; } },
          { Action::keepCached, { kept }, Stamp::keep, Failure::failed, {}, [] (const ScanRecord& r)
            {
                // The descriptions and their stamp stay, so by its stamp the file still looks
                // unchanged. This mark is what records that another attempt is owed.
                EXPECT_TRUE (r.attemptDue);
                // The row sets the mark beforehand. An attempt that came to a verdict clears it,
                // even when the verdict is a crash.
                EXPECT_FALSE (r.crashSuspect);
                EXPECT_EQ (r.lastAttempt.outcome, "crashed, signal 11");
            } } },
        { "so does a run without a plug-in, which is then not excluded",
          { ranWithoutPlugins, cachedUnchanged },
          { Action::keepCached, { kept }, Stamp::keep, Failure::failed } },
        { "descriptions recorded without a stamp count as unchanged",
          { crashed, [] (AttemptFacts& f) { f.cached = true; } },
          { Action::keepCached, { kept }, Stamp::keep, Failure::failed } },
        { "a failed attempt on a changed file drops what it had",
          { crashed, cachedButChanged },
          { Action::replaceCached, { crashLine }, Stamp::forget, Failure::failed } },

        { "a new file that timed out gets a second attempt",
          { timedOut },
          { Action::secondAttempt, {} } },
        { "so does a cached, unchanged one",
          { timedOut, cachedUnchanged },
          { Action::secondAttempt, {} } },
        { "no second attempt when they are turned off",
          { timedOut, [] (AttemptFacts& f) { f.secondAttemptsAllowed = false; } },
          { Action::replaceCached, { timedOutLine }, Stamp::forget, Failure::failed } },
        { "a file that hung through the longer limit at this stamp hangs always",
          { timedOut, [] (AttemptFacts& f) { f.hadLongerLimit = true; } },
          { Action::replaceCached, { timedOutLine }, Stamp::forget, Failure::failed, {},
            [] (const ScanRecord& r) { EXPECT_EQ (r.alwaysHangsStamp, atLoad); } } },
        { "and then gets the first limit only, without a second attempt",
          { timedOut, [] (AttemptFacts& f) { f.record.alwaysHangsStamp = atLoad; } },
          { Action::replaceCached, { timedOutLine }, Stamp::forget, Failure::failed } },
        { "until it changes",
          { timedOut, [] (AttemptFacts& f) { f.record.alwaysHangsStamp = earlier; } },
          { Action::secondAttempt, {} } },
        { "the record of a second attempt keeps the time-out before it",
          { crashed, [] (AttemptFacts& f)
            {
                // Together with the earlier attempt on the next line, this makes the crash the
                // second attempt of the same scan, after a time-out on the first limit.
                f.hadLongerLimit = true;
                f.earlierAttempts = { attemptWith ("timed out", "limit 8 s") };
            } },
          { Action::replaceCached, { crashLine }, Stamp::forget, Failure::failed, {}, [] (const ScanRecord& r)
            {
                // Has to be an ASSERT: it leaves the lambda when the list is empty, before the
                // next line reads its first element.
                ASSERT_EQ (r.earlierAttempts.size(), 1u);
                EXPECT_EQ (r.earlierAttempts[0].detail, "limit 8 s");
                EXPECT_EQ (r.lastAttempt.outcome, "crashed, signal 11");
            } } },
        { "and so does that of one that kept what the file had",
          { timedOut, cachedUnchanged, [] (AttemptFacts& f)
            {
                f.hadLongerLimit = true;
                f.earlierAttempts = { attemptWith ("timed out", "limit 8 s") };
            } },
          { Action::keepCached, { kept }, Stamp::keep, Failure::failed, {},
            [] (const ScanRecord& r) { EXPECT_EQ (r.earlierAttempts.size(), 1u); } } },
        { "a first attempt's record holds no earlier one of an earlier scan",
          { described, [] (AttemptFacts& f) { f.record.earlierAttempts = { attemptWith ("timed out") }; } },
          { Action::replaceCached, { scanned }, Stamp::set, Failure::none, {},
            [] (const ScanRecord& r) { EXPECT_TRUE (r.earlierAttempts.empty()); } } },
        { "a cached file that hangs through the longer limit too keeps what it had, and hangs always",
          { timedOut, cachedUnchanged, [] (AttemptFacts& f) { f.hadLongerLimit = true; } },
          { Action::keepCached, { kept }, Stamp::keep, Failure::failed, {},
            [] (const ScanRecord& r) { EXPECT_EQ (r.alwaysHangsStamp, atLoad); } } },
        { "a crash leaves a file's hanging as it was (a good load ends it, above)",
          { crashed, [] (AttemptFacts& f) { f.record.alwaysHangsStamp = earlier; } },
          { Action::replaceCached, { crashLine }, Stamp::forget, Failure::failed, {},
            [] (const ScanRecord& r) { EXPECT_EQ (r.alwaysHangsStamp, earlier); } } },

        { "a skipped file fails this scan and keeps what was cached of it, changed or not, for the next scan",
          { skippedByTheUser, cachedButChanged },
          { Action::keepCached, { "Skipped by the user: " + path }, Stamp::keep, Failure::failed, {},
            [] (const ScanRecord& r)
            {
                // A crash on the same changed file would drop what was cached. A skip keeps it, so
                // the record has to say that the file still needs loading.
                EXPECT_TRUE (r.attemptDue);
                EXPECT_FALSE (r.alwaysHangs()) << "a skip says nothing about the plug-in";
                EXPECT_EQ (r.lastAttempt.outcome, "skipped by the user");
            } } },
        { "a new file that is skipped is failed, never excluded, and loaded again next time",
          { skippedByTheUser },
          { Action::replaceCached, { "Skipped by the user: " + path }, Stamp::forget, Failure::failed, {},
            [] (const ScanRecord& r)
            {
                EXPECT_TRUE (r.failed);
                EXPECT_FALSE (r.alwaysHangs());
            } } },

        { "a library for another machine is never loaded, failed or excluded",
          { cachedButChanged, [] (AttemptFacts& f)
            {
                f.binary = { PluginBinaryVerdict::Kind::incompatible, "32-bit x86" };
                // Both marks are set beforehand, so the checks below show that the verdict clears
                // them and that they were not merely unset from the start.
                f.record.attemptDue = f.record.failed = true;
                f.attempt = attemptWith ("incompatible (32-bit x86)");
            } },
          { Action::replaceCached, { "Incompatible (32-bit x86): " + path }, Stamp::forget, Failure::none, {},
            [] (const ScanRecord& r)
            {
                EXPECT_EQ (r.incompatibleReason, "32-bit x86");
                // A stamp of its own, apart from the cached one, which this same row expects to be
                // forgotten. It ties the incompatibility to the file as it was at this load.
                EXPECT_EQ (r.incompatibleStamp, atLoad);
                EXPECT_FALSE (r.attemptDue);
                EXPECT_FALSE (r.failed);
            } } },
        { "a library without the format's entry point is excluded at once, not failed",
          { [] (AttemptFacts& f) { f.binary = { PluginBinaryVerdict::Kind::noEntryPoint, {} }; } },
          { Action::replaceCached, { "No VST entry point: " + path }, Stamp::forget, Failure::none,
            "no VST entry point", expectCleared } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rule);

        // Made anew for each row, so no fact or record mark carries over from the row before.
        AttemptFacts facts;
        facts.path = path;
        facts.formatName = "VST";
        // The common ground is laid before the row's facts run. No row changes this stamp; they
        // vary recordedStamp and the stamps in the record against it.
        facts.stampAtLoad = atLoad;

        for (auto& fact : row.facts)
            fact (facts);

        const auto verdict = decideAttempt (facts);
        EXPECT_EQ (verdict.action, row.expected.action);
        EXPECT_EQ (verdict.logLines, row.expected.logLines);

        // These two actions settle nothing about the file yet, so the stamp, failure, reason and
        // record are not compared. Whatever a row states for them beyond the action and log lines
        // goes unchecked.
        if (verdict.action == Action::scannerFault || verdict.action == Action::secondAttempt)
            continue;

        EXPECT_EQ (verdict.stamp, row.expected.stamp);
        EXPECT_EQ (verdict.failure, row.expected.failure);
        EXPECT_EQ (verdict.exclusionReason, row.expected.exclusionReason);

        if (verdict.action == Action::replaceCached)
        {
            // As many descriptions must come out as were found: one for a described plug-in, none
            // for a crash. A mismatch ends the whole test here, while the EXPECT checks let later
            // rows run.
            ASSERT_EQ (verdict.descriptions.size(), facts.found.size());

            // Character 1 is the one that the mending row puts into a name, as "Bad" followed by
            // it. The count above makes sure the description was mended and not dropped.
            for (auto& description : verdict.descriptions)
                EXPECT_FALSE (description.name.containsChar (1));
        }

        // Reached for kept and replaced descriptions alike, since the record is updated in both
        // cases.
        if (row.expected.checkRecord)
            row.expected.checkRecord (verdict.record);
    }
}

TEST (FileVerdict, AFileWhoseLastGoodAttemptNeededTheLongerLimitGetsItAtOnce)
{
    const auto attempt = [] (const char* outcome, int durationMs)
    {
        auto a = attemptWith (outcome);
        // Replaces the 5 ms that attemptWith fills in, as the duration is what these rows vary.
        a.durationMs = durationMs;
        return a;
    };

    const struct
    {
        const char* rule;
        ScanAttempt last;
        // Zero stands for second attempts being turned off, and then even a good attempt of 9000
        // ms does not ask for the longer limit.
        int longerLimitMs;
        bool expected;
    } rows[] = {
        { "it took longer than the first limit, and was described", attempt ("found 2 plug-ins", 9000), 30000, true },
        { "it was quick", attempt ("found 1 plug-in", 200), 30000, false },
        { "it took long and failed", attempt ("timed out", 30000), 30000, false },
        { "no second attempts", attempt ("found 1 plug-in", 9000), 0, false },
        { "no attempt on record", {}, 30000, false },
    };

    // The first limit is 8000 ms in every row. A good attempt of 9000 ms lies above it and gives
    // true, one of 200 ms gives false, and 30000 ms that ended in a time-out gives false because
    // the file was not described.
    for (const auto& row : rows)
        EXPECT_EQ (needsLongerLimitAtOnce (row.last, 8000, row.longerLimitMs), row.expected) << row.rule;
}

TEST (FileVerdict, ACrashMarkerBlamesOnlyAFileLoadedInTheScannersOwnProcessAndOnlyTheSecondTimeInARow)
{
    ScanRecord suspect;
    // The only mark set, and all that separates the second strike from the first: the first-strike
    // row passes a blank record.
    suspect.crashSuspect = true;

    const struct
    {
        const char* rule;
        ScanRecord record;
        // Outweighs the record: with false here, even a record already under suspicion is not
        // blamed.
        bool inTheScannersProcess;
        CrashMarkerStrike expected;
    } rows[] = {
        { "a file in a child, however often", suspect, false, CrashMarkerStrike::notBlamed },
        { "a file in the scanner's process, the first time", {}, true, CrashMarkerStrike::firstStrike },
        { "a file in the scanner's process, the second time in a row", suspect, true, CrashMarkerStrike::secondStrike },
    };

    for (const auto& row : rows)
        EXPECT_EQ (decideCrashMarkerStrike (row.record, row.inTheScannersProcess), row.expected) << row.rule;
}

TEST (FileVerdict, AnExclusionOfTheScannersLapsesWhenTheFileChangesAndTheUsersOwnNeverDoes)
{
    // The changed stamp differs in both fields. Compared with excludedAt, it is what makes the
    // scanner's own exclusion lapse.
    const FileStamp excludedAt { 1000, 64 }, changed { 3000, 80 };
    ScanRecord scanners;
    // The reason marks the exclusion as the scanner's. The row for the user's own line passes a
    // blank record, and its exclusion stands although the file has changed.
    scanners.exclusionReason = "no plug-in found";
    scanners.excludedStamp = excludedAt;

    const struct
    {
        const char* rule;
        ScanRecord record;
        // Whether the exclusion line is still there. Its absence comes before the stamp: the row
        // without the line also has a changed file, and expects lineGone, not fileChanged.
        bool listed;
        // Left empty for a file that cannot be stamped. That differs from excludedAt too, yet must
        // not count as a change, or a file that is away for a while would lose its exclusion.
        FileStamp now;
        ScannerExclusion expected;
    } rows[] = {
        { "the file as it was excluded", scanners, true, excludedAt, ScannerExclusion::stands },
        { "the file changed since", scanners, true, changed, ScannerExclusion::fileChanged },
        { "a file that cannot be stamped (gone)", scanners, true, {}, ScannerExclusion::stands },
        { "the user took the line off", scanners, false, changed, ScannerExclusion::lineGone },
        { "the user's own line, the file changed", {}, true, changed, ScannerExclusion::stands },
    };

    for (const auto& row : rows)
        EXPECT_EQ (decideScannerExclusion (row.record, row.listed, row.now), row.expected) << row.rule;
}
