// Scans one plug-in file through the out-of-process scanner from a worker thread.
// Usage: qv_scan_one_file <scanner executable> <VST|VST3> <file>
#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginFormats.h"

#include <iostream>
#include <thread>

// Hands a single plug-in file to a KnownPluginList whose custom scanner is built on the given
// executable, then prints how many descriptions came back; a wrong argument count or an unknown
// format returns 2.
int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);

    juce::AudioPluginFormat* format = nullptr;

    for (auto* f : formats.getFormats())
        if (f->getName() == argv[2])
            format = f;

    if (format == nullptr)
        return 2;

    juce::KnownPluginList list;
    list.setCustomScanner (std::make_unique<OutOfProcessScanner> (
        [] (const juce::String& message) { std::cout << message << std::endl; },
        juce::File (juce::String::fromUTF8 (argv[1]))));

    std::thread worker ([&]
    {
        juce::OwnedArray<juce::PluginDescription> found;
        list.scanAndAddFile (juce::String::fromUTF8 (argv[3]), false, found, *format);
        std::cout << "found " << found.size() << std::endl;
    });

    // The main thread blocks here and dispatches no messages, so the scan has to finish without
    // the message loop.
    worker.join();
    return 0;
}
