#include "scanning/FileVerdict.h"

#include "state/XmlCharacters.h"

namespace
{
    /** A file that is never loaded (its header tells why): nothing it held before is known
        to be there, and no earlier attempt says anything about the build it is now.
    */
    FileVerdict decideUnloadable (const AttemptFacts& facts)
    {
        FileVerdict verdict;
        verdict.action = FileVerdict::Action::replaceCached;
        verdict.stamp = FileVerdict::Stamp::forget;

        auto& record = verdict.record;
        record = facts.record;
        record.lastAttempt = facts.attempt;
        record.earlierAttempts = facts.earlierAttempts;
        record.attemptDue = false;
        record.crashSuspect = false;
        record.failed = false;
        record.alwaysHangsStamp = {};
        record.incompatibleReason = {};
        record.incompatibleStamp = {};

        // Neither is a failure: the file is what it is, and loading it again changes nothing. A
        // file for another machine stays off the exclude list, since the user may well mean to
        // replace it, and is passed over without a word until it changes.
        if (facts.binary.kind == PluginBinaryVerdict::Kind::incompatible)
        {
            verdict.logLines.add ("Incompatible (" + facts.binary.reason + "): " + facts.path);
            record.incompatibleReason = facts.binary.reason;
            record.incompatibleStamp = facts.stampAtLoad;
            return verdict;
        }

        verdict.logLines.add ("No " + facts.formatName + " entry point: " + facts.path);
        verdict.exclusionReason = "no " + facts.formatName + " entry point";
        return verdict;
    }

    /** A file the user skipped while it loaded: failed for this scan, as a time-out with no
        second attempt would be, but without a mark against it. What was cached of it stays,
        changed or not, since the attempt saw nothing; the next scan loads it again.
    */
    FileVerdict decideSkipped (const AttemptFacts& facts)
    {
        FileVerdict verdict;
        verdict.logLines.add ("Skipped by the user: " + facts.path);
        verdict.failure = FileVerdict::Failure::failed;
        verdict.record = facts.record;
        verdict.record.lastAttempt = facts.attempt;
        verdict.record.crashSuspect = false;

        if (facts.cached)
        {
            verdict.action = FileVerdict::Action::keepCached;
            verdict.record.attemptDue = true;
            return verdict;
        }

        verdict.action = FileVerdict::Action::replaceCached;
        verdict.stamp = FileVerdict::Stamp::forget;
        verdict.record.failed = true;
        return verdict;
    }
}

