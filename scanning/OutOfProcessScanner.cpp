#include "scanning/OutOfProcessScanner.h"

#include "scanning/ChildProcess.h"
#include "scanning/PluginFormatLog.h"
#include "scanning/ScanChildProtocol.h"
#include "state/ControlCharacters.h"
#include "state/LineBreaks.h"
#include "state/Utf8.h"
#include "state/XmlReader.h"

#include <optional>
#include <string>
#include <string_view>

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

    bool isBlank (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    }

    /** The element of the given name on a line the child wrote, if the line holds one.

        Only a single empty element of bounded length counts. Text in front of the element is
        a plug-in's own unterminated output, and is passed over.
    */
    std::unique_ptr<juce::XmlElement> readProtocolElement (std::string_view line, const char* elementName)
    {
        const auto marker = std::string ("<") + elementName;
        const auto start = line.rfind (marker);

        if (start == std::string_view::npos)
            return {};

        line.remove_prefix (start);

        while (! line.empty() && isBlank (line.back()))
            line.remove_suffix (1);

        // An element without attributes ends at once after its name.
        const bool bare = line == marker + "/>";

        if (line.size() > OutOfProcessScanner::maxDescriptionLength
            || line.size() < marker.size() + 2
            || (! bare && ! isBlank (line[marker.size()]))
            || line.substr (line.size() - 2) != "/>"
            || line.find ('<', 1) != std::string_view::npos
            || line.find ('>') != line.size() - 1
            || line.find ('\0') != std::string_view::npos
            || ! isValidUtf8 (line.data(), line.size()))
            return {};

        auto xml = readXml (line);

        if (xml == nullptr || ! xml->hasTagName (elementName))
            return {};

        return xml;
    }

    bool isSamePath (const juce::String& a, const juce::String& b)
    {
        return a == b || (juce::File::isAbsolutePath (a) && juce::File::isAbsolutePath (b) && juce::File (a) == juce::File (b));
    }

    /** A description line the child wrote of the file: a shell's entries all name the shell's
        file, and an LV2 bundle's name the bundle beside their URIs (see describedFileAttribute),
        so anything naming another file is not the child's: a plug-in printed it.
    */
    std::unique_ptr<juce::PluginDescription> readDescriptionLine (std::string_view line, const juce::String& file)
    {
        const auto xml = readProtocolElement (line, ScanChildProtocol::descriptionElement);

        if (xml == nullptr)
            return {};

        auto description = std::make_unique<juce::PluginDescription>();

        if (! description->loadFromXml (*xml))
            return {};

        const bool namesFile = xml->hasAttribute (ScanChildProtocol::describedFileAttribute)
                                 ? isSamePath (xml->getStringAttribute (ScanChildProtocol::describedFileAttribute), file)
                                 : isSamePath (description->fileOrIdentifier, file);

        if (! namesFile)
            return {};

        return description;
    }

    template <typename Callback>
    void forEachLine (const juce::MemoryBlock& output, Callback&& callback)
    {
        const std::string_view text (static_cast<const char*> (output.getData()), output.getSize());

        for (size_t start = 0; start < text.size();)
        {
            const auto end = juce::jmin (text.find ('\n', start), text.size());
            callback (text.substr (start, end - start));
            start = end + 1;
        }
    }

    /** The first element of that name the child wrote on a line of its own. */
    std::unique_ptr<juce::XmlElement> findProtocolElement (const juce::MemoryBlock& output, const char* elementName)
    {
        std::unique_ptr<juce::XmlElement> found;

        forEachLine (output, [&] (std::string_view line)
        {
            if (found == nullptr)
                found = readProtocolElement (line, elementName);
        });

        return found;
    }

    /** A text of the child's made fit for a one-line log: line breaks are shown as "\n" and
        "\r" as the log shows them in paths, other characters that some readers take for a line
        end become spaces, and the length is bounded.
    */
    juce::String fitForOneLine (const juce::String& text)
    {
        juce::String shown;

        for (const auto c : escapeLineBreaks (text.trim()))
        {
            const bool breaksLines = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
            shown += breaksLines && c != '\t' ? (juce::juce_wchar) ' ' : c;
        }

        return ScanChildProtocol::boundLoaderMessage (shown);
    }

    /** The loader's message from the child's library error line. */
    std::optional<juce::String> readLoaderMessage (const juce::MemoryBlock& output)
    {
        const auto xml = findProtocolElement (output, ScanChildProtocol::libraryErrorElement);

        if (xml == nullptr)
            return std::nullopt;

        return fitForOneLine (xml->getStringAttribute (ScanChildProtocol::loaderMessageAttribute));
    }

    /** What the child's unloadable binary line says; nothing without one the child would write. */
    std::optional<PluginBinaryVerdict> readUnloadableBinary (const juce::MemoryBlock& output)
    {
        const auto xml = findProtocolElement (output, ScanChildProtocol::unloadableBinaryElement);

        if (xml == nullptr)
            return std::nullopt;

        const auto verdict = xml->getStringAttribute (ScanChildProtocol::verdictAttribute);

        if (verdict == ScanChildProtocol::noEntryPointVerdict)
            return PluginBinaryVerdict { PluginBinaryVerdict::Kind::noEntryPoint, {} };

        // The reason is what the records keep of an incompatible file, and without one the
        // file would not count as such.
        const auto reason = fitForOneLine (xml->getStringAttribute (ScanChildProtocol::reasonAttribute));

        if (verdict == ScanChildProtocol::incompatibleVerdict && reason.isNotEmpty())
            return PluginBinaryVerdict { PluginBinaryVerdict::Kind::incompatible, reason };

        return std::nullopt;
    }

    /** A line a plug-in printed, made safe to show and store: control characters escaped, and
        each byte of text that is no UTF-8 written as "\xHH".
    */
    juce::String escapeOutputLine (const std::string& line)
    {
        if (isValidUtf8 (line.data(), line.size()) && line.find ('\0') == std::string_view::npos)
            return escapeControlCharacters (juce::String::fromUTF8 (line.data(), (int) line.size()));

        juce::String shown;

        for (const auto byte : line)
        {
            const auto c = (unsigned char) byte;
            shown += c >= 0x80 ? "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2)
                               : escapeControlCharacters (juce::String::charToString ((juce::juce_wchar) c));
        }

        return shown;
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

bool OutOfProcessScanner::findPluginTypesFor (const ScannerFormat& format,
                                              juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    const auto describe = [&] { format.findAllTypesForFile (result, fileOrIdentifier); };
    return scan (format.getName(), describe, result, fileOrIdentifier);
}

bool OutOfProcessScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                              juce::OwnedArray<juce::PluginDescription>& result,
                                              const juce::String& fileOrIdentifier)
{
    const auto describe = [&] { format.findAllTypesForFile (result, fileOrIdentifier); };
    return scan (format.getName(), describe, result, fileOrIdentifier);
}

