// The window's settings file: what is written comes back, and whatever in it cannot be
// trusted gives that value's default rather than a window nobody can use.

#include "StateTestHelpers.h"

#include "state/DataFolder.h"
#include "state/WindowSettings.h"

using statetest::bytesOf;
using statetest::writeBytes;

namespace
{
    /** The values as one text, for comparisons that name what differs. */
    juce::String describe (const WindowSettings& settings)
    {
        // An absent value reads "none" and an empty list reads "[]", so a comparison of two texts
        // tells std::nullopt from a list without entries.
        juce::String text = "state '" + settings.windowState + "', height " +
               (settings.folderListHeight.has_value() ? juce::String (*settings.folderListHeight) : "none") +
               ", folders " +
               (settings.searchFolders.has_value() ? "[" + settings.searchFolders->joinIntoString ("|") + "]"
                                                   : juce::String ("none"));

        text << ", formats "
             << (settings.scanFormats.has_value() ? "[" + settings.scanFormats->joinIntoString ("|") + "]"
                                                  : juce::String ("none"));

        text << ", view " << settings.shownView.value_or ("none") << ", sorted by "
             << settings.sortColumn.value_or ("none") << (settings.sortForwards ? " up" : " down") << ", widths";

        // The widths are kept in a std::map, so they come out in the order of their names and the
        // text does not depend on the order in which they were added.
        for (const auto& [name, width] : settings.columnWidths)
            text << " " << name << "=" << width;

        return text;
    }
} // namespace

TEST (WindowSettings, WhatIsSavedIsLoadedBackIntoAFolderThatDidNotExist)
{
    qvtest::TemporaryDataFolder data;
    // Asked for after the temporary data folder is set up, because the path has to lie inside it
    // for the listing at the end to find the file.
    const auto file = getDataFile (WindowSettings::fileName);
    // save has to create the folder itself, so the test is worth something only while the folder
    // is absent.
    ASSERT_FALSE (data.getDataFolder().exists());

    // Quotes, backslashes, a line feed and letters beyond ASCII in folder names, and an empty list
    // (the user removed every folder), which is not the same as no list.
    std::vector<WindowSettings> cases{
        { "fs 120 80 1000 700 frame 28 2 2 2", 260,
          juce::StringArray ({ "/usr/lib/vst", "/opt/\"odd\"\\name\nx", juce::CharPointer_UTF8 ("/home/zoë/🎹") }) },
        { "10 20 900 600", std::nullopt, juce::StringArray() },
        { {}, 48, std::nullopt },
        { {}, std::nullopt, std::nullopt },
    };

    // A copy, not a reference: the push_back below may move the vector's elements, and cases[1]
    // has to stay as it is.
    auto table = cases[1];
    table.shownView = "Plug-ins";
    table.sortColumn = "Status";
    table.sortForwards = false;
    // The second name needs its quotes escaped as a JSON member name, and 1 is the width just
    // above the 0 that loading drops.
    table.columnWidths = { { "Name", 300 }, { juce::CharPointer_UTF8 ("Fïle \"x\""), 1 } };
    cases.push_back (table);

    // Starts from the case with nothing set, so the formats are saved without help from another
    // value.
    auto formats = cases[3];
    formats.scanFormats = juce::StringArray ({ "VST3", "LV2" });
    cases.push_back (formats);

    // All six cases go to the same file in turn, so each save must replace the one before. The
    // widths of the fifth case would show up in the sixth if old content were kept.
    for (auto& settings : cases)
    {
        ASSERT_TRUE (settings.save (file)) << describe (settings);
        EXPECT_EQ (describe (WindowSettings::load (file)), describe (settings));
        // JUCE's parser reads the file too, so a mistake that save and load had in common would
        // not pass unnoticed.
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString()).isObject()) << file.loadFileAsString();
    }

    EXPECT_EQ (statetest::listFolder (data.getDataFolder()), juce::StringArray (WindowSettings::fileName))
        << "no temporary file is left beside it";
}

