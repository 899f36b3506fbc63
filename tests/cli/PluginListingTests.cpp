#include <gtest/gtest.h>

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
    EXPECT_TRUE (lines[3].startsWith ("VST3    Two Lines and tab")) << lines[3];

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
