// Runs one engine scan of the given folders with the message loop, printing every log line.
// Usage: qv_scan_folders <scanner executable> <folder>...
#include "scanning/PluginScanner.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray folders;

    for (int i = 2; i < argc; ++i)
        folders.add (juce::String::fromUTF8 (argv[i]));

    bool done = false;
    PluginScanner scanner;
    scanner.scannerExecutable = juce::File (juce::String::fromUTF8 (argv[1]));
    scanner.onLog = [] (const juce::String& line) { std::cout << line << std::endl; };
    scanner.onComplete = [&] (int, int) { done = true; };
    scanner.startScan (folders);

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return 0;
}
