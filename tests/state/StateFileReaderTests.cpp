// The readers every state file goes through: the bounded read of a regular file, and the
// JSON and XML parsers that neither recurse nor loop, whatever the bytes.

#include "StateTestHelpers.h"

#include "state/JsonReader.h"
#include "state/StateFileBytes.h"
#include "state/Utf8.h"
#include "state/XmlReader.h"

#include <vector>

#include <sys/stat.h>

namespace
{
    // Runs the readers of state files against tables of sound and damaged input and compares what
    // comes back. The bounded read is tried on real file system entries made in a temporary
    // folder, while the JSON, XML and text decoders get their bytes from memory. A refused
    // document shows as an empty optional from readJson and as a null pointer from readXml;
    // decodeText gives text even for bad bytes and reports them through a flag. The helper here
    // builds the very deep and very long documents those tables need.
    std::string repeated (const std::string& s, int n)
    {
        std::string text;
        // Reserving the full length first spares repeated growth when n is 200000. n must not be
        // negative, since the cast would turn it into an enormous size.
        text.reserve (s.size() * (size_t) n);

        for (int i = 0; i < n; ++i)
            text += s;

        return text;
    }
} // namespace

TEST (StateFileBytes, ReadsOnlyRegularFilesAndNoMoreThanTheBound)
{
    qvtest::TemporaryFolder folder;
    const auto dir = folder.getFile();
    const auto regular = dir.getChildFile ("regular");
    // Ten bytes, so that the limits 10 and 9 below fall on either side of the bound.
    statetest::writeBytes (regular, "0123456789");

    const auto fifo = dir.getChildFile ("fifo");
    // Opening a FIFO for reading normally waits until someone opens it for writing. No writer
    // exists here, so a reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto endless = dir.getChildFile ("endless");
    // The call is made on the target, and its argument is the link to create. /dev/zero has no
    // end, so the reader has to judge the type of what the link leads to, not that of the link.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (endless, true));
    const auto linked = dir.getChildFile ("linked");
    ASSERT_TRUE (regular.createSymbolicLink (linked, true));
    const auto dangling = dir.getChildFile ("dangling");
    ASSERT_TRUE (dir.getChildFile ("nowhere").createSymbolicLink (dangling, true));

    // The limit is inclusive: ten bytes pass at 10 and are too large at 9. A folder, a link to
    // nothing and a path below a regular file count as missing, whereas a FIFO and a device are
    // reported as not regular.
    const struct
    {
        juce::File file;
        size_t limit;
        StateFileBytesRead expected;
        const char* bytes;
    } cases[] = {
        { regular, 10, StateFileBytesRead::read, "0123456789" },
        { regular, 9, StateFileBytesRead::tooLarge, "" },
        { linked, 100, StateFileBytesRead::read, "0123456789" },          // links are followed
        { fifo, 100, StateFileBytesRead::notARegularFile, "" },           // and nothing waits for a writer
        { endless, 100, StateFileBytesRead::notARegularFile, "" },
        { dir, 100, StateFileBytesRead::missing, "" },
        { dir.getChildFile ("absent"), 100, StateFileBytesRead::missing, "" },
        { dangling, 100, StateFileBytesRead::missing, "" },
        { regular.getChildFile ("below"), 100, StateFileBytesRead::missing, "" },
    };

    for (const auto& c : cases)
    {
        // The block starts with old content, so a failed read that left it untouched would show:
        // the expected bytes are then empty. A successful read must replace the nine bytes, not
        // add to them.
        juce::MemoryBlock bytes ("left over", 9);
        EXPECT_EQ (readStateFileBytes (c.file, bytes, c.limit), c.expected) << c.file.getFullPathName();
        EXPECT_EQ (bytes.toString(), c.bytes) << c.file.getFullPathName();
    }
}

