/*
 * Runs one worker thread that takes a batch at a time and replaces its files in order. The flag
 * busy, guarded by the mutex, is the hand-over: write() sets it along with the batch, and run()
 * clears it once the outcomes are stored. One condition variable serves both directions, callers
 * waiting for idle and the worker waiting for work or the end, hence notify_all().
 */
#include "state/BackgroundFileWriter.h"

#include "state/FileReplacement.h"

// The thread is the last member declared, so the mutex, flags and vectors exist before run() uses
// them.
BackgroundFileWriter::BackgroundFileWriter()
    : thread ([this] { run(); })
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quitting = true;
    }

    changed.notify_all();
    thread.join();
}

void BackgroundFileWriter::write (std::vector<FileContent> batch)
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return ! busy; });
    pending = std::move (batch);
    // An empty batch leaves busy false: the worker stays asleep and no outcome appears.
    busy = ! pending.empty();
    lock.unlock();
    changed.notify_all();
}

bool BackgroundFileWriter::isIdle() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return ! busy;
}

void BackgroundFileWriter::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return ! busy; });
}

std::vector<BackgroundFileWriter::Outcome> BackgroundFileWriter::takeOutcomes()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return std::exchange (outcomes, {});
}

void BackgroundFileWriter::run()
{
    for (;;)
    {
        std::vector<FileContent> batch;

        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return busy || quitting; });

            // A batch asked for before the owner went is still written.
            if (! busy)
                return;

            batch = std::move (pending);
        }

        // If the second of three files fails, these become written, failed, notAttempted.
        std::vector<Outcome> written;
        bool failedBefore = false;

        for (auto& content : batch)
        {
            auto result = Result::notAttempted;

            if (! failedBefore)
            {
                content.file.getParentDirectory().createDirectory();
                result = replaceFileContent (content.file, content.bytes.data(), content.bytes.size())
                             ? Result::written : Result::failed;
                failedBefore = result == Result::failed;
            }

            written.push_back ({ content.file, result });
        }

        {
            // Stored under the same lock that clears busy, so whoever sees the writer idle can
            // collect them.
            const std::lock_guard<std::mutex> lock (mutex);
            outcomes.insert (outcomes.end(), written.begin(), written.end());
            busy = false;
        }

        changed.notify_all();
    }
}
