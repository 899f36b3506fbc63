/*
 * Checks how damaged state files are put out of the way and how text is judged to be nested too
 * deeply. The function moveDamagedFileAside renames the file and returns a report whose message is
 * the line it logged, while describeDamagedFileLeftInPlace just builds a message. The two nesting
 * checks go through raw text with a limit, here 3, and cope with input that is cut short or badly
 * closed.
 */
#include "StateTestHelpers.h"

#include "state/DamagedStateFile.h"
#include "state/DataFolder.h"
#include "state/NestingDepth.h"

using statetest::bytesOf;
using statetest::LogRecorder;
using statetest::writeBytes;

TEST (DamagedStateFile, IsMovedAsideUnderATimedNameThatNeverOverwritesAnEarlierOne)
{
    qvtest::TemporaryDataFolder data;
    const auto cache = getDataFile (DataFileNames::pluginCache);
    // Months count from 0 in juce::Time, so the 2 is March and appears as 03 in the expected name.
    const auto when = juce::Time (2024, 2, 9, 7, 5, 3); // 9 March 2024, 07:05:03 local time
    const auto expected = cache.getSiblingFile ("scannedplugins.xml.damaged-20240309-070503");

    // All three passes use the same time, so the timed name is taken after the first one and the
    // next two get -2 and -3. The contents differ to show which file ended up where.
    for (const auto* content : { "<KNOWNPLUGINS><PLUG", "<KNOWNPLUGINS>", "<KNOW" })
    {
        writeBytes (cache, content);
        LogRecorder log;
        const auto report = moveDamagedFileAside (cache, "plugin cache", log.function(), when);

        EXPECT_TRUE (report.movedAside);
        EXPECT_EQ (report.file, cache);
        EXPECT_FALSE (cache.exists());
        EXPECT_EQ (bytesOf (report.movedTo), content);
        EXPECT_EQ (log.messages, juce::StringArray ("Damaged plugin cache moved aside: " + cache.getFullPathName() +
                                                    " -> " + report.movedTo.getFullPathName()));
        EXPECT_EQ (report.message, log.messages[0]);
    }

    EXPECT_EQ (
        statetest::listFolder (data.getDataFolder()),
        juce::StringArray (expected.getFileName(), expected.getFileName() + "-2", expected.getFileName() + "-3"));
    EXPECT_EQ (bytesOf (expected), "<KNOWNPLUGINS><PLUG");
}

TEST (DamagedStateFile, OneThatOnlyReportsNamesTheFile)
{
    const juce::File file ("/home/ann/.config/QV/Host/scan-file-tracker.json");
    EXPECT_EQ (describeDamagedFileLeftInPlace (file, "scan file tracker"),
               "Damaged scan file tracker not read: /home/ann/.config/QV/Host/scan-file-tracker.json");
}

// Depth rises at an opening tag or bracket and falls at a closing one, but not below 0. In
// <A></B></C><D><E><F> it runs 1, 0, 0, 1, 2, 3 and stays within the limit, while <A><B><C><D>
// reaches 4 even after ten stray closing tags. Self-closing tags, comments, CDATA and quoted
// attribute text add nothing.
TEST (NestingDepth, CountsOnlyWhatAParserWouldDescendInto)
{
    const auto repeated = [] (const std::string& s, int n)
    {
        std::string text;

        for (int i = 0; i < n; ++i)
            text += s;

        return text;
    };

    const struct
    {
        std::string xml;
        bool tooDeep; // deeper than 3
    } xmlCases[] = {
        { "<?xml version=\"1.0\"?>\r\n<A><B/><B/></A>", false },
        { "<A><B><C></C></B></A>", false },
        { "<A><B><C><D></D></C></B></A>", true },
        { "<A><B><C><D/></C></B></A>", false },
        { "<A><B><C><D x='/>'/></C></B></A>", false },
        { "<A><B><C><D x=\"a>b\"></D></C></B></A>", true },
        { "<A><B><C><!-- <D><E><F> --></C></B></A>", false },
        { "<A><B><C><![CDATA[<D><E>]]></C></B></A>", false },
        { "<A><B><C><?pi <D> ?></C></B></A>", false },
        { "<!DOCTYPE A><A><B></B><B></B><B></B><B></B></A>", false },
        { "<A></B></C><D><E><F>", false },                // closing tags of other names still close
        { repeated ("</X>", 10) + "<A><B><C><D>", true }, // stray closing tags bank nothing
        { "<A><B><C><D", true },                          // cut short inside the tag
        { "", false },
    };

    for (const auto& c : xmlCases)
        EXPECT_EQ (isXmlNestedDeeperThan (c.xml.data(), c.xml.size(), 3), c.tooDeep) << c.xml;

    // Brackets inside strings do not count, so escapes matter: an escaped quote keeps the string
    // open, while an escaped backslash is complete and the next quote closes the string. In that
    // second case the [[[ after it counts on top of the outer bracket and gives depth 4.
    const struct
    {
        std::string json;
        bool tooDeep;
    } jsonCases[] = {
        { "[{\"a\": [1]}]", false },
        { "[{\"a\": [[1]]}]", true },
        { "[\"[[[[\", {\"{{{{\": 1}]", false },
        { "[\"\\\"[[[[\"]", false },
        { "[\"\\\\\", [[[1]]]]", true },
        { repeated ("]", 10) + "[[[[", true },
        { "[[[", false },
        { "", false },
    };

    for (const auto& c : jsonCases)
        EXPECT_EQ (isJsonNestedDeeperThan (c.json.data(), c.json.size(), 3), c.tooDeep) << c.json;
}