TEST (JsonReader, BuildsWhatJucesParserBuildsFromValidJsonAndRefusesTheRest)
{
    const auto json = [] (const std::string& text) { return readJson (text); };

    // What JUCE's parser gives for the files it writes, read back without it.
    const auto tracker = json ("[\r\n  {\r\n    \"path\": \"/usr/lib/vst3/A \\\"b\\\".vst3\",\r\n    \"modTime\": "
                               "1700000000123456789,\r\n    \"fileSize\": 42\r\n  }\r\n]");
    // An assertion that ends the test, because the lines after it dereference the optional.
    ASSERT_TRUE (tracker.has_value());
    ASSERT_TRUE (tracker->isArray());
    const auto& entry = (*tracker)[0];
    EXPECT_EQ (entry["path"].toString(), "/usr/lib/vst3/A \"b\".vst3");
    EXPECT_TRUE (entry["modTime"].isInt64());
    // The value is above 2^53, and doubles of this size lie 256 apart, so a detour through a
    // double would change the last digits.
    EXPECT_EQ ((juce::int64) entry["modTime"], 1700000000123456789LL);
    EXPECT_TRUE (entry["fileSize"].isInt());

    const auto values = json (" {\"t\": true, \"f\": false, \"n\": null, \"d\": -1.5e2, \"u\": \"\\u00e9\\ud83c\\udfb9\\n\","
                              " \"e\": [], \"o\": {}, \"x\": 1, \"x\": 2} ");
    ASSERT_TRUE (values.has_value());
    EXPECT_TRUE ((bool) (*values)["t"]);
    EXPECT_FALSE ((bool) (*values)["f"]);
    EXPECT_TRUE ((*values)["n"].isVoid());
    EXPECT_TRUE ((*values)["d"].isDouble());
    // An exact comparison is sound here, as -150 has an exact double representation.
    EXPECT_EQ ((double) (*values)["d"], -150.0);
    EXPECT_EQ ((*values)["u"].toString(), juce::String::fromUTF8 ("\xc3\xa9\xf0\x9f\x8e\xb9\n"));
    EXPECT_TRUE ((*values)["e"].isArray());
    EXPECT_TRUE ((*values)["o"].isObject());
    EXPECT_EQ ((int) (*values)["x"], 2); // the later of two members of one name

    // Two levels give "[[]]". Depth 256 is accepted here and 257 is refused below, which together
    // fix the limit.
    const auto deep = [] (int n) { return repeated ("[", n) + repeated ("]", n); };
    EXPECT_TRUE (json (deep (256)).has_value());

    // A number longer than any int64 is a double, as long as a double can hold it.
    const auto big = json ("[" + repeated ("9", 30) + "]");
    ASSERT_TRUE (big.has_value());
    EXPECT_TRUE ((*big)[0].isDouble());

    // Counting from 0 to 1024 inclusive gives 1025 members. Their names all differ, and a repeated
    // name is accepted above anyway, so the number of members has to be what causes the refusal.
    // The closing brace is added in the list below.
    std::string manyMembers = "{";

    for (int i = 0; i <= 1024; ++i)
        manyMembers += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";

    // Each entry is a std::string because a braced list in a range-based for needs one element
    // type. The 200000 levels would exhaust the stack of a parser that called itself for each. The
    // failure message shows 80 characters, so these do not flood the log.
    for (const auto& refused : {
             std::string ("['\"', " + repeated ("[", 200000) + repeated ("]", 200000) + ", '\"']"),
             deep (257),
             deep (200000),
             std::string ("[" + repeated ("9", 400) + "]"),           // past a double's range
             std::string ("[1e400]"),
             std::string ("[-]"), std::string ("[01]"), std::string ("[1.]"), std::string ("[.5]"), std::string ("[1e]"),
             std::string ("[NaN]"), std::string ("[Infinity]"), std::string ("[0x10]"),
             std::string ("['single']"), std::string ("[1,]"), std::string ("{\"a\":1,}"), std::string ("[1 2]"),
             std::string ("// comment\n[]"), std::string ("[] []"), std::string ("[]x"), std::string (""), std::string ("  "),
             std::string ("[\"\\ud800\"]"), std::string ("[\"\\udc00\\ud800\"]"), std::string ("[\"\\u0000\"]"),
             std::string ("[\"\\x41\"]"), std::string ("[\"a\nb\"]"), std::string ("[\"\xc3\"]"), std::string ("[\"\xed\xa0\x80\"]"),
             std::string ("[\"unterminated]"), std::string ("{\"a\" 1}"), std::string ("{1: 2}"), std::string ("[tru]"),
             manyMembers + "}",
         })
        EXPECT_FALSE (json (refused).has_value()) << refused.substr (0, 80);
}

