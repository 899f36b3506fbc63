#pragma once

#include "../support/TestSupport.h"

#include "scanning/PluginScanner.h"

#include <mutex>

/** Runs the engine on the message loop of the test, with a temporary data folder, and
    records what leaves it through its three callbacks.
*/
class EngineHarness
{
public:
    EngineHarness() { reset(); }
    ~EngineHarness() { engine.reset(); }

    /** A fresh engine, as the window makes for every scan. */
    void reset()
    {
        engine = std::make_unique<PluginScanner>();
        engine->scannerExecutable = qvtest::getScannerExecutable();
        engine->onLog = [this] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lines.add (line);
        };
        engine->onProgress = [this] (float fraction, const juce::String& name)
        {
            progress.add ({ fraction, name });
        };
        engine->onComplete = [this] (int found, int failed)
        {
            completions.add ({ found, failed });
        };

        const std::lock_guard<std::mutex> lock (mutex);
        lines.clear();
        progress.clear();
        completions.clear();
    }

    /** Starts a scan and pumps the message loop until it completes. */
    bool scan (const juce::StringArray& folders, int timeoutMs = 60000)
    {
        engine->startScan (folders);
        return waitForCompletion (timeoutMs);
    }

    bool waitForCompletion (int timeoutMs = 60000)
    {
        return qvtest::pumpUntil ([this] { return ! completions.isEmpty(); }, timeoutMs);
    }

    bool waitForLine (const juce::String& start, int timeoutMs)
    {
        return qvtest::pumpUntil ([&] { return indexOfLineStartingWith (start) >= 0; }, timeoutMs);
    }

    juce::StringArray getLines()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

    int indexOfLineStartingWith (const juce::String& start)
    {
        const auto copy = getLines();

        for (int i = 0; i < copy.size(); ++i)
            if (copy[i].startsWith (start))
                return i;

        return -1;
    }

    juce::StringArray linesStartingWith (const juce::String& start)
    {
        juce::StringArray result;

        for (auto& line : getLines())
            if (line.startsWith (start))
                result.add (line);

        return result;
    }

    juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }

    struct Progress { float fraction; juce::String name; };

private:
    std::mutex mutex;
    juce::StringArray lines;

public:
    qvtest::TemporaryDataFolder data;
    juce::Array<Progress> progress;
    juce::Array<std::pair<int, int>> completions;
    std::unique_ptr<PluginScanner> engine; // last, so it goes first: a late worker may still log
};
