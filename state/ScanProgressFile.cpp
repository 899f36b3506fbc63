/*
 * Passes a scan's two counters between processes as a small JSON file: the writer replaces it
 * whole, and the reader checks size, shape and numbers and gives nothing when one of them does not
 * fit.
 */
#include "state/ScanProgressFile.h"

#include "state/FileReplacement.h"
#include "state/JsonReader.h"
#include "state/StateFileBytes.h"

namespace
{
    // What the scanner writes is some forty bytes; anything far larger is not its file.
    constexpr size_t maxProgressFileBytes = 1024;

    // A missing name gives a void var, which is not an int, so it is refused like a decimal, a
    // string or a negative number.
    std::optional<int> readCount (const juce::var& object, const char* name)
    {
        const auto value = object.getProperty (name, {});

        if (! value.isInt() || (int) value < 0)
            return std::nullopt;

        return (int) value;
    }
}

bool writeScanProgress (const juce::File& file, ScanProgress progress)
{
    const auto text = "{\"filesDone\":" + juce::String (progress.filesDone) + ",\"filesOfScan\":"
                    + juce::String (progress.filesOfScan) + "}\n";
    const auto utf8 = text.toStdString();
    return replaceFileContent (file, utf8.data(), utf8.size(), DiskSync::none);
}

std::optional<ScanProgress> readScanProgress (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (readStateFileBytes (file, bytes, maxProgressFileBytes) != StateFileBytesRead::read)
        return std::nullopt;

    const auto json = readJson (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()), 2);

    if (! json.has_value() || ! json->isObject())
        return std::nullopt;

    const auto done = readCount (*json, "filesDone");
    const auto ofScan = readCount (*json, "filesOfScan");

    // The count done may equal the total, as in 196 of 196, but not exceed it; 0 of 0 passes too.
    if (! done.has_value() || ! ofScan.has_value() || *done > *ofScan)
        return std::nullopt;

    return ScanProgress { *done, *ofScan };
}
