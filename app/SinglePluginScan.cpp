#include "app/SinglePluginScan.h"

#include "app/CrashExit.h"
#include "app/StandardOutput.h"
#include "scanning/PluginFormats.h"

namespace
{
    struct ScanOptions
    {
        juce::String formatName, filePath;
    };

    ScanOptions parseOptions (const juce::StringArray& parameters)
    {
        ScanOptions options;

        for (int i = 0; i < parameters.size();)
        {
            const bool hasValue = i + 1 < parameters.size();

            if (parameters[i] == "--format" && hasValue)
            {
                options.formatName = parameters[i + 1];
                i += 2;
            }
            else if (parameters[i] == "--file" && hasValue)
            {
                options.filePath = parameters[i + 1];
                i += 2;
            }
            else
            {
                ++i;
            }
        }

        return options;
    }

    void writeDescription (const juce::PluginDescription& description)
    {
        if (auto xml = description.createXml())
        {
            // One write for the element and its line end: the plug-in's threads share the
            // stream, and their text must not land between the two.
            const auto line = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) + "\n";
            const auto utf8 = line.toUTF8();

            StandardOutput::write (utf8.getAddress(), utf8.sizeInBytes() - 1);
        }
    }
}

int runSinglePluginScan (const juce::StringArray& parameters)
{
    const auto options = parseOptions (parameters);

    if (options.formatName.isEmpty() || options.filePath.isEmpty())
        return 1;

    juce::AudioPluginFormatManager formatManager;
    addScannerFormats (formatManager);

    juce::AudioPluginFormat* format = nullptr;

    for (auto* candidate : formatManager.getFormats())
    {
        if (candidate->getName() == options.formatName)
        {
            format = candidate;
            break;
        }
    }

    if (format == nullptr)
        return 1;

    StandardOutput::claim();
    installCrashExit();

    juce::OwnedArray<juce::PluginDescription> results;
    format->findAllTypesForFile (results, options.filePath);

    for (auto* description : results)
        writeDescription (*description);

    return 0;
}