TEST (XmlReader, ReadsJucesDocumentsAndRefusesWhatCouldHangOrOverflowIt)
{
    const auto xml = [] (const std::string& text) { return readXml (text); };

    // One document gathers what must be passed over around the root (byte-order mark, declaration,
    // comments, CRLF) and both quote styles. The reference &#1; is accepted although XML 1.0
    // forbids that character, while &#0; is refused below.
    const auto cache = xml ("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<!-- a cache -->\r\n<KNOWNPLUGINS>\r\n"
                            "  <PLUGIN name=\"Odd&#10;Name &amp; &lt;Tag&gt; &quot;D&quot; &apos;S&apos;\" file='/a/b.so' "
                            "uid=\"&#x1F3B9;&#1;\"/>\r\n  <PLUGIN name=\"Two\"></PLUGIN>\r\n"
                            "  <NOTE>text <![CDATA[<raw>]]> more<?pi x?></NOTE>\r\n</KNOWNPLUGINS>\r\n<!-- end -->\r\n");
    ASSERT_NE (cache, nullptr);
    EXPECT_TRUE (cache->hasTagName ("KNOWNPLUGINS"));
    ASSERT_EQ (cache->getNumChildElements(), 3);
    // The pointer belongs to the tree under cache, so it must not be used beyond it.
    const auto* first = cache->getChildElement (0);
    EXPECT_EQ (first->getStringAttribute ("name"), "Odd\nName & <Tag> \"D\" 'S'");
    EXPECT_EQ (first->getStringAttribute ("file"), "/a/b.so");
    EXPECT_EQ (first->getStringAttribute ("uid"), juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9\x01"));
    EXPECT_EQ (cache->getChildElement (1)->getStringAttribute ("name"), "Two");
    // The CDATA section gives its characters as they stand, without reading <raw> as a tag, and
    // the processing instruction adds nothing to the text.
    EXPECT_EQ (cache->getChildElement (2)->getAllSubText(), "text <raw> more");

    // Children keep their order however many there are.
    const auto many = xml ("<A>" + repeated ("<B/>", 100000) + "<C/></A>");
    ASSERT_NE (many, nullptr);
    // 100000 B elements and the one C, which therefore sits at index 100000.
    EXPECT_EQ (many->getNumChildElements(), 100001);
    EXPECT_TRUE (many->getChildElement (100000)->hasTagName ("C"));

    for (const auto& refused : {
             std::string ("<!DOCTYPE a <><!-- >>" + repeated ("<a>", 200000)),
             std::string ("<!DOCTYPE KNOWNPLUGINS><KNOWNPLUGINS/>"),
             std::string (repeated ("<a>", 200000) + repeated ("</a>", 200000)),
             std::string (repeated ("<a>", 257) + repeated ("</a>", 257)),
             std::string ("<A><B></A></B>"), std::string ("<A>"), std::string ("<A/><B/>"), std::string ("text<A/>"),
             std::string ("<A x=\"1\" x=\"2\"/>"), std::string ("<A x=1/>"), std::string ("<A x=\"<\"/>"), std::string ("<A x=\"1\"y=\"2\"/>"),
             std::string ("<A>&bogus;</A>"), std::string ("<A>&#0;</A>"), std::string ("<A>&#xD800;</A>"), std::string ("<A>&#x110000;</A>"),
             std::string ("<A>&amp</A>"), std::string ("<1A/>"), std::string ("<A\xc3\xa9/>"), std::string ("<A>\xff</A>"),
             std::string ("<A><!-- open</A>"), std::string ("<A><![CDATA[open</A>"), std::string ("<A><?open</A>"),
             std::string ("<A/><!DOCTYPE A>"), std::string ("<A>\0</A>", 9), std::string (""), std::string ("  "),
         })
        EXPECT_EQ (xml (refused), nullptr) << refused.substr (0, 80);

    // Counting from 0 to 64 inclusive gives 65 attributes with different names, so the refusal
    // cannot come from a repeated name.
    std::string attributes = "<A";

    for (int i = 0; i <= 64; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";

    EXPECT_EQ (xml (attributes + "/>"), nullptr);
}

// Well-formed, and still a document JUCE 7's own parser never finishes reading.
TEST (XmlReader, AProcessingInstructionAmongTheElementsIsPassedOver)
{
    // The text follows the instruction directly, so taking one character too many or too few would
    // change the "b".
    const auto cache = readXml ("<KNOWNPLUGINS><?x?>b</KNOWNPLUGINS>");
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (cache->getAllSubText(), "b");
}

TEST (TextDecoding, ReadsWhatEditorsSaveAndNeverPastTheBytes)
{
    const struct
    {
        std::string bytes;
        std::string text;
        // False goes with a replacement character, ef bf bd, in the expected text. Three bytes of
        // a four-byte sequence give three of them, one for each byte, and a NUL inside the text
        // gives one as well.
        bool wellFormed;
    } cases[] = {
        { "\xef\xbb\xbf", "", true },                                  // a byte-order mark alone
        { "\xef\xbb\xbf/a\n\xef\xbb\xbf/b", "/a\n\xef\xbb\xbf/b", true }, // only the first is no text
        { std::string ("\xff\xfe/\0a\0", 6), "/a", true },              // UTF-16, little end first
        { std::string ("\xfe\xff\0/\0a", 6), "/a", true },
        { std::string ("\xff\xfe/\0a", 5), "/\xef\xbf\xbd", false },   // half a character at the end
        { std::string ("\xff\xfe\x3c\xd8\xb9\xdf", 6), "\xf0\x9f\x8e\xb9", true },
        { std::string ("\xff\xfe\x3c\xd8", 4), "\xef\xbf\xbd", false }, // a surrogate alone
        { "caf\xc3\xa9", "caf\xc3\xa9", true },
        { "caf\xe9", "caf\xef\xbf\xbd", false },                       // Latin-1
        { "\xf0\x9f\x8e", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false }, // cut short
        { "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", false },             // overlong
        { std::string ("a\0b", 3), "a\xef\xbf\xbd" "b", false },
    };

    for (const auto& c : cases)
    {
        // Copied to a block of exactly its size, so a read past it is one AddressSanitizer sees.
        const std::vector<char> bytes (c.bytes.begin(), c.bytes.end());
        // Starts as the opposite of the expected value, so the check passes only if decodeText
        // really sets it.
        bool wellFormed = ! c.wellFormed;
        EXPECT_EQ (decodeText (bytes.data(), bytes.size(), &wellFormed), c.text) << c.bytes;
        EXPECT_EQ (wellFormed, c.wellFormed) << c.bytes;
    }
}
