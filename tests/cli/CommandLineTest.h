#pragma once

// What every test of the command-line program shares, on each system: its log lines without
// their stamps, and a fixture with a data folder and plug-in folders of the test's own.

#include "../support/TestSupport.h"

#include "state/DataFolder.h"

#include <regex>

namespace clitest
{
    /** The messages of "[H:MM:SS] message" lines; a line without that stamp fails the test. */
    inline juce::StringArray messagesOf (const juce::StringArray& lines)
    {
        static const std::regex stamp (R"(^\[(1?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\] )");
        juce::StringArray messages;

        for (auto& line : lines)
        {
            const auto text = line.toStdString();
            std::smatch match;

            if (std::regex_search (text, match, stamp))
                messages.add (juce::String::fromUTF8 (text.substr ((size_t) match.length (0)).c_str()));
            else
                ADD_FAILURE() << "line without its time stamp: " << line;
        }

        return messages;
    }

    inline juce::String joined (const juce::StringArray& lines) { return lines.joinIntoString ("\n"); }

    /** A temporary data folder and a folder for copies of the fixture plug-ins. */
    class CommandLineTest : public ::testing::Test
    {
    protected:
        qvtest::TemporaryDataFolder data;
        qvtest::TemporaryFolder plugins;

        juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }

        juce::File folderWith (const juce::String& name, std::initializer_list<const char*> fixtures) const
        {
            const auto folder = plugins.getFile().getChildFile (name);
            folder.createDirectory();

            for (auto* fixture : fixtures)
                qvtest::copyFixture (fixture, folder);

            return folder;
        }

        /** The file the scan names for a copied fixture: the copy, which for a VST3 plug-in
            is its bundle.
        */
        static juce::String copied (const juce::File& folder, const char* fixture)
        {
            return folder.getChildFile (juce::File (fixture).getFileName()).getFullPathName();
        }
    };
}
