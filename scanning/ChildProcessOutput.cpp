/*
 * Sorts a child's output, arriving in chunks of any size, into a result of bounded size. Without a
 * marker, bytes go straight to the retained block up to its cap. With one, append() gathers each
 * line across calls and endLine() splits it at the last marker: the part from there on is
 * retained, the text in front joins a queue of recent other lines. finish() comes once, after the
 * last append(), as it closes a line left open and moves the retained bytes out.
 */
#include "scanning/ChildProcessOutput.h"

#include <cstring>
#include <string_view>

ChildProcessOutput::ChildProcessOutput (const ChildProcessLimits& limits)
    : marker (limits.lineMarker.toStdString()), maxLineLength (limits.maxLineLength),
      maxRetained (limits.maxRetainedOutput),
      maxOtherLines ((size_t) juce::jmax (0, limits.maxOtherLines)), maxOtherLineLength (limits.maxOtherLineLength)
{
}

void ChildProcessOutput::append (const char* data, size_t numBytes)
{
    if (marker.empty())
    {
        keepUnfiltered (data, numBytes);
        return;
    }

    while (numBytes > 0)
    {
        const auto* lineEnd = static_cast<const char*> (std::memchr (data, '\n', numBytes));
        const auto length = lineEnd != nullptr ? static_cast<size_t> (lineEnd - data) : numBytes;

        addToLine (data, length);

        if (lineEnd == nullptr)
            return;

        endLine();
        data += length + 1;
        numBytes -= length + 1;
    }
}

void ChildProcessOutput::finish (ChildProcessResult& result)
{
    if (! marker.empty() && ! line.empty())
        endLine();

    if (marker.empty() && truncated)
    {
        auto* bytes = static_cast<const char*> (kept.getData());
        auto size = kept.getSize();

        // Cuts back to the last line end: "ab\ncd" becomes "ab\n", and text without a line end
        // leaves nothing.
        while (size > 0 && bytes[size - 1] != '\n' && bytes[size - 1] != '\r')
            --size;

        kept.setSize (size);
    }

    result.output = std::move (kept);
    result.outputTruncated = truncated;
    result.otherLines.assign (otherLines.begin(), otherLines.end());
}

void ChildProcessOutput::keepUnfiltered (const char* data, size_t numBytes)
{
    // Cannot wrap below zero, since no path lets the retained bytes exceed the cap.
    const auto room = maxRetained - kept.getSize();

    if (numBytes > room)
    {
        truncated = true;
        numBytes = room;
    }

    kept.append (data, numBytes);
}

void ChildProcessOutput::addToLine (const char* data, size_t numBytes)
{
    line.append (data, numBytes);

    // Only the last maxLineLength bytes can hold the start of a part short enough to keep: a
    // marker that starts further back either makes too long a part or is followed by a later
    // one. Trimming at twice that keeps the cost per byte constant.
    if (line.size() > 2 * maxLineLength)
        line.erase (0, line.size() - maxLineLength);
}

void ChildProcessOutput::endLine()
{
    // With marker "M", "aMbMc" retains "Mc" and passes "aMb" on as other text.
    const auto start = std::string_view (line).rfind (marker);

    if (start != std::string_view::npos && line.size() - start <= maxLineLength)
    {
        keepLine (line.data() + start, line.size() - start);
        keepOtherLine (std::string_view (line).substr (0, start));
    }
    else
    {
        keepOtherLine (line);
    }

    line.clear();
}

void ChildProcessOutput::keepLine (const char* data, size_t numBytes)
{
    // After one part was dropped, later ones are too, even if they would fit, so the output has no
    // gap in its middle.
    if (truncated)
        return;

    // The 1 is for the added "\n": with 10 bytes of room, a part of 9 fits and one of 10 does not.
    if (numBytes + 1 > maxRetained - kept.getSize())
    {
        truncated = true;
        return;
    }

    kept.append (data, numBytes);
    kept.append ("\n", 1);
}

void ChildProcessOutput::keepOtherLine (std::string_view text)
{
    if (maxOtherLines == 0)
        return;

    while (! text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix (1);

    if (text.find_first_not_of (" \t\r\v\f") == std::string_view::npos)
        return;

    if (otherLines.size() == maxOtherLines)
        otherLines.pop_front();

    otherLines.emplace_back (text.substr (0, maxOtherLineLength));
}
