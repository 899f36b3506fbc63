#include <gtest/gtest.h>

#include "cli/ControlCharacters.h"
#include "cli/PluginListing.h"

namespace
{
    juce::PluginDescription plugin (const juce::String& format, const juce::String& name, const juce::String& file,
                                    int inputs = 2, int outputs = 2)
    {
        juce::PluginDescription d;
        d.pluginFormatName = format;
        d.name = name;
        d.manufacturerName = "Maker";
        d.category = "Fx";
        d.fileOrIdentifier = file;
        d.numInputChannels = inputs;
        d.numOutputChannels = outputs;
        return d;
    }
}

TEST (PluginListing, TableKeepsEveryPluginOnOneAlignedRow)
{
    const PluginListing listing ({ plugin ("VST3", "Two\nLines\tand tab", "/b.vst3", 0, 2),
                                   plugin ("VST", "zeta", "/z.so"),
                                   plugin ("VST", "Alpha", "/a.so", 1, 1) });

    const auto lines = juce::StringArray::fromLines (listing.toTable().trimEnd());
    ASSERT_EQ (lines.size(), 4) << listing.toTable();

    // Ordered by format, then name whatever its case.
    EXPECT_TRUE (lines[1].startsWith ("VST     Alpha")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("VST     zeta")) << lines[2];
    EXPECT_TRUE (lines[3].startsWith ("VST3    Two\\nLines\\tand tab")) << lines[3];

    for (auto& line : lines)
        EXPECT_EQ (line, line.trimEnd()) << "blanks at the end";

    for (int row = 1; row < lines.size(); ++row)
        EXPECT_EQ (lines[row].indexOf ("  /") + 2, lines[0].indexOf ("File")) << "file out of line: " << lines[row];

    EXPECT_TRUE (lines[3].contains ("  0/2  ")) << lines[3];
}

TEST (PluginListing, JsonGivesBackEveryTextExactly)
{
    const juce::String awkward = juce::String::fromUTF8 ("Quote \" back\\slash\nline \xc3\xa9 \xf0\x9f\x8e\xb9 <&>");
    const juce::Array<juce::PluginDescription> plugins { plugin ("VST3", awkward, "/plug ins/" + awkward + ".vst3", 0, 8) };
    const PluginListing listing (plugins);

    const auto text = listing.toJson();
    EXPECT_TRUE (text.endsWithChar ('\n'));

    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isArray()) << text;
    ASSERT_EQ (parsed.size(), 1);

    const auto& object = parsed[0];
    EXPECT_EQ (object["format"].toString(), "VST3");
    EXPECT_EQ (object["name"].toString(), awkward);
    EXPECT_EQ (object["manufacturer"].toString(), "Maker");
    EXPECT_EQ (object["category"].toString(), "Fx");
    EXPECT_EQ ((int) object["numInputs"], 0);
    EXPECT_EQ ((int) object["numOutputs"], 8);
    EXPECT_EQ (object["file"].toString(), "/plug ins/" + awkward + ".vst3");

    EXPECT_EQ (juce::JSON::parse (PluginListing (juce::Array<juce::PluginDescription>()).toJson()).size(), 0);
}

// A name or path printed to a terminal must neither break the line nor reach the terminal as
// a command (an escape sequence that clears the screen or retitles the window, say).
TEST (ControlCharacters, AreShownEscapedAndEverythingElseIsLeftAlone)
{
    const struct { juce::String text, shown; } cases[] {
        { "plain /usr/lib/vst/Reverb.so", "plain /usr/lib/vst/Reverb.so" },
        { "Two\nLines\r\tTabbed", "Two\\nLines\\r\\tTabbed" },
        { "\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J" },
        { juce::String::charToString (0x7f) + juce::String::charToString (0x9b) + "2J", "\\x7f\\x9b2J" },
        { juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f""e \xce\xa9 \xf0\x9f\x8e\xb9"),
          juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f""e \xce\xa9 \xf0\x9f\x8e\xb9") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (escapeControlCharacters (c.text), c.shown) << c.text;
}
