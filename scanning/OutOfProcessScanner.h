#pragma once

#include "platform/RunningExecutable.h"
#include "scanning/ScannerFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** Scans each plug-in file in a child process of the scanner executable, so that a
    plug-in that crashes or hangs takes down or blocks only the child.

    The child ("--scan-plugin --format <name> --file <path>") prints one PLUGIN element per
    line; it gets scanTimeoutMs to finish, and any ending other than exit code 0 counts as
    a failure. A child whose system loader refused the plug-in's library says so on a line of
    its own, and the loader's message goes into the log (see ScanChildProtocol). One that finds
    that its file's binaries cannot load here says so too (see getLastBinaryVerdict), and that
    is no failure. Whatever the
    plug-in itself prints shares the stream and is passed over.
    Files whose name contains "WaveShell" (any case) are scanned in this process.
*/
class OutOfProcessScanner final : public juce::KnownPluginList::CustomScanner
{
public:
    using LogCallback = std::function<void (const juce::String&)>;

    static constexpr int scanTimeoutMs = 8000;

    /** How the last findPluginTypesFor() call ended. */
    enum class Ending
    {
        scanned,        ///< the file was scanned to the end (even if nothing was found)
        failed,         ///< the child crashed, exited with an error or wrote too much, or the
                        ///< system loader refused the plug-in's library
        timedOut,       ///< the child was still running at the time limit
        scannerFault,   ///< no child could be started, or it could not be waited for: not the plug-in's doing
        cancelled       ///< the caller gave up on the result
    };

    /** Longer lines are never taken for descriptions. */
    static constexpr size_t maxDescriptionLength = 64 * 1024;

    /** @param logCallback         receives one message per notable outcome; may be empty
        @param scannerExecutable   the program started as the child; by default this one
    */
    explicit OutOfProcessScanner (LogCallback logCallback,
                                  juce::File scannerExecutable = getRunningExecutable());

    /** Returns true when the file was scanned to the end (even if nothing was found), false
        when it must count as failed: time-out, non-zero exit, death by a signal, a library
        that the system loader refused, a child that could not be started, or more
        description lines than can be kept. Runs on the scan worker thread, never the
        message thread.
    */
    bool findPluginTypesFor (const ScannerFormat& format,
                             juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier);

    /** The same for a JUCE format, as a juce::KnownPluginList scan asks: the child is given
        its name, which must be one of the scanner's formats (see createScannerFormats).
    */
    bool findPluginTypesFor (juce::AudioPluginFormat& format,
                             juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** Once this turns true (from any thread), a child still running is ended at once and its
        file counts as failed, without a log line: the caller has given up on the result.
    */
    void setCancellation (std::shared_ptr<const std::atomic<bool>> flag) { cancellation = std::move (flag); }

    /** The time a child gets before it is ended as hung; scanTimeoutMs unless set. */
    void setTimeoutMs (int milliseconds) { timeoutMs = milliseconds; }

    Ending getLastEnding() const noexcept { return lastEnding; }

    /** The last file was scanned to the end and holds nothing to describe by its format's own
        rules (see ScannerFormat::holdsNoPlugin): no plug-in file that failed.
    */
    bool lastFileHeldNoPlugin() const noexcept { return lastHeldNoPlugin; }

    /** How the last call failed, in a few words for a status ("timed out", "crashed, signal
        11", "crashed, exit 3", "library not opened", "output too long", "could not start",
        "lost track of the child"), or, for a file scanned to its end that gave no plug-in, "broken
        data" when the child said why; empty when it did not fail.
    */
    const juce::String& getLastFailure() const noexcept { return lastFailure; }

    /** More about the failure when there is more (the loader's message, the time limit). */
    const juce::String& getLastFailureDetail() const noexcept { return lastFailureDetail; }

    /** When the last call scanned a file whose binaries its child read as it described it (an
        LV2 bundle) and none of them can load here, what they are (incompatible, noEntryPoint),
        as ScannerFormat::inspectPluginFile() tells it of other files before the load; nothing
        was found then. Unknown otherwise.
    */
    const PluginBinaryVerdict& getLastBinaryVerdict() const noexcept { return lastBinary; }

    /** The last lines (at most maxOutputLines) that the plug-in printed in its child, other
        than descriptions, with control characters and bytes that are no UTF-8 escaped.
    */
    const juce::StringArray& getLastOutput() const noexcept { return lastOutput; }

    static constexpr int maxOutputLines = 10;
    static constexpr size_t maxOutputLineLength = 200;

    /** True for the files scanned in this process instead of a child: their name holds
        "WaveShell" (any case). A plug-in that crashes there takes the scanner with it.
    */
    static bool isScannedInProcess (const juce::String& fileOrIdentifier);

    /** Turns the child's output into descriptions of the file being scanned. A line counts
        when it ends in a single empty PLUGIN element (text in front of it is passed over) of
        at most maxDescriptionLength bytes whose file is fileOrIdentifier; every other line
        and byte is ignored.
    */
    static void parseChildOutput (const juce::MemoryBlock& output,
                                  const juce::String& fileOrIdentifier,
                                  juce::OwnedArray<juce::PluginDescription>& result);

    /** Whether the child's output holds its line that the file holds no plug-in. */
    static bool saysFileHoldsNoPlugin (const juce::MemoryBlock& output);

    /** What the child's line about the file's broken data says, if it wrote one. */
    static std::optional<juce::String> readBrokenData (const juce::MemoryBlock& output);

private:
    /** Scans the file in a child for the format of that name, or in this process through
        describeInThisProcess (see isScannedInProcess).
    */
    bool scan (const juce::String& formatName, const std::function<void()>& describeInThisProcess,
               juce::OwnedArray<juce::PluginDescription>& result, const juce::String& fileOrIdentifier);

    void log (const juce::String& message) const;

    const LogCallback logCallback;
    const juce::File scannerExecutable;
    std::shared_ptr<const std::atomic<bool>> cancellation;
    int timeoutMs = scanTimeoutMs;
    Ending lastEnding = Ending::scanned;
    bool lastHeldNoPlugin = false;
    juce::String lastFailure, lastFailureDetail;
    PluginBinaryVerdict lastBinary;
    juce::StringArray lastOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutOfProcessScanner)
};