FileVerdict decideAttempt (const AttemptFacts& facts)
{
    FileVerdict verdict;

    // A child that could not be started or waited for says nothing about the plug-in.
    if (facts.scannerFault)
    {
        verdict.action = FileVerdict::Action::scannerFault;
        return verdict;
    }

    if (facts.skippedByUser)
        return decideSkipped (facts);

    if (facts.binary.kind == PluginBinaryVerdict::Kind::incompatible
        || facts.binary.kind == PluginBinaryVerdict::Kind::noEntryPoint)
        return decideUnloadable (facts);

    // A file fails when its child crashed, timed out or could not load it, and also when the
    // child ran to its end but described nothing, unless the format's own rules say there was
    // nothing to describe.
    const bool childFailed = ! facts.scannedToTheEnd;
    const bool ranWithoutPlugins = facts.scannedToTheEnd && facts.found.isEmpty() && ! facts.holdsNoPlugin;

    if (childFailed || ranWithoutPlugins)
    {
        // A time-out is no proof of a broken plug-in (a first start that sets itself up, a
        // licence check, a busy machine): the file gets a second attempt with a longer limit,
        // whether it is new or cached, unless it hung through that one too at this very stamp.
        const bool hungBefore = facts.record.alwaysHangs() && facts.record.alwaysHangsStamp == facts.stampAtLoad;

        if (facts.timedOut && ! facts.hadLongerLimit && facts.secondAttemptsAllowed && ! hungBefore)
        {
            verdict.action = FileVerdict::Action::secondAttempt;
            return verdict;
        }

        // One failed attempt on a file that has not changed proves nothing against what an
        // earlier attempt found in it (a busy machine, a library that went missing): keep it,
        // and try the file again next time. A file whose descriptions were recorded without a
        // stamp counts as unchanged.
        const bool unchanged = ! facts.recordedStamp.has_value() || *facts.recordedStamp == facts.stampAtLoad;

        if (facts.cached && unchanged)
        {
            verdict.action = FileVerdict::Action::keepCached;
            verdict.logLines.add ("Kept cached plugins (scan failed, file unchanged): " + facts.path);
            verdict.failure = FileVerdict::Failure::failed;

            verdict.record = facts.record;
            verdict.record.attemptDue = true;
            verdict.record.crashSuspect = false;
            verdict.record.lastAttempt = facts.attempt;
            verdict.record.earlierAttempts = facts.earlierAttempts;

            if (facts.timedOut && facts.hadLongerLimit)
                verdict.record.alwaysHangsStamp = facts.stampAtLoad;

            return verdict;
        }
    }

    // The file is loaded again because it changed: what it held before is no longer known to
    // be there. Whatever the scan found goes in its place; what it did not find (the scan
    // failed, or the new build dropped a plug-in) stays out.
    verdict.action = FileVerdict::Action::replaceCached;
    verdict.descriptions = facts.found;

    // A plug-in's own texts may hold any character, and one that XML 1.0 cannot hold (even
    // written as "&#1;") would make the whole cache unreadable to every strict parser.
    bool replacedCharacters = false;

    for (auto& description : verdict.descriptions)
        replacedCharacters = replaceCharactersXmlCannotHold (description) || replacedCharacters;

    if (replacedCharacters)
        verdict.logLines.add ("Replaced characters XML cannot hold in the description of: " + facts.path);

    // A child that crashed, hung or could not open the library says nothing about whether the
    // file is a valid plug-in: the line gives the outcome, as the row's status does.
    if (! facts.found.isEmpty())
        verdict.logLines.add ("Scanned: " + facts.path);
    else if (const auto& outcome = facts.attempt.outcome; childFailed)
        verdict.logLines.add ((outcome.isEmpty() || outcome == "failed" ? juce::String ("Failed")
                                                                         : "Failed (" + outcome + ")")
                              + ": " + facts.path);
    else if (facts.holdsNoPlugin)
        verdict.logLines.add ("Skipped (holds no plug-in): " + facts.path);
    else if (facts.attempt.outcome == "broken data")
        verdict.logLines.add ("Skipped (broken data: " + facts.attempt.detail + "): " + facts.path);
    else
        verdict.logLines.add ("Skipped (not a valid " + facts.formatName + " plugin): " + facts.path);

    if (childFailed || ranWithoutPlugins)
    {
        // Without a stamp the next scan tries the file again.
        verdict.stamp = FileVerdict::Stamp::forget;
        verdict.failure = ranWithoutPlugins ? FileVerdict::Failure::ranWithoutPlugins : FileVerdict::Failure::failed;
    }
    else if (! facts.recordedStamp.has_value() || *facts.recordedStamp != facts.stampAtLoad)
    {
        verdict.stamp = FileVerdict::Stamp::set;
    }

    auto& record = verdict.record;
    record = facts.record;
    record.attemptDue = false;
    record.crashSuspect = false;
    record.failed = childFailed || ranWithoutPlugins;
    record.holdsNoPlugin = facts.holdsNoPlugin;
    record.incompatibleReason = {};
    record.incompatibleStamp = {};
    record.lastAttempt = facts.attempt;
    record.earlierAttempts = facts.earlierAttempts;

    if (facts.timedOut && facts.hadLongerLimit)
        record.alwaysHangsStamp = facts.stampAtLoad;
    else if (! childFailed)
        record.alwaysHangsStamp = {};

    return verdict;
}

bool needsLongerLimitAtOnce (const ScanAttempt& lastAttempt, int firstTimeoutMs, int longerTimeoutMs)
{
    // A plug-in that got quicker since loads within the first limit and so loses the mark at
    // its next scan.
    return longerTimeoutMs > firstTimeoutMs && lastAttempt.outcome.startsWith ("found ")
           && lastAttempt.durationMs > firstTimeoutMs;
}

//==============================================================================
CrashMarkerStrike decideCrashMarkerStrike (const ScanRecord& record, bool loadedInTheScannersProcess)
{
    // A plug-in in a child cannot take the scanner down: it takes its child, and the scan logs
    // that and goes on. A scanner that died while only children were loading was ended from
    // outside (a kill of a scan that looked stuck, a watchdog, the out-of-memory killer, a
    // power cut), however often that happens during one slow file.
    if (! loadedInTheScannersProcess)
        return CrashMarkerStrike::notBlamed;

    // In this process, the plug-in or a kill that came while it loaded: nothing tells them
    // apart, so only a second time in a row excludes it.
    return record.crashSuspect ? CrashMarkerStrike::secondStrike : CrashMarkerStrike::firstStrike;
}

ScannerExclusion decideScannerExclusion (const ScanRecord& record, bool stillListed, FileStamp currentStamp)
{
    // The user took the file back (or wrote the line anew): the record no longer speaks for
    // the list.
    if (! stillListed)
        return ScannerExclusion::lineGone;

    // A line of the user's own never lapses.
    if (! record.isExcludedByScanner() || currentStamp == FileStamp() || currentStamp == record.excludedStamp)
        return ScannerExclusion::stands;

    return ScannerExclusion::fileChanged;
}