bool OutOfProcessScanner::scan (const juce::String& formatName, const std::function<void()>& describeInThisProcess,
                                juce::OwnedArray<juce::PluginDescription>& result, const juce::String& fileOrIdentifier)
{
    lastEnding = Ending::cancelled;
    lastHeldNoPlugin = false;
    lastFailure = {};
    lastFailureDetail = {};
    lastBinary = {};
    lastOutput.clear();

    if (shouldExit())
        return false;

    lastEnding = Ending::scanned;

    if (isScannedInProcess (fileOrIdentifier))
    {
        log ("Scanning WaveShell in-process: " + lastPathComponent (fileOrIdentifier));
        dropPluginFormatLog();
        describeInThisProcess();
        return true;
    }

    const juce::StringArray arguments { scannerExecutable.getFullPathName(),
                                        "--scan-plugin",
                                        "--format", formatName,
                                        "--file", fileOrIdentifier };

    ChildProcessLimits limits;
    limits.timeoutMs = timeoutMs;
    limits.lineMarker = ScanChildProtocol::lineMarker;
    limits.maxLineLength = maxDescriptionLength;
    limits.cancel = cancellation;
    limits.maxOtherLines = maxOutputLines;
    limits.maxOtherLineLength = maxOutputLineLength;

    const auto child = runScanChild (arguments, limits);

    if (! child.forkServerNotice.empty())
        log (juce::String::fromUTF8 (child.forkServerNotice.c_str()));

    for (auto& line : child.otherLines)
        lastOutput.add (escapeOutputLine (line));

    const auto fail = [this] (Ending ending, const juce::String& failure, const juce::String& detail = {})
    {
        lastEnding = ending;
        lastFailure = failure;
        lastFailureDetail = detail;
        return false;
    };

    switch (child.outcome)
    {
        case ChildProcessResult::Outcome::failedToStart:
            log ("Failed to start scanner process for: " + fileOrIdentifier);
            return fail (Ending::scannerFault, "could not start");

        case ChildProcessResult::Outcome::failedToWait:
            log ("Lost track of the scanner process for: " + fileOrIdentifier);
            return fail (Ending::scannerFault, "lost track of the child");

        case ChildProcessResult::Outcome::cancelled:
            lastEnding = Ending::cancelled;
            return false;

        case ChildProcessResult::Outcome::timedOut:
            log ("TIMEOUT (" + juce::String (timeoutMs / 1000) + "s): " + fileOrIdentifier);
            return fail (Ending::timedOut, "timed out", "limit " + juce::String (timeoutMs / 1000) + " s");

        case ChildProcessResult::Outcome::signalled:
            // A death by signal N shows as -N, the way a crash code reads on other systems.
            log ("Scanner process crashed (exit " + juce::String (-child.signalNumber) + "): " + fileOrIdentifier);
            return fail (Ending::failed, "crashed, signal " + juce::String (child.signalNumber));

        case ChildProcessResult::Outcome::exited:
            break;
    }

    // The child's own exit code after its line; without the line it is a plug-in's exit.
    if (child.exitCode == ScanChildProtocol::libraryNotOpenedExitCode)
    {
        if (const auto loaderMessage = readLoaderMessage (child.output))
        {
            log ("Library could not be opened (" + *loaderMessage + "): " + fileOrIdentifier);
            return fail (Ending::failed, "library not opened", *loaderMessage);
        }
    }

    // The file was read to its end, and its binaries say why it holds nothing to load.
    if (child.exitCode == ScanChildProtocol::unloadableBinaryExitCode)
    {
        if (const auto binary = readUnloadableBinary (child.output))
        {
            lastBinary = *binary;
            return true;
        }
    }

    if (child.exitCode != 0)
    {
        log ("Scanner process crashed (exit " + juce::String (child.exitCode) + "): " + fileOrIdentifier);
        return fail (Ending::failed, "crashed, exit " + juce::String (child.exitCode));
    }

    // Only description lines were kept; so many of them that the cap was reached means the
    // list may be incomplete, and an incomplete list must not pass for the file's contents.
    if (child.outputTruncated)
    {
        log ("Scanner process output too long: " + fileOrIdentifier);
        return fail (Ending::failed, "output too long");
    }

    parseChildOutput (child.output, fileOrIdentifier, result);
    lastHeldNoPlugin = result.isEmpty() && saysFileHoldsNoPlugin (child.output);

    if (result.isEmpty() && ! lastHeldNoPlugin)
    {
        if (const auto problem = readBrokenData (child.output))
        {
            lastFailure = "broken data";
            lastFailureDetail = *problem;
        }
    }

    return true;
}

