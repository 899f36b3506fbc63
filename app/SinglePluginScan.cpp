#include "app/SinglePluginScan.h"

#include "app/CrashExit.h"
#include "platform/StandardOutput.h"
#include "scanning/PluginFormatLog.h"
#include "scanning/PluginLibrary.h"
#include "scanning/ScanChildProtocol.h"
#include "scanning/ScannerFormat.h"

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

    void writeLine (const juce::XmlElement& element)
    {
        // One write for the element and its line end: the plug-in's threads share the
        // stream, and their text must not land between the two.
        const auto line = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) + "\n";
        const auto utf8 = line.toUTF8();

        StandardOutput::write (utf8.getAddress(), utf8.sizeInBytes() - 1);
    }

    void writeDescription (const juce::PluginDescription& description, const juce::String& filePath)
    {
        if (auto xml = description.createXml())
        {
            // Only an identifier that is no path gets the file: a description naming another
            // file stays one the parent drops, as it always did.
            if (! juce::File::isAbsolutePath (description.fileOrIdentifier))
                xml->setAttribute (ScanChildProtocol::describedFileAttribute, filePath);

            writeLine (*xml);
        }
    }

    void writeNoPlugin()
    {
        writeLine (juce::XmlElement (ScanChildProtocol::noPluginElement));
    }

    void writeBrokenData (const juce::String& problem)
    {
        juce::XmlElement element (ScanChildProtocol::brokenDataElement);
        element.setAttribute (ScanChildProtocol::loaderMessageAttribute, ScanChildProtocol::boundLoaderMessage (problem));
        writeLine (element);
    }

    void writeLibraryError (const juce::String& loaderMessage)
    {
        juce::XmlElement element (ScanChildProtocol::libraryErrorElement);
        element.setAttribute (ScanChildProtocol::loaderMessageAttribute,
                              ScanChildProtocol::boundLoaderMessage (loaderMessage));
        writeLine (element);
    }

    void writeUnloadableBinary (const PluginBinaryVerdict& binary)
    {
        const bool incompatible = binary.kind == PluginBinaryVerdict::Kind::incompatible;
        juce::XmlElement element (ScanChildProtocol::unloadableBinaryElement);
        element.setAttribute (ScanChildProtocol::verdictAttribute,
                              incompatible ? ScanChildProtocol::incompatibleVerdict
                                           : ScanChildProtocol::noEntryPointVerdict);

        if (incompatible)
            element.setAttribute (ScanChildProtocol::reasonAttribute, binary.reason);

        writeLine (element);
    }

    /** Sets the working directory for as long as it lives. */
    struct ScopedWorkingDirectory
    {
        explicit ScopedWorkingDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
        ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

        const juce::File previous = juce::File::getCurrentWorkingDirectory();
    };

    /** Opens the plug-in's library as the format is about to open it: from the plug-in's own
        folder as the working directory when the format loads it so (VST, where Windows also
        looks there for the DLLs the plug-in needs), otherwise from where this process is.
    */
    PluginLibrary::OpenResult openAsTheFormatWould (const ScannerFormat& format, const juce::File& libraryFile,
                                                    const juce::String& filePath)
    {
        if (! format.loadsWithPluginFolderAsWorkingDirectory())
            return PluginLibrary::openUntilExit (libraryFile);

        const ScopedWorkingDirectory pluginFolder (juce::File (filePath).getParentDirectory());
        return PluginLibrary::openUntilExit (libraryFile);
    }
}

int runSinglePluginScan (const juce::StringArray& parameters)
{
    const auto options = parseOptions (parameters);

    if (options.formatName.isEmpty() || options.filePath.isEmpty())
        return 1;

    const auto formats = createScannerFormats();
    const auto* format = findScannerFormat (formats, options.formatName);

    if (format == nullptr)
        return 1;

    StandardOutput::claim();
    installCrashExit();
    dropPluginFormatLog();

    // A library the loader refuses would leave the format with nothing to say, as if the file
    // held no plug-in. One it takes stays loaded until this process ends: the format unloads
    // it when done, and a thread the plug-in left running would crash the process with the
    // descriptions written, failing a plug-in that works in any host that keeps it loaded.
    const auto libraryFile = format->getPluginLibraryFile (options.filePath);

    if (libraryFile != juce::File())
    {
        const auto opened = openAsTheFormatWould (*format, libraryFile, options.filePath);

        if (opened.outcome == PluginLibrary::OpenResult::Outcome::refused)
        {
            writeLibraryError (opened.loaderMessage);
            return ScanChildProtocol::libraryNotOpenedExitCode;
        }
    }

    juce::OwnedArray<juce::PluginDescription> results;
    const auto binary = format->findAllTypesForFile (results, options.filePath);

    for (auto* description : results)
        writeDescription (*description, options.filePath);

    // What the binaries named by the file's data are, when none can load, stands for the
    // header the parent reads of other formats' files before it starts a child.
    if (binary.kind == PluginBinaryVerdict::Kind::incompatible
        || binary.kind == PluginBinaryVerdict::Kind::noEntryPoint)
    {
        writeUnloadableBinary (binary);
        return ScanChildProtocol::unloadableBinaryExitCode;
    }

    if (results.isEmpty())
    {
        if (format->holdsNoPlugin (options.filePath))
            writeNoPlugin();
        else if (const auto problem = format->describeBrokenData (options.filePath); problem.isNotEmpty())
            writeBrokenData (problem);
    }

    return 0;
}
