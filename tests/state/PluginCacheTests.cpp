/*
 * Checks loading and saving of the plug-in cache, and that the project's own list and writer code
 * gives the same result as JUCE's. Lists are filled with made-up descriptions, passed through the
 * code under test in a temporary data folder, and compared as entries or as bytes of the file.
 * Where JUCE can produce the expected result itself, that serves as the reference instead of text
 * written by hand. Saving also empties the list's blacklist, so a reference document has to be
 * made after the save it is compared with.
 */
#include "StateTestHelpers.h"

#include "state/DataFolder.h"
#include "state/KnownPluginListLoader.h"
#include "state/PluginCache.h"
#include "state/PluginCacheWriter.h"

using statetest::bytesOf;
using statetest::LogRecorder;
using statetest::writeBytes;

namespace
{
    // JUCE takes two descriptions for duplicates when file, uniqueId and deprecatedUid agree. Both
    // ids are set from uid here, so file and uid together decide whether addType adds an entry or
    // replaces one. The ampersand in the manufacturer's name has to be escaped in XML, so each
    // saved entry tries that too.
    juce::PluginDescription makeDescription (const juce::String& name, const juce::String& file, int uid)
    {
        juce::PluginDescription description;
        description.name = name;
        description.descriptiveName = name + " (described)";
        description.pluginFormatName = "VST3";
        description.category = "Fx";
        description.manufacturerName = "Makers & Sons";
        description.version = "1.2.3";
        description.fileOrIdentifier = file;
        description.uniqueId = uid;
        description.deprecatedUid = uid;
        description.numInputChannels = 2;
        description.numOutputChannels = 2;
        return description;
    }

    // Sorted, so that comparisons don't depend on the order in which the list keeps its entries.
    juce::StringArray getFiles (const juce::KnownPluginList& list)
    {
        juce::StringArray files;

        for (const auto& type : list.getTypes())
            files.add (type.fileOrIdentifier);

        files.sort (false);
        return files;
    }
}

