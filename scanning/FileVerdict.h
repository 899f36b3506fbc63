#pragma once

#include "scanning/PluginBinary.h"
#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/** What is known of one plug-in file when its attempt ends: how the attempt went, what the
    state files said of the file when the scan loaded it, and the scan's options.
*/
struct AttemptFacts
{
    juce::String path;
    juce::String formatName; ///< "VST", "VST3": as the log names the format

    //==============================================================================
    /** What the file's header said, when it was read before the load. An incompatible file
        or one without an entry point was not loaded at all.
    */
    PluginBinaryVerdict binary;

    /** No child could be started or waited for: not the plug-in's doing. */
    bool scannerFault = false;

    /** The child ran to its end (even without a description); false for a crash, a time-out,
        a library the loader refused.
    */
    bool scannedToTheEnd = false;
    bool timedOut = false;

    /** The child ran to its end and found that the file holds nothing to describe by its
        format's own rules (an LV2 bundle of data alone): no plug-in that failed.
    */
    bool holdsNoPlugin = false;

    /** The user ended the attempt while the file loaded: that says nothing about the plug-in. */
    bool skippedByUser = false;

    /** What the child described, as it said it. */
    juce::Array<juce::PluginDescription> found;

    /** The attempt as the records keep it. */
    ScanAttempt attempt;

    /** This scan's attempts on the file before this one, oldest first (the time-out before a
        second attempt): the record keeps them beside it.
    */
    std::vector<ScanAttempt> earlierAttempts;

    /** The attempt had the longer limit: a second attempt, or a file known to need it. */
    bool hadLongerLimit = false;

    /** The file's stamp just before it was loaded. */
    FileStamp stampAtLoad;

    //==============================================================================
    /** The file's record when its result was taken over. */
    ScanRecord record;

    /** The cache held descriptions of the file; read only for an attempt that failed or found nothing. */
    bool cached = false;

    /** The file tracker's stamp of the file; nothing when it had none. */
    std::optional<FileStamp> recordedStamp;

    //==============================================================================
    /** A time-out may be followed by a second attempt with a longer limit. */
    bool secondAttemptsAllowed = true;
};

/** What follows from an attempt's facts: one decision for every rule the scan keeps about a
    file's result. Applying it is someone else's work; making it touches nothing.
*/
struct FileVerdict
{
    enum class Action
    {
        /** The attempt says nothing about the plug-in: the file keeps everything it had. */
        scannerFault,

        /** Nothing changes yet: the file is loaded again with the longer limit after the
            format's other files.
        */
        secondAttempt,

        /** The cache keeps the file's descriptions as they are. */
        keepCached,

        /** The file's descriptions are replaced by `descriptions` (none for a failure, or for
            a file that is never loaded).
        */
        replaceCached
    };

    Action action = Action::replaceCached;

    /** Lines for the log, in order, after the child's own. */
    juce::StringArray logLines;

    /** With replaceCached: what the cache holds of the file from now on. */
    juce::Array<juce::PluginDescription> descriptions;

    /** The file's record from now on (but for scannerFault and secondAttempt). */
    ScanRecord record;

    enum class Stamp
    {
        keep,   ///< the tracker's stamp stays as it is
        set,    ///< the tracker records stampAtLoad: the file counts as unchanged from now on
        forget  ///< the tracker forgets the file: the next scan loads it again
    };

    Stamp stamp = Stamp::keep;

    /** Put on the exclude list now, for this reason, at stampAtLoad; empty for no exclusion. */
    juce::String exclusionReason;

    enum class Failure
    {
        none,
        failed,           ///< a failed file of this scan; never excluded for it
        ranWithoutPlugins ///< a failed file that ran to its end without a plug-in: excluded once
                          ///< the format's files are done ("no plug-in found")
    };

    Failure failure = Failure::none;
};

/** The decision about a file's attempt. */
FileVerdict decideAttempt (const AttemptFacts& facts);

/** Whether a file whose latest attempt went so gets the longer limit at once: its last good
    attempt took longer than the first limit allows, and the longer limit is longer.
*/
bool needsLongerLimitAtOnce (const ScanAttempt& lastAttempt, int firstTimeoutMs, int longerTimeoutMs);

//==============================================================================
/** What a crash marker that names one file alone means for it. */
enum class CrashMarkerStrike
{
    /** Loaded in a child: its crash would only have ended its child, so the scanner was ended
        from outside. It is scanned first and alone, never blamed.
    */
    notBlamed,

    /** Loaded in the scanner's own process for the first time in a row: it becomes a suspect,
        and is scanned first and alone.
    */
    firstStrike,

    /** Loaded in the scanner's own process, named alone the time before too: excluded
        ("crashed a scan").
    */
    secondStrike
};

CrashMarkerStrike decideCrashMarkerStrike (const ScanRecord& record, bool loadedInTheScannersProcess);

/** What becomes of a file's exclusion when a scan starts, given its record: one the scanner
    made has an exclusionReason there, and lapses; the user's own never does.
*/
enum class ScannerExclusion
{
    stands,        ///< the line is there and is the user's, or the file is as it was excluded
                   ///< (or cannot be stamped)
    lineGone,      ///< the user took the line off: the record no longer speaks for the list
    fileChanged    ///< the file changed since: its line comes off and the file is loaded again
};

ScannerExclusion decideScannerExclusion (const ScanRecord& record, bool stillListed, FileStamp currentStamp);
