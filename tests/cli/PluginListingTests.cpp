/*
 * Checks the text table and the JSON that a PluginListing makes from plug-in descriptions, and the
 * escaping of control characters in text meant for a terminal. The descriptions are built in
 * memory, so the table tests need no files. The status test fills scan records, an exclude list, a
 * plug-in cache and a last-scan summary, has PluginLibraryState::describe combine them, and reads
 * the listing's JSON back through JUCE's parser.
 */
#include <gtest/gtest.h>

#include "../support/TestSupport.h"

#include "cli/PluginListing.h"
#include "state/ControlCharacters.h"
#include "state/PluginLibraryState.h"

namespace
{
    // Maker and category are fixed, so the expected tables can spell those columns out; the
    // default channel counts give an In/Out cell of 2/2.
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
    // Handed over in the reverse of the expected order, so the rows come out right only if the
    // listing sorts them.
    const PluginListing listing ({ plugin ("VST3", "Two\nLines\tand tab", "/b.vst3", 0, 2),
                                   plugin ("VST", "zeta", "/z.so"),
                                   plugin ("VST", "Alpha", "/a.so", 1, 1) });

    // Without trimEnd the table's last line end would give fromLines one more, empty line.
    const auto lines = juce::StringArray::fromLines (listing.toTable().trimEnd());
    // The heading and three rows. A raw line feed from the first name would make it five.
    ASSERT_EQ (lines.size(), 4) << listing.toTable();

    // Ordered by format, then name whatever its case.
    EXPECT_TRUE (lines[1].startsWith ("VST     Alpha")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("VST     zeta")) << lines[2];
    // The Format column is as wide as its heading, six characters, with two blanks after it: VST
    // is followed by five blanks, VST3 by four.
    EXPECT_TRUE (lines[3].startsWith ("VST3    Two\\nLines\\tand tab")) << lines[3];

    for (auto& line : lines)
        EXPECT_EQ (line, line.trimEnd()) << "blanks at the end";

    // The path is found by the two blanks before its slash. The slash of an In/Out cell follows a
    // digit, so it cannot be taken for it.
    for (int row = 1; row < lines.size(); ++row)
        EXPECT_EQ (lines[row].indexOf ("  /") + 2, lines[0].indexOf ("File")) << "file out of line: " << lines[row];

    EXPECT_TRUE (lines[3].contains ("  0/2  ")) << lines[3];
}

// The whole table, byte for byte: widths count characters, not bytes; a row of empty last
// cells loses its blanks; every row, the last too, ends in one "\n".
TEST (PluginListing, TableIsItsRowsEachEndedByALineEnd)
{
    // The literal is split before the e because e is a hex digit and would be read as part of the
    // escape before it. The name has five characters but seven bytes, so counting bytes would
    // widen the column by two.
    const auto grusse = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e");
    const PluginListing listing ({ plugin ("VST3", "B", "/b.vst3", 0, 2), plugin ("VST3", "C", ""),
                                   plugin ("VST", grusse, "/g.so") });

    // Five characters of name and two blanks make the column seven wide, so B is followed by six
    // blanks. The plug-in without a file ends right after 2/2.
    const auto expected = juce::String ("Format  Name   Manufacturer  Category  In/Out  File\n")
                          + "VST     " + grusse + "  Maker         Fx        2/2     /g.so\n"
                          + "VST3    B      Maker         Fx        0/2     /b.vst3\n"
                          + "VST3    C      Maker         Fx        2/2\n";

    EXPECT_EQ (listing.toTable().toStdString(), expected.toStdString());
    // With no rows the headings alone set the widths, so Name is followed by two blanks here and
    // not three.
    EXPECT_EQ (PluginListing ({}).toTable(), "Format  Name  Manufacturer  Category  In/Out  File\n");
}