TEST (PluginCache, LoadTakesWhatTheFileHoldsOrLeavesTheListAlone)
{
    const auto plugin = juce::String (R"(<PLUGIN name="A" format="VST3" category="Fx" manufacturer="M" )"
                                      R"(version="1" file="/p/A.vst3" uniqueId="1" isInstrument="0" )"
                                      R"(fileTime="0" infoUpdateTime="0" numInputs="2" numOutputs="2" isShell="0" uid="1"/>)");
    // File and uniqueId both change, so the list keeps this as a second entry instead of replacing
    // the first.
    const auto secondPlugin = plugin.replace ("/p/A.vst3", "/p/B.vst3").replace (R"(uniqueId="1")", R"(uniqueId="2")");
    // The cut short case takes 20 characters off this text: the 15 of the closing root tag and the
    // last 5 of the second plug-in, so it ends right after uid=. The first plug-in is still whole
    // there, yet it must not be loaded.
    const auto twoPlugins = "<?xml version=\"1.0\"?>\n<KNOWNPLUGINS>" + plugin.toStdString() + "<OTHER/>" +
                            secondPlugin.toStdString() + "</KNOWNPLUGINS>";

    // Puts depth opening tags before depth closing ones, so a depth of 2 gives open, open, close,
    // close. The table uses 100000, which has to be refused as damaged, and 200, which has to load
    // along with the plug-in that follows the nested part.
    const auto nested = [] (int depth, const std::string& open, const std::string& close)
    {
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += open;

        for (int i = 0; i < depth; ++i)
            text += close;

        return text;
    };

    // The cases fall into three groups. A path without a file or without any text reads as
    // missing, and text that isn't a whole cache document as damaged; both leave the old entry in
    // place and log nothing. A readable cache replaces the list, even when it holds no plug-ins,
    // and logs how many it gave.
    const struct
    {
        const char* name;
        std::optional<std::string> content; // no content: a folder of that name
        bool fileExists;
        StateFileRead expectedRead;
        juce::StringArray expectedFiles;    // the list starts out holding "/old/Old.vst3"
        juce::StringArray expectedLog;
    } cases[] = {
        { "missing file", std::string(), false, StateFileRead::missing, { "/old/Old.vst3" }, {} },
        { "folder of that name", std::nullopt, true, StateFileRead::missing, { "/old/Old.vst3" }, {} },
        { "empty file", std::string(), true, StateFileRead::missing, { "/old/Old.vst3" }, {} },
        { "blank file", "\r\n \r\n", true, StateFileRead::missing, { "/old/Old.vst3" }, {} },
        { "malformed", "<KNOWNPLUGINS>" + plugin.toStdString(), true, StateFileRead::damaged, { "/old/Old.vst3" }, {} },
        { "cut short",
          twoPlugins.substr (0, twoPlugins.size() - 20),
          true,
          StateFileRead::damaged,
          { "/old/Old.vst3" },
          {} },
        { "another root element",
          "<PLUGINS>" + plugin.toStdString() + "</PLUGINS>",
          true,
          StateFileRead::damaged,
          { "/old/Old.vst3" },
          {} },
        { "nested far too deep",
          "<KNOWNPLUGINS>" + nested (100000, "<PLUGIN>", "</PLUGIN>") + "</KNOWNPLUGINS>",
          true,
          StateFileRead::damaged,
          { "/old/Old.vst3" },
          {} },
        { "empty root", "<KNOWNPLUGINS/>", true, StateFileRead::read, {}, { "Loaded plugin cache: 0 plugins" } },
        { "nested, but not too deep for a cache of another day",
          "<KNOWNPLUGINS>" + nested (200, "<OTHER>", "</OTHER>") + plugin.toStdString() + "</KNOWNPLUGINS>",
          true,
          StateFileRead::read,
          { "/p/A.vst3" },
          { "Loaded plugin cache: 1 plugins" } },
        { "two plug-ins and a stranger",
          twoPlugins,
          true,
          StateFileRead::read,
          { "/p/A.vst3", "/p/B.vst3" },
          { "Loaded plugin cache: 2 plugins" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto cacheFile = getDataFile (DataFileNames::pluginCache);

        // Sets up one of three states: no content puts a folder at the path, content with
        // fileExists writes the file, and content without fileExists leaves the path empty.
        if (! c.content)
            statetest::makeBlockingFolder (cacheFile);
        else if (c.fileExists)
            writeBytes (cacheFile, *c.content);

        juce::KnownPluginList list;
        // This entry tells the outcomes apart: it has to survive a load that fails and be gone
        // after one that succeeds, since loading replaces the list and doesn't add to it.
        list.addType (makeDescription ("Old", "/old/Old.vst3", 99));
        LogRecorder log;

        EXPECT_EQ (loadPluginCache (list, cacheFile, log.function()), c.expectedRead);

        EXPECT_EQ (getFiles (list), c.expectedFiles);
        EXPECT_EQ (log.messages, c.expectedLog);

        // Reading never changes the file: what becomes of a damaged one is the caller's call.
        if (c.content && c.fileExists)
        {
            EXPECT_EQ (bytesOf (cacheFile), *c.content);
        }
    }
}

TEST (PluginCache, SaveWritesJucesDocumentWithoutBlacklistAndCreatesTheDataFolder)
{
    qvtest::TemporaryDataFolder data;
    const auto cacheFile = getDataFile (DataFileNames::pluginCache);
    // Fixes the starting point, so that the folder found later must have been made by the save.
    ASSERT_FALSE (data.getConfigHome().getChildFile ("QV").exists());

    juce::KnownPluginList list;
    // The literal is split because a hexadecimal escape takes in all hex digits that follow it,
    // and the e would otherwise become part of the last escape.
    const auto grusse = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e");
    list.addType (makeDescription (grusse, "/p/" + grusse + ".vst3", 1));
    list.addType (makeDescription ("Beta", "/p/Beta.vst3", 2));
    list.addToBlacklist ("/p/Broken.vst3");

    EXPECT_TRUE (savePluginCache (list, cacheFile));

    // The save empties the blacklist of the list it was given, not just that of the file. The
    // reference below relies on this: createXml would otherwise add a BLACKLISTED element, and the
    // bytes would differ.
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
    ASSERT_TRUE (cacheFile.existsAsFile());

    // Byte for byte what JUCE itself writes for the same list.
    const auto reference = data.getConfigHome().getChildFile ("reference.xml");
    // The reference goes into the config home, beside the data folder, so that it doesn't count
    // among the data folder's entries at the end.
    ASSERT_TRUE (list.createXml()->writeTo (reference));
    EXPECT_EQ (bytesOf (cacheFile), bytesOf (reference));

    const auto text = bytesOf (cacheFile);
    // rfind with position 0 can match only at the very start, which makes this a prefix check. The
    // line ends in a carriage return and a line feed, as JUCE writes it by default.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    EXPECT_EQ (text.find ("BLACKLISTED"), std::string::npos);

    juce::KnownPluginList reloaded;
    loadPluginCache (reloaded, cacheFile, {});
    ASSERT_EQ (reloaded.getNumTypes(), 2);

    // Entries are looked up by file, so their order after reloading doesn't matter. isDuplicateOf
    // ignores the names, which is why they are compared separately.
    for (const auto& type : list.getTypes())
    {
        const auto match = reloaded.getTypeForFile (type.fileOrIdentifier);
        ASSERT_NE (match, nullptr);
        EXPECT_TRUE (match->isDuplicateOf (type));
        EXPECT_EQ (match->name, type.name);
        EXPECT_EQ (match->manufacturerName, type.manufacturerName);
    }

    // Only the data folder and the cache were created: no temporary file is left behind.
    EXPECT_EQ (data.getDataFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1);
}

TEST (PluginCache, BlacklistedEntriesLoadIntoTheBlacklistAndAreGoneAfterTheNextSave)
{
    qvtest::TemporaryDataFolder data;
    const auto cacheFile = getDataFile (DataFileNames::pluginCache);

    juce::KnownPluginList original;
    original.addType (makeDescription ("A", "/p/A.vst3", 1));
    auto xml = original.createXml();
    // Added by hand, because a cache written by savePluginCache has no such element.
    xml->createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/p/Crashy.vst3");
    ASSERT_TRUE (data.getDataFolder().createDirectory());
    ASSERT_TRUE (xml->writeTo (cacheFile));

    juce::KnownPluginList list;
    loadPluginCache (list, cacheFile, {});
    EXPECT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray ("/p/Crashy.vst3"));

    // The load has put Crashy on the list's blacklist. This save clears it there and leaves it out
    // of the file, so one load and save is enough to forget the entry for good.
    savePluginCache (list, cacheFile);

    juce::KnownPluginList reloaded;
    loadPluginCache (reloaded, cacheFile, {});
    EXPECT_EQ (reloaded.getNumTypes(), 1);
    EXPECT_TRUE (reloaded.getBlacklistedFiles().isEmpty());
    EXPECT_EQ (bytesOf (cacheFile).find ("BLACKLISTED"), std::string::npos);
}

TEST (PluginCache, FailedSaveReturnsFalseAndKeepsWhatWasThere)
{
    const std::string previous = "<?xml version=\"1.0\"?>\n<KNOWNPLUGINS/>\n";

    const struct
    {
        const char* name;
        // Run inside the loop, once that case's temporary data folder exists, so getDataFile is
        // evaluated then and not while the table is built.
        std::function<void (const qvtest::TemporaryDataFolder&)> setUp;
        bool fileSizeLimited;
    } cases[] = {
        { "a folder where the cache should be",
          [] (const auto&) { statetest::makeBlockingFolder (getDataFile (DataFileNames::pluginCache)); }, false },
        { "a file where the data folder should be",
          [] (const auto& data) { writeBytes (data.getConfigHome().getChildFile ("QV"), "not a folder"); }, false },
        { "a write that runs out of room",
          [&] (const auto&) { writeBytes (getDataFile (DataFileNames::pluginCache), previous); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        c.setUp (data);
        const auto cacheFile = getDataFile (DataFileNames::pluginCache);
        // The text (none) stands for a path without a file, which tells it from a file that exists
        // but is empty.
        const auto before = cacheFile.existsAsFile() ? bytesOf (cacheFile) : std::string ("(none)");
        const auto namesBefore = statetest::listFolder (data.getDataFolder());

        juce::KnownPluginList list;

        // Twenty entries take the document past the limit of 1000 bytes: 50 bytes each would reach
        // it, and the attribute values of one entry alone come to more than 60.
        for (int i = 0; i < 20; ++i)
            list.addType (makeDescription ("Plugin " + juce::String (i), "/p/" + juce::String (i) + ".vst3", i + 1));

        {
            // Lives until the end of this block, so the limit covers the save but not the checks
            // after it.
            std::optional<statetest::ScopedFileSizeLimit> limit;

            if (c.fileSizeLimited)
                limit.emplace (1000);

            EXPECT_FALSE (savePluginCache (list, cacheFile));
        }

        EXPECT_EQ (cacheFile.existsAsFile() ? bytesOf (cacheFile) : std::string ("(none)"), before);
        EXPECT_EQ (statetest::listFolder (data.getDataFolder()), namesBefore);
        // A failed save must leave the entries in memory, so that the caller still has something
        // to save later.
        EXPECT_EQ (list.getNumTypes(), 20);
    }
}

namespace
{
    /** The same entries in the same order: what KnownPluginList tells apart. */
    void expectSameEntries (const juce::KnownPluginList& ours, const juce::KnownPluginList& juces)
    {
        const auto expected = juces.getTypes();
        const auto actual = ours.getTypes();
        ASSERT_EQ (actual.size(), expected.size());

        for (int i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (actual[i].name, expected[i].name) << i;
            EXPECT_TRUE (actual[i].isDuplicateOf (expected[i])) << i;
        }
    }
}

TEST (PluginCache, FastLoadGivesExactlyWhatJucesOwnLoadGives)
{
    juce::XmlElement xml ("KNOWNPLUGINS");

    const auto addPlugin = [&xml] (const juce::String& name, const juce::String& file, int uid)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        xml.addChildElement (d.createXml().release());
    };

    // From here to B again, six entries count as four: a.vst3 with id 1, b.vst3 with 2, a.vst3
    // with 3 and c.vst3 with 1. A again and B again repeat both file and ids, so the lists have to
    // end up with their names and not with A and B.
    addPlugin ("A", "/p/a.vst3", 1);
    addPlugin ("B", "/p/b.vst3", 2);
    addPlugin ("A again", "/p/a.vst3", 1);   // a duplicate replaces the entry where it stands
    addPlugin ("A other id", "/p/a.vst3", 3);
    addPlugin ("C", "/p/c.vst3", 1);
    xml.createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/p/crashed.vst3");
    xml.createNewChildElement ("SOMETHING")->setAttribute ("name", "ignored");
    addPlugin ("B again", "/p/b.vst3", 2);

    juce::KnownPluginList juces, ours;
    juces.recreateFromXml (xml);
    // Only ours gets this path, so the blacklists agree at the end only if the load drops what was
    // there before.
    ours.addToBlacklist ("/p/stale.vst3");
    addPlugin ("stale", "/p/stale.vst3", 9);
    xml.removeChildElement (xml.getChildElement (xml.getNumChildElements() - 1), true);
    recreateKnownPluginListFromXml (ours, xml);

    expectSameEntries (ours, juces);

    EXPECT_EQ (ours.getBlacklistedFiles(), juces.getBlacklistedFiles());

    // A foreign root still empties the list, so a caller who wants to keep the old entries has to
    // look at the root first. loadPluginCache does keep them, as the case with another root
    // element in the load test expects.
    juce::KnownPluginList other;
    other.addType (ours.getTypes()[0]);
    recreateKnownPluginListFromXml (other, juce::XmlElement ("OTHERROOT"));
    EXPECT_EQ (other.getNumTypes(), 0);
}

TEST (PluginCache, FastAddGivesExactlyWhatJucesOwnAddGives)
{
    // Eight additions make six entries. A again and B again repeat a file with both its ids and
    // replace; each other row differs from those before it in the file, the uniqueId or the
    // deprecatedUid. Case differs from the first row by one capital letter in the path.
    const struct
    {
        const char* name;
        const char* file;
        int uniqueId, deprecatedUid;
    } adds[] = {
        { "A", "/p/a.vst3", 1, 1 },
        { "B", "/p/b.vst3", 2, 2 },
        { "A again", "/p/a.vst3", 1, 1 },  // replaced where it stands
        { "A other id", "/p/a.vst3", 3, 1 },
        { "A other old id", "/p/a.vst3", 1, 3 },
        { "Same ids", "/p/c.vst3", 1, 1 }, // another file
        { "Case", "/p/A.vst3", 1, 1 },
        { "B again", "/p/b.vst3", 2, 2 },
    };

    juce::KnownPluginList juces, ours;

    for (const auto& add : adds)
    {
        juce::PluginDescription d;
        d.name = add.name;
        d.fileOrIdentifier = add.file;
        d.uniqueId = add.uniqueId;
        d.deprecatedUid = add.deprecatedUid;
        // Both lists take the same additions in step. The return value has to agree too: JUCE
        // gives true for a new entry and false for one that replaced another.
        EXPECT_EQ (addKnownType (ours, d), juces.addType (d)) << add.name;
    }

    expectSameEntries (ours, juces);
}

TEST (PluginCache, WriterThatKeepsTextsWritesWhatJuceWritesAfterEveryChange)
{
    qvtest::TemporaryDataFolder data;
    const auto cacheFile = getDataFile (DataFileNames::pluginCache);
    const auto grusse = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e");

    juce::KnownPluginList list;
    // One writer serves all steps, so a text kept from an earlier save can turn up in a later one.
    // A new writer for each step would hide a text that is out of date.
    PluginCacheWriter writer;

    // Each step changes the list as a scan does, and tells the writer which file changed in place.
    const struct
    {
        const char* name;
        // The lambdas share one list and one writer, and each step starts from what the step
        // before left, so their order is part of the test. Removing Shell 11, for instance, needs
        // the step that added the shell's entries.
        std::function<void()> change;
    } steps[] = {
        { "empty", [] {} },
        { "first entries",
          [&] {
              list.addType (makeDescription ("Alpha", "/p/Alpha.vst3", 1));
              list.addType (makeDescription (grusse + " & <\"Quotes\">", "/p/" + grusse + ".vst3", 2));
              list.addType (makeDescription ("A name long enough to wrap its attributes onto many lines of the file",
                                            "/a/folder/with/a/rather/long/name/Long.vst3", 3));
          } },
        { "a shell's three entries, one file",
          [&] {
              // The three entries share a file and differ in name and uid, so the file alone is
              // not enough to tell which text belongs to which entry.
              for (int uid : { 10, 11, 12 })
                  list.addType (makeDescription ("Shell " + juce::String (uid), "/p/Shell.so", uid));
          } },
        { "an entry found again with other details, where it stands",
          [&] {
              // File and uid match the first Alpha, so addType replaces that entry and doesn't add
              // one. Only the details differ, now Alpha 2 and 2.0, which is why the writer has to
              // be told about the file.
              auto changed = makeDescription ("Alpha 2", "/p/Alpha.vst3", 1);
              changed.version = "2.0";
              list.addType (changed);
              writer.forgetFile ("/p/Alpha.vst3");
          } },
        { "an entry removed, a blacklisted file",
          [&] {
              // The writer isn't told about this removal. Shell 11 comes back in the next step
              // with the same details, so a text kept from before would still be right.
              list.removeType (makeDescription ("Shell 11", "/p/Shell.so", 11));
              list.addToBlacklist ("/p/Crashy.vst3");
          } },
        { "the removed entry back, at the front", [&] { list.addType (makeDescription ("Shell 11", "/p/Shell.so", 11)); } },
        { "the list replaced whole",
          [&] {
              // Alpha returns here with its first name and version 1.2.3, while the last save had
              // Alpha 2 and 2.0 for the same file and uid. A text kept from that save would be
              // wrong, hence forgetAll after the list is replaced.
              juce::KnownPluginList other;
              other.addType (makeDescription ("Beta", "/p/Beta.vst3", 5));
              other.addType (makeDescription ("Alpha", "/p/Alpha.vst3", 1));
              recreateKnownPluginListFromXml (list, *other.createXml());
              writer.forgetAll();
          } },
        { "empty again", [&] { list.clear(); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        // Has to come before the reference is made: after the step that blacklists Crashy,
        // createXml would still write that entry if the save had not cleared it.
        ASSERT_TRUE (writer.save (list, cacheFile));

        const auto reference = data.getConfigHome().getChildFile ("reference.xml");
        ASSERT_TRUE (list.createXml()->writeTo (reference));
        EXPECT_EQ (bytesOf (cacheFile), bytesOf (reference));
        EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
    }
}