TEST (WindowSettings, ADamagedFileOrValueGivesTheDefaults)
{
    qvtest::TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile (WindowSettings::fileName);
    const WindowSettings defaults;

    struct Case
    {
        std::string content;
        WindowSettings expected;
    };

    // These brackets are never closed. They follow a sound height of 200 in the document, and
    // defaults are still expected, since text that does not parse as a whole gives up its earlier
    // values too.
    std::string deep;

    for (int i = 0; i < 100000; ++i)
        deep += "[";

    // clang-format off
    const std::vector<Case> cases{
        { "",                                                        defaults },
        { "   \n",                                                   defaults },
        { "not json at all",                                         defaults },
        { "{\"folderListHeight\": 200, \"searchFolders\": [\"/a\"",  defaults }, // cut short
        { "[\"/a\", \"/b\"]",                                        defaults },
        { "\"10 20 900 600\"",                                       defaults },
        { "{\"folderListHeight\": 200, \"windowState\": " + deep,    defaults },
        { std::string ("\xff\xfe{\0\"\0", 6),                        defaults },
        { "{\"windowState\": 12, \"folderListHeight\": \"200\", \"searchFolders\": \"/a\"}", defaults },
        { "{\"folderListHeight\": 0}",                               defaults },
        { "{\"folderListHeight\": -40}",                             defaults },
        { "{\"folderListHeight\": 180.5}",                           defaults },
        { "{\"folderListHeight\": 1e12}",                            defaults },
        { "{\"folderListHeight\": 99999999999}",                     defaults },
        { "{\"searchFolders\": [\"/a\", 3, \"/b\"]}",                defaults },
        { "{\"searchFolders\": [\"/a\", null]}",                     defaults },
        // What is sound is kept beside what is not.
        { "{\"folderListHeight\": 200, \"searchFolders\": [\"/a\", {}]}",      { {}, 200, std::nullopt } },
        { "{\"windowState\": \"5 5 800 500\", \"folderListHeight\": true}",   { "5 5 800 500", std::nullopt, std::nullopt } },
        { "{\"searchFolders\": [\"/a\"], \"somethingNewer\": [1, 2]}",        { {}, std::nullopt, juce::StringArray ("/a") } },
        // A choice of formats that chooses none, or not by name, is the default choice.
        { "{\"scanFormats\": []}",                                    defaults },
        { "{\"scanFormats\": \"LV2\"}",                               defaults },
        { "{\"scanFormats\": [\"LV2\", 2]}",                          defaults },
        { "{\"scanFormats\": [\"LV2\", \"\"]}",                       defaults },
        { "{\"scanFormats\": {\"LV2\": true}}",                       defaults },
    };
    // clang-format on

    for (auto& c : cases)
    {
        // Where the JSON parses, each setting is judged by itself: a height of 200 beside the list
        // ["/a", {}] is kept, while one item that is not a string drops the whole list.
        writeBytes (file, c.content);
        EXPECT_EQ (describe (WindowSettings::load (file)), describe (c.expected)) << c.content.substr (0, 80);
    }

    // The table's values one by one: a width that is no width leaves that column's default.
    writeBytes (file, "{\"shownView\": 3, \"sortColumn\": \"\", \"sortForwards\": \"no\", "
                      "\"columnWidths\": {\"Name\": \"wide\", \"Status\": 0, \"Vendor\": 1e9, \"File\": 300}}");
    // "wide", 0 and 1e9 are all dropped, although the last two would fit an int, and File keeps
    // its 300.
    const auto table = WindowSettings::load (file);
    EXPECT_FALSE (table.shownView.has_value());
    // An empty column name counts as no choice, just as a value of the wrong type does.
    EXPECT_FALSE (table.sortColumn.has_value());
    // "no" is text, not a boolean, so the default of true stands.
    EXPECT_TRUE (table.sortForwards);
    EXPECT_EQ (table.columnWidths, (std::map<juce::String, int> { { "File", 300 } }));

    // A list where an object of names and widths belongs gives no widths at all.
    writeBytes (file, "{\"columnWidths\": [300, 200]}");
    EXPECT_TRUE (WindowSettings::load (file).columnWidths.empty());

    // A folder where the file should be is read as nothing, and left alone.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (describe (WindowSettings::load (file)), describe (defaults));
    // The inner parentheses keep the commas in the braces from splitting the macro's argument. The
    // folder is empty and so easily deleted, which is why the next check makes sure that the
    // failed save left it there.
    EXPECT_FALSE ((WindowSettings{ {}, 200, std::nullopt }).save (file));
    EXPECT_TRUE (file.isDirectory());
}

TEST (WindowSettings, WithoutADataFolderNothingIsReadOrWritten)
{
    qvtest::TemporaryFolder root;
    const qvtest::ScopedEnvironmentVariable home ("HOME", std::nullopt);
    // XDG base directories must be absolute, so a relative one does not count, and without HOME
    // there is nothing to fall back on. Both variables have to be in place before the path is
    // asked for.
    const qvtest::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", juce::String ("relative/config"));
    const auto file = getDataFile (WindowSettings::fileName);
    // Ends the test if a path was found after all, because the save below would then write to it.
    ASSERT_EQ (file, juce::File());

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // From an empty working directory, anything written under a relative path such as
    // relative/config would land in root, where the recursive listing below finds it.
    ASSERT_TRUE (root.getFile().setAsCurrentWorkingDirectory());

    EXPECT_FALSE ((WindowSettings{ "1 2 900 600", 200, juce::StringArray ("/a") }).save (file));
    EXPECT_EQ (describe (WindowSettings::load (file)), describe (WindowSettings()));
    EXPECT_TRUE (root.getFile().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

    // The working directory belongs to the whole process, so it is put back for the tests that run
    // later.
    previous.setAsCurrentWorkingDirectory();
}