std::optional<juce::String> OutOfProcessScanner::readBrokenData (const juce::MemoryBlock& output)
{
    std::optional<juce::String> problem;

    forEachLine (output, [&] (std::string_view line)
    {
        if (problem.has_value())
            return;

        if (const auto xml = readProtocolElement (line, ScanChildProtocol::brokenDataElement))
            problem = ScanChildProtocol::boundLoaderMessage (xml->getStringAttribute (ScanChildProtocol::loaderMessageAttribute));
    });

    return problem;
}

bool OutOfProcessScanner::saysFileHoldsNoPlugin (const juce::MemoryBlock& output)
{
    bool said = false;

    forEachLine (output, [&] (std::string_view line)
    {
        said = said || readProtocolElement (line, ScanChildProtocol::noPluginElement) != nullptr;
    });

    return said;
}

bool OutOfProcessScanner::isScannedInProcess (const juce::String& fileOrIdentifier)
{
    // Only the file name decides: a folder named after a shell must not bring every plug-in
    // in it into this process.
    return lastPathComponent (fileOrIdentifier).containsIgnoreCase ("WaveShell");
}

void OutOfProcessScanner::parseChildOutput (const juce::MemoryBlock& output,
                                            const juce::String& fileOrIdentifier,
                                            juce::OwnedArray<juce::PluginDescription>& result)
{
    forEachLine (output, [&] (std::string_view line)
    {
        if (auto description = readDescriptionLine (line, fileOrIdentifier))
            result.add (description.release());
    });
}
