#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** Replaces whole files (see replaceFileContent) on a thread of its own, so that the thread
    that asks does not wait for the disk while a scan's next file could be loading.

    A batch is written file by file in its order and stops at the first file that cannot be
    written: a later file may stand for what an earlier one holds (a stamp for the plug-ins
    found at it), and must not reach the disk without it. Batches never overlap: asking for one
    while another is written waits until that one is done. Each file of a batch leaves an
    outcome, which the owner collects with takeOutcomes().
*/
class BackgroundFileWriter final
{
public:
    struct FileContent
    {
        juce::File file;
        std::string bytes;
    };

    enum class Result
    {
        written,
        failed,
        notAttempted ///< an earlier file of its batch failed
    };

    struct Outcome
    {
        juce::File file;
        Result result;
    };

    BackgroundFileWriter();

    /** Writes the batch in hand to its end, then ends the thread. */
    ~BackgroundFileWriter();

    void write (std::vector<FileContent> batch);

    /** True when no batch is waiting or being written. */
    bool isIdle() const;

    void waitUntilIdle();

    /** The outcomes of the files written since the last call, in the order they were written. */
    std::vector<Outcome> takeOutcomes();

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<FileContent> pending;
    bool busy = false, quitting = false;
    std::vector<Outcome> outcomes;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (BackgroundFileWriter)
};
