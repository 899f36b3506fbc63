#include <gtest/gtest.h>

#include "state/ControlCharacters.h"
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

// The files the cache holds nothing of come from the exclude list and the records: each once,
// the exclude list first, none that the cache names, and their objects follow the plug-ins'.
TEST (PluginListing, JsonNamesEachUncachedFileOnceWithItsStatus)
{
    ScanRecords::Records records;
    records["/vst/NoEntry.so"].exclusionReason = "no VST entry point";
    records["/vst/Old32.so"].incompatibleReason = "32-bit x86";
    records["/vst/Crash.so"].failed = true;
    records["/vst/Excluded.so"].failed = true;
    records["/vst/Good.so"].failed = true;      // failed before, cached since
    records["/vst/Hangs.so"].crashSuspect = true; // nothing the listing speaks of

    const juce::Array<juce::PluginDescription> plugins { plugin ("VST", "Good", "/vst/Good.so") };
    const juce::StringArray excluded { "/vst/NoEntry.so", "/vst/Excluded.so", "/vst/Excluded.so", "/vst/Mine.so",
                                       "/vst/Good.so" };

    const auto uncached = PluginListing::findUncachedFiles (plugins, excluded, records);
    juce::StringArray seen;

    for (auto& file : uncached)
        seen.add (file.status + " " + file.file + (file.reason.isNotEmpty() ? " (" + file.reason + ")" : juce::String()));

    EXPECT_EQ (seen, juce::StringArray ({ "failed /vst/Crash.so", "excluded /vst/Excluded.so", "excluded /vst/Mine.so",
                                          "excluded /vst/NoEntry.so (no VST entry point)",
                                          "incompatible /vst/Old32.so (32-bit x86)" }));

    const auto parsed = juce::JSON::parse (PluginListing (plugins, uncached).toJson());
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 6);
    EXPECT_EQ (parsed[0]["name"].toString(), "Good");
    EXPECT_FALSE (parsed[0].hasProperty ("status"));
    EXPECT_EQ (parsed[1]["status"].toString(), "failed");
    EXPECT_FALSE (parsed[1].hasProperty ("reason"));
    EXPECT_EQ (parsed[5]["status"].toString(), "incompatible");
    EXPECT_EQ (parsed[5]["file"].toString(), "/vst/Old32.so");
    EXPECT_EQ (parsed[5]["reason"].toString(), "32-bit x86");

    // The table stays the cache's.
    EXPECT_EQ (PluginListing (plugins, uncached).toTable(), PluginListing (plugins).toTable());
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
