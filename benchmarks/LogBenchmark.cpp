// Prints what appending one line to the main window's log costs when the log already holds
// 10, 100, 1,000, 10,000 and 50,000 lines. The log is emptied only at the start of a scan, so a long
// scan must not make each new line slower to add than the last. Next to it, what painting the
// log's view costs then, since a window repaints the log after every line.

#include "ui/LogView.h"
#include "ui/MainComponent.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
    juce::String sampleMessage (int index)
    {
        return "Scanned: /usr/lib/vst3/Example Plugin " + juce::String (index) + ".vst3";
    }

    double medianOf (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    MainComponent component;
    LogView* log = nullptr;

    // The log sits in a tab, some levels down.
    std::function<void (juce::Component&)> findLog = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* found = dynamic_cast<LogView*> (child))
                log = found;
            else
                findLog (*child);
        }
    };

    findLog (component);

    if (log == nullptr)
    {
        std::cerr << "the main component has no log view\n";
        return 1;
    }

    constexpr int samplesPerPoint = 9;
    const int checkpoints[] = { 10, 100, 1000, 10000, 50000 };
    int linesInLog = 0;

    std::cout << "lines already in the log -> median cost of the next line, and of painting the log (of "
              << samplesPerPoint << ")\n";

    for (const auto checkpoint : checkpoints)
    {
        // Fill up to just before the checkpoint, then time the lines around it one by one.
        while (linesInLog < checkpoint - samplesPerPoint / 2 - 1)
            component.appendLog (sampleMessage (linesInLog++));

        std::vector<double> costs, paintCosts;

        for (int i = 0; i < samplesPerPoint; ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            component.appendLog (sampleMessage (linesInLog++));
            costs.push_back (juce::Time::getMillisecondCounterHiRes() - start);

            const auto paintStart = juce::Time::getMillisecondCounterHiRes();
            const auto shot = log->createComponentSnapshot (log->getLocalBounds(), false);
            paintCosts.push_back (juce::Time::getMillisecondCounterHiRes() - paintStart);
            juce::ignoreUnused (shot);
        }

        std::cout << "  " << checkpoint << " -> " << juce::String (medianOf (costs) * 1000.0, 1) << " us, paint "
                  << juce::String (medianOf (paintCosts) * 1000.0, 1) << " us\n";
    }

    return 0;
}
