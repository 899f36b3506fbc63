// The last scan's summary, as the window reads it when it opens. It only colours the view, so
// anything unreadable must come out as an empty summary, never as a crash; what it does read
// must read back the same once saved.

#include "FuzzInput.h"

#include "state/LastScanSummary.h"

namespace
{
    juce::StringArray describe (const LastScanSummary& summary)
    {
        juce::StringArray lines{ juce::String (summary.finishedAt) };

        for (const auto* plugins : { &summary.newPlugins, &summary.updatedPlugins })
        {
            lines.add ("--");

            for (const auto& plugin : *plugins)
                lines.add (plugin.file + "|" + plugin.identifier);
        }

        lines.add ("--");

        for (const auto& plugin : summary.removedPlugins)
            lines.add (plugin.file + "|" + plugin.identifier + "|" + plugin.name + "|" + plugin.format + "|" +
                       plugin.vendor + "|" + plugin.category);

        lines.add ("--");
        lines.addArray (summary.failedFiles);

        for (const auto& counts : { summary.fullScan, summary.scanOfFiles })
        {
            lines.add ("--");

            if (counts.has_value())
                lines.add (juce::String (counts->finishedAt) + "|" + juce::String (counts->files) + "|"
                           + juce::String (counts->newPlugins) + "|" + juce::String (counts->updatedPlugins) + "|"
                           + juce::String (counts->removedPlugins) + "|" + juce::String (counts->failedFiles));
        }

        return lines;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile ("last-scan.json", data, size);
    const auto summary = LastScanSummary::load (file);

    const auto saved = fuzzinput::getFolder().getChildFile ("last-scan-saved.json");
    fuzzinput::check (summary.save (saved), "the loaded summary could not be saved");
    fuzzinput::check (describe (LastScanSummary::load (saved)) == describe (summary),
                      "a saved summary reads back otherwise");
    return 0;
}
