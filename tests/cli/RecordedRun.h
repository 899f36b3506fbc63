#pragma once

// A recorded run: the command-line scanner's answers to a sequence of commands (its log, its
// exit code, every file of the data folder after each), as text that is the same at every run
// of the same program over the same plug-in files. What differs by itself between two runs is
// replaced by a fixed placeholder: the temporary folders' paths, the clock (log stamps, start
// and finish times, durations, the time a description was made) and the "Still scanning"
// lines, whose number follows the machine's speed. Everything else stays as the program wrote
// it, so two records of one sequence differ exactly where the program's behaviour does.
//
// Free of GoogleTest: the test compares a record with the committed one, and qv_record_run
// makes one by hand over any folder.

#include "CliProcess.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qvtest
{
    /** Replaces what differs by itself between two runs with fixed placeholders. */
    class RunMasks final
    {
    public:
        /** Writes the placeholder (e.g. "<plugins>") wherever the folder's path appears, as given
            and as the system resolves it; longer paths are replaced first.
        */
        void addFolder (const juce::File& folder, const juce::String& placeholder);

        /** Every plug-in file and bundle under the folder, reached as a scan reaches them
            (through links, at most a few folders deep), as paths whose hash JUCE puts into a
            plug-in's identifier: the hash is replaced with "<hash:" and the masked path.
        */
        void addPluginFilesUnder (const juce::File& folder);

        /** A path (or any text) with the folders replaced. */
        juce::String maskPaths (const juce::String& text) const;

        /** The whole output of a command or a state file, masked. */
        juce::String mask (const juce::String& text) const;

    private:
        std::vector<std::pair<juce::String, juce::String>> folders;
        std::vector<std::pair<juce::String, juce::String>> pathHashes;
    };

    /** One command of the sequence, as the record shows it. */
    struct RecordedCommand
    {
        juce::String title;
        juce::StringArray arguments;
        int exitCode = -1;
        juce::String output, errorOutput;
    };

    /** The text of a whole sequence, command after command. */
    class RunRecord final
    {
    public:
        /** A record that starts with the heading; each command it runs gets commandTimeoutMs to
            end, after which it is killed and recorded as not ending in time.
        */
        RunRecord (RunMasks masks, juce::File dataFolder, juce::String heading, int commandTimeoutMs = 600000);

        /** Runs the command-line scanner to its end and adds what it did. Returns the run, for
            a caller that checks more.
        */
        CliRun run (const juce::String& title, const juce::StringArray& arguments, CliProcessOptions options = {});

        /** Adds a command that the caller ran itself (one it stopped or killed, say). */
        void add (const RecordedCommand& command);

        /** Adds a line that says what the sequence did between two commands. */
        void note (const juce::String& text);

        /** The data folder's files as the record shows them (each name, then what it holds),
            in the order of their names.
        */
        juce::String describeDataFolder() const;

        const RunMasks& getMasks() const noexcept { return masks; }
        juce::String getText() const { return text; }

    private:
        /** Each file of the data folder by its masked name, with its masked content; a
            folder's content is "/".
        */
        std::vector<std::pair<juce::String, juce::String>> readFiles() const;

        RunMasks masks;
        juce::File dataFolder;
        juce::String text;
        int commandTimeoutMs;
        std::vector<std::pair<juce::String, juce::String>> filesBefore;
    };

    /** The first differences between two records as a unified diff ("-" the expected lines,
        "+" the actual ones, three lines of context, with line numbers), at most maxLines long;
        empty when they are equal.
    */
    juce::String describeFirstDifferences (const juce::String& expected, const juce::String& actual, int maxLines = 80);
} // namespace qvtest
