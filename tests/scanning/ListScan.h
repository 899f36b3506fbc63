/*
 * Scans a single plug-in file through a juce::KnownPluginList that has an OutOfProcessScanner
 * installed, and returns what the list and the log callback ended up with. ListScan keeps the
 * registered formats between scans, while the list, the scanner and the ScanOutcome are made anew
 * for each one.
 */
#pragma once

#include "../support/TestSupport.h"

#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginFormats.h"

#include <stdexcept>

// One file scanned through the out-of-process scanner the way the engine does, for the
// scanner's tests on every system.
namespace
{
    struct ScanOutcome
    {
        int numTypes = 0;
        juce::Array<juce::PluginDescription> types;
        bool blacklisted = false;
        juce::StringArray messages;
        double elapsedMs = 0;
    };

    /** Scans one file the way the engine does: a known-plug-in list with the scanner installed. */
    class ListScan
    {
    public:
        ListScan() { addScannerFormats (formats); }

        juce::AudioPluginFormat& format (const juce::String& name)
        {
            for (auto* f : formats.getFormats())
                if (f->getName() == name)
                    return *f;

            // Throwing makes a mistyped format name fail the test at once, since a reference has
            // no null to return.
            throw std::runtime_error ("no such format");
        }

        ScanOutcome scan (juce::AudioPluginFormat& f, const juce::String& path, bool withLog = true)
        {
            ScanOutcome outcome;
            juce::KnownPluginList list;
            // The callback holds a pointer into outcome, which is declared before list and so
            // outlives the scanner that the list owns.
            auto* messages = &outcome.messages;
            OutOfProcessScanner::LogCallback log;

            if (withLog)
                log = [messages] (const juce::String& m) { messages->add (m); };

            // Without a log the callback stays empty, so the scanner also gets tried with nothing
            // to call.
            list.setCustomScanner (std::make_unique<OutOfProcessScanner> (log, qvtest::getScannerExecutable()));

            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::OwnedArray<juce::PluginDescription> found;
            // The list is new, so neither a type nor a blacklist entry from an earlier scan can
            // influence this one.
            list.scanAndAddFile (path, true, found, f);
            outcome.elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

            outcome.numTypes = list.getNumTypes();
            outcome.types = list.getTypes();
            outcome.blacklisted = list.getBlacklistedFiles().contains (path);
            return outcome;
        }

        ScanOutcome scan (const juce::String& formatName, const juce::String& path, bool withLog = true)
        {
            return scan (format (formatName), path, withLog);
        }

    private:
        juce::AudioPluginFormatManager formats;
    };
}
