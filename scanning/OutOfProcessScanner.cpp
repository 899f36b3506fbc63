#include "scanning/OutOfProcessScanner.h"

#include "scanning/ChildProcess.h"

namespace
{
    juce::String lastPathComponent (const juce::String& path)
    {
        auto trimmed = path;

        while (trimmed.length() > 1 && (trimmed.endsWithChar ('/') || trimmed.endsWithChar ('\\')))
            trimmed = trimmed.dropLastCharacters (1);

        const auto lastSeparator = juce::jmax (trimmed.lastIndexOfChar ('/'), trimmed.lastIndexOfChar ('\\'));
        return trimmed.substring (lastSeparator + 1);
    }
}

OutOfProcessScanner::OutOfProcessScanner (LogCallback callback, juce::File executable)
    : logCallback (std::move (callback)), scannerExecutable (std::move (executable))
{
}

void OutOfProcessScanner::log (const juce::String& message) const
{
    if (logCallback)
        logCallback (message);
}

bool OutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                              juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    if (shouldExit())
        return false;

    if (fileOrIdentifier.containsIgnoreCase ("WaveShell"))
    {
        log ("Scanning WaveShell in-process: " + lastPathComponent (fileOrIdentifier));
        format.findAllTypesForFile (result, fileOrIdentifier);
        return true;
    }

    const juce::StringArray arguments { scannerExecutable.getFullPathName(),
                                        "--scan-plugin",
                                        "--format", format.getName(),
                                        "--file", fileOrIdentifier };

    ChildProcessLimits limits;
    limits.timeoutMs = scanTimeoutMs;

    const auto child = runChildProcess (arguments, limits);

    switch (child.outcome)
    {
        case ChildProcessResult::Outcome::failedToStart:
            log ("Failed to start scanner process for: " + fileOrIdentifier);
            return false;

        case ChildProcessResult::Outcome::timedOut:
            log ("TIMEOUT (" + juce::String (scanTimeoutMs / 1000) + "s): " + fileOrIdentifier);
            return false;

        case ChildProcessResult::Outcome::signalled:
            // A death by signal N shows as -N, the way a crash code reads on other systems.
            log ("Scanner process crashed (exit " + juce::String (-child.signalNumber) + "): " + fileOrIdentifier);
            return false;

        case ChildProcessResult::Outcome::exited:
            break;
    }

    if (child.exitCode != 0)
    {
        log ("Scanner process crashed (exit " + juce::String (child.exitCode) + "): " + fileOrIdentifier);
        return false;
    }

    parseChildOutput (juce::String::fromUTF8 (static_cast<const char*> (child.output.getData()),
                                              (int) child.output.getSize()),
                      result);
    return true;
}

void OutOfProcessScanner::parseChildOutput (const juce::String& output,
                                            juce::OwnedArray<juce::PluginDescription>& result)
{
    for (auto line : juce::StringArray::fromLines (output))
    {
        line = line.trim();

        // A plug-in's own unterminated output can end up in front of a description.
        if (! line.startsWithChar ('<'))
            line = line.fromFirstOccurrenceOf ("<PLUGIN", true, false);

        // The child writes whole empty elements; JUCE's parser would also accept a
        // truncated one ("<PLUGIN name=\"x\"") that a plug-in happened to print.
        if (line.isEmpty() || ! line.endsWith ("/>"))
            continue;

        if (auto xml = juce::parseXML (line))
        {
            auto description = std::make_unique<juce::PluginDescription>();

            if (description->loadFromXml (*xml))
                result.add (description.release());
        }
    }
}
