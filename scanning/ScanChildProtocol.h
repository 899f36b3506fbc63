#pragma once

#include <juce_core/juce_core.h>

/** What the scan child ("--scan-plugin") and its parent agree on beyond the command line.

    Every line the child writes for its parent holds one single-line XML element whose name
    starts with "PLUGIN", so the parent keeps those lines and passes over whatever else a
    plug-in prints into the same stream.
*/
namespace ScanChildProtocol
{
    /** The text every protocol line's element starts with. */
    constexpr const char* lineMarker = "<PLUGIN";

    /** One plug-in description, as PluginDescription::createXml() writes it. */
    constexpr const char* descriptionElement = "PLUGIN";

    /** On a description whose fileOrIdentifier is no path (an LV2 plug-in, named by its URI),
        the file the child was asked about: the parent then knows the entry for one of the
        file's, and not a line a plug-in printed. JUCE reads the element without it, so the
        description is the one the format wrote.
    */
    constexpr const char* describedFileAttribute = "scannedFile";

    /** The file holds nothing to describe by its format's own rules (an LV2 bundle of data
        alone: one of LV2's own extensions, presets, a user interface): it is no plug-in that failed.
    */
    constexpr const char* noPluginElement = "PLUGIN_NONE";

    /** The file gave no plug-in because its data cannot be read whole; the words of what is
        wrong ("tone.ttl, line 3: bad verb") are in its "message" attribute, as long as a
        loader's message may be.
    */
    constexpr const char* brokenDataElement = "PLUGIN_BROKEN_DATA";

    /** The system loader refused the plug-in's library; the loader's own words are in its
        "message" attribute.
    */
    constexpr const char* libraryErrorElement = "PLUGIN_LIBRARY_ERROR";
    constexpr const char* loaderMessageAttribute = "message";

    /** The child's exit code after it wrote a library error line. Not 1 (bad options, or a
        child ended at the time limit) and not 3 (abort() on Windows), so it is never taken for
        either; a plug-in's own code has not run when the child ends with it.
    */
    constexpr int libraryNotOpenedExitCode = 4;

    /** No plug-in of the file can load on this system, as the headers of their binaries tell,
        read by the child because only the file's data names them (an LV2 bundle, see
        ScannerFormat::findAllTypesForFile). Its "verdict" attribute is one of the two below;
        for an incompatible one, "reason" says what the binaries are built for ("32-bit x86").
    */
    constexpr const char* unloadableBinaryElement = "PLUGIN_UNLOADABLE_BINARY";
    constexpr const char* verdictAttribute = "verdict";
    constexpr const char* reasonAttribute = "reason";
    constexpr const char* incompatibleVerdict = "incompatible";
    constexpr const char* noEntryPointVerdict = "noEntryPoint";

    /** The child's exit code after it wrote an unloadable binary line, for the same reasons as
        libraryNotOpenedExitCode.
    */
    constexpr int unloadableBinaryExitCode = 5;

    /** A loader message longer than this many characters is cut there, and "..." added. */
    constexpr int maxLoaderMessageLength = 1024;

    inline juce::String boundLoaderMessage (const juce::String& message)
    {
        return message.length() <= maxLoaderMessageLength ? message
                                                          : message.substring (0, maxLoaderMessageLength) + "...";
    }
}