TEST (PluginListing, JsonGivesBackEveryTextExactly)
{
    const juce::String awkward = juce::String::fromUTF8 ("Quote \" back\\slash\nline \xc3\xa9 \xf0\x9f\x8e\xb9 <&>");
    const juce::Array<juce::PluginDescription> plugins { plugin ("VST3", awkward, "/plug ins/" + awkward + ".vst3", 0, 8) };
    const PluginListing listing (plugins);

    const auto text = listing.toJson();
    EXPECT_TRUE (text.endsWithChar ('\n'));

    // Compared after parsing, so the test fixes the values and leaves the layout and the choice of
    // escapes open.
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

// Each plug-in carries its status and last attempt; the files the cache holds nothing of come
// from the exclude list, the records and the last scan: each once, none that the cache names,
// ordered by path, and their objects follow the plug-ins'.
TEST (PluginListing, JsonGivesEveryPluginAndFileItsStatusAndLastAttempt)
{
    qvtest::TemporaryFolder folder;
    const auto good = folder.getFile().getChildFile ("Good.so");
    ASSERT_TRUE (good.create());

    // Paths as the platform writes them: an exclude list holds only absolute ones.
    const auto vst = [&] (const char* name) { return folder.getFile().getChildFile ("vst").getChildFile (name).getFullPathName(); };

    ScanRecords records;
    records.load (folder.getFile().getChildFile ("records.jsonl"));
    // Reads the record, changes it and writes it back, so fields that the caller leaves alone keep
    // their values.
    const auto record = [&] (const juce::String& path, auto change)
    {
        auto r = records.get (path);
        change (r);
        records.update (path, r);
    };

    record (vst ("NoEntry.so"), [] (ScanRecord& r) { r.exclusionReason = "no VST entry point"; });
    record (vst ("Old32.so"), [] (ScanRecord& r) { r.incompatibleReason = "32-bit x86"; });
    record (vst ("Crash.so"), [] (ScanRecord& r)
    {
        r.failed = true;
        // The doubled backslash makes this the four characters \x1b, already spelled out. They
        // must come back as they are, not escaped a second time.
        r.lastAttempt = { 1765920000000, 120, "crashed, signal 11", {}, { "loading \\x1b[31m", "bye" } };
    });
    // Failed and on the exclude list at once: the expected status is excluded, so the list wins
    // over the failure.
    record (vst ("Excluded.so"), [] (ScanRecord& r) { r.failed = true; });
    record (good.getFullPathName(), [] (ScanRecord& r) { r.lastAttempt = { 1765920000000, 7, "found 1 plug-in", {}, {} }; });
    record (vst ("Hangs.so"), [] (ScanRecord& r) { r.crashSuspect = true; }); // nothing the listing speaks of

    // Excluded.so stands here twice but may be listed once. Mine.so has no record, so its reason
    // falls back to "by you", while NoEntry.so brings its own.
    const auto excludeFile = folder.getFile().getChildFile ("exclude.txt");
    ASSERT_TRUE (excludeFile.replaceWithText (juce::StringArray { vst ("NoEntry.so"), vst ("Excluded.so"), vst ("Excluded.so"),
                                                                  vst ("Mine.so") }.joinIntoString ("\n") + "\n"));
    ExcludeList excludeList;
    excludeList.load (excludeFile, {});

    juce::KnownPluginList cache;
    cache.addType (plugin ("VST", "Good", good.getFullPathName()));
    // Taken from the cached type itself, so the summary names the plug-in by the very identifier
    // the cache gives it.
    const auto goodIdentifier = cache.getTypes()[0].createIdentifierString();

    LastScanSummary lastScan;
    lastScan.newPlugins.push_back ({ good.getFullPathName(), goodIdentifier });
    lastScan.removedPlugins.push_back ({ vst ("Gone.so"), "VST-Gone-1-2", "Gone", "VST", "Maker", "Fx" });
    lastScan.removedPlugins.push_back ({ good.getFullPathName(), goodIdentifier, "Good", "VST", "Maker", "Fx" }); // back again

    const PluginListing listing (cache.getTypes(), PluginLibraryState::describe (cache, excludeList, records, lastScan));
    const auto parsed = juce::JSON::parse (listing.toJson());
    ASSERT_TRUE (parsed.isArray());

    juce::StringArray seen;

    // The brackets appear only when the property exists, so a reason that is present but empty
    // would show as " ()" and fail the comparison.
    for (auto& object : *parsed.getArray())
        seen.add (object["status"].toString() + " " + object["file"].toString()
                  + (object.hasProperty ("reason") ? " (" + object["reason"].toString() + ")" : juce::String()));

    // One plug-in, then six files by path. Hangs.so is absent, and Good.so appears once, as new,
    // although the summary also has it as removed.
    EXPECT_EQ (seen, (juce::StringArray { "new " + good.getFullPathName(), "failed " + vst ("Crash.so") + " (crashed, signal 11)",
                                          "excluded " + vst ("Excluded.so") + " (by you)", "removed " + vst ("Gone.so"),
                                          "excluded " + vst ("Mine.so") + " (by you)",
                                          "excluded " + vst ("NoEntry.so") + " (no VST entry point)",
                                          "incompatible " + vst ("Old32.so") + " (32-bit x86)" }));

    EXPECT_EQ (parsed[0]["name"].toString(), "Good");
    EXPECT_EQ (parsed[0]["lastAttempt"]["outcome"].toString(), "found 1 plug-in");
    // An attempt without output lines leaves the property out instead of giving an empty array.
    EXPECT_FALSE (parsed[0]["lastAttempt"].hasProperty ("output"));

    const auto crash = parsed[1]["lastAttempt"];
    EXPECT_EQ ((int) crash["durationMs"], 120);
    // The start is a whole number of seconds, so the ISO date gives back the same milliseconds
    // with or without a fraction.
    EXPECT_EQ (juce::Time::fromISO8601 (crash["startedAt"].toString()).toMilliseconds(), 1765920000000);
    ASSERT_EQ (crash["output"].size(), 2);
    EXPECT_EQ (crash["output"][0].toString(), "loading \\x1b[31m");
    EXPECT_FALSE (parsed[1].hasProperty ("name"));

    // The name of a removed plug-in can come only from the last-scan summary, as the cache no
    // longer holds it.
    EXPECT_EQ (parsed[3]["name"].toString(), "Gone");
    EXPECT_EQ (parsed[3]["format"].toString(), "VST");

    // The table stays the cache's.
    EXPECT_EQ (listing.toTable(), PluginListing (cache.getTypes()).toTable());
}

// A name or path printed to a terminal must neither break the line nor reach the terminal as
// a command (an escape sequence that clears the screen or retitles the window, say).
TEST (ControlCharacters, AreShownEscapedAndEverythingElseIsLeftAlone)
{
    // Pairs of input and expected text. 0x7f and 0x9b are built from code points because 0x9b
    // alone is not valid UTF-8; it is the one-character form of ESC [, so escaping only what lies
    // below 0x20 would miss it. The last pair holds characters of two and four bytes that must
    // pass unchanged.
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
