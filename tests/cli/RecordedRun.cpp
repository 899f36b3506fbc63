/*
 * Turns runs of the command-line scanner into a text that can be compared between runs, and shows
 * where two such texts differ. RunRecord::run starts the scanner and hands the result to add,
 * which appends the command, its exit, its output and the files of the data folder. RunMasks puts
 * placeholders for paths, path hashes and clock values; it is passed to the record by value, so it
 * has to be filled first. The record remembers the files seen after the previous command, so the
 * order of commands decides which contents are written out again. describeFirstDifferences works
 * on two finished texts alone.
 */
#include "RecordedRun.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <regex>

namespace qvtest
{
    namespace
    {
        // The regex sees UTF-8 bytes, not characters. That is enough here because the patterns
        // spell out ASCII only.
        juce::String replaceAll (const juce::String& text, const std::regex& pattern, const char* replacement)
        {
            return juce::String::fromUTF8 (std::regex_replace (text.toStdString(), pattern, replacement).c_str());
        }

        // The folder's path with its symbolic links followed, or an empty string if realpath
        // fails, as it does for a folder that does not exist.
        juce::String resolved (const juce::File& folder)
        {
            // Given a null buffer, realpath allocates the result itself, so it must be released
            // with free, and only after the string has been copied.
            char* real = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);

            if (real == nullptr)
                return {};

            const auto path = juce::String::fromUTF8 (real);
            std::free (real);
            return path;
        }

        /** The log's "[H:MM:SS] " stamp, as the window shows it. */
        const std::regex& logStamp()
        {
            // Hours carry no leading zero: [9:05:07] matches, [09:05:07] and [24:00:00] do not.
            // The pattern is tied to the line's start, so a time further on stays.
            static const std::regex stamp (R"(^\[(1?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\] )");
            return stamp;
        }

        /** A line the scan prints while one file takes long: how many there are follows the
            machine's speed, not the program's behaviour.
        */
        bool isStillScanningLine (const juce::String& maskedLine)
        {
            // Compares with the placeholder, so the stamp must have been masked before this is
            // asked.
            return maskedLine.startsWith ("[H:MM:SS] Still scanning (");
        }

        // The key and its spacing are kept and the value goes with its quotes, so a start time in
        // milliseconds and one as an ISO date both end up as "startedAt": <clock>. A name such as
        // damaged-20250102-030405 keeps its first part, so the record still shows that such a file
        // exists.
        juce::String maskClock (const juce::String& line)
        {
            // Times the scanner takes from the clock, as milliseconds or as ISO dates, wherever
            // a state file or a listing holds them; a duration is the clock's too.
            static const std::regex timeField (R"re(("(startedAt|finishedAt)"\s*:\s*)(-?[0-9]+|"[^"]*"))re");
            static const std::regex durationField (R"re(("durationMs"\s*:\s*)[0-9]+)re");
            static const std::regex madeAt (R"re(infoUpdateTime="[0-9a-fA-F]+")re");
            static const std::regex isoDate (R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?Z)");
            static const std::regex movedAside (R"(damaged-[0-9]{8}-[0-9]{6})");

            auto masked = replaceAll (line, timeField, "$1<clock>");
            masked = replaceAll (masked, durationField, "$1<duration>");
            masked = replaceAll (masked, madeAt, "infoUpdateTime=\"<clock>\"");
            masked = replaceAll (masked, isoDate, "<clock>");
            return replaceAll (masked, movedAside, "damaged-<clock>");
        }

        // Quotes an argument as a shell would need it. A single quote closes the string, is
        // escaped and opens it again: it's becomes 'it'\''s'. An empty argument becomes '' so that
        // it stays visible.
        juce::String quoted (const juce::String& argument)
        {
            if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\"'\\$`*?;&|<>()"))
                return argument;

            return "'" + argument.replace ("'", "'\\''") + "'";
        }

        /** The command and the file of the record that a line belongs to, for a hunk's heading. */
        juce::String whereIn (const juce::StringArray& record, int line)
        {
            juce::String command, file;

            // Goes backwards to the nearest command heading; the first "--- " line met on the way
            // is the section the line lies in, and those above it are ignored. The index is
            // clamped because a line added at the very end is reported one past the last line.
            for (int i = std::min (line, record.size() - 1); i >= 0 && command.isEmpty(); --i)
            {
                if (record[i].startsWith ("=== "))
                    command = record[i].substring (4);
                else if (file.isEmpty() && record[i].startsWith ("--- "))
                    file = record[i].substring (4);
            }

            if (command.isEmpty())
                return {};

            return ", in " + command + (file.isNotEmpty() ? ", " + file : juce::String());
        }

        juce::String describeExit (int exitCode)
        {
            // A negative code stands for a signal: -11 gives "killed by signal 11".
            if (exitCode < 0)
                return "killed by signal " + juce::String (-exitCode);

            return "exit " + juce::String (exitCode);
        }

        // Collects folders and bundles as well as files. The starting folder has depth 0 and
        // folders at depth 4 are the last to be read, which ends the walk even when a link leads
        // in a circle.
        void walkPluginFiles (const juce::File& folder, int depth, std::vector<juce::String>& paths)
        {
            for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                            juce::File::FollowSymlinks::yes))
            {
                paths.push_back (entry.getFullPathName());

                // A bundle's insides are never a plug-in of their own; a link may lead back up.
                if (entry.isDirectory() && ! entry.hasFileExtension (".vst3") && depth < 4)
                    walkPluginFiles (entry, depth + 1, paths);
            }
        }
    } // namespace

    //==============================================================================
    void RunMasks::addFolder (const juce::File& folder, const juce::String& placeholder)
    {
        folders.emplace_back (folder.getFullPathName(), placeholder);

        // Output may hold either spelling of the path, so the resolved one gets the same
        // placeholder when it differs.
        if (const auto real = resolved (folder); real.isNotEmpty() && real != folder.getFullPathName())
            folders.emplace_back (real, placeholder);

        // Longest first, so a nested folder is replaced before the one around it. Otherwise
        // /tmp/x/plug-ins would become <temporary>/plug-ins once /tmp/x was masked.
        std::stable_sort (folders.begin(), folders.end(),
                          [] (const auto& a, const auto& b) { return a.first.length() > b.first.length(); });
    }

    void RunMasks::addPluginFilesUnder (const juce::File& folder)
    {
        // The folder is read at this moment, so files copied in later get no hash mask. The dashes
        // on both sides keep a short hash from matching inside a longer one.
        std::vector<juce::String> paths;
        walkPluginFiles (folder, 0, paths);

        // JUCE's identifier: format, name, then the hash of the file's path and the unique ID.
        for (auto& path : paths)
            pathHashes.emplace_back ("-" + juce::String::toHexString (path.hashCode()) + "-", path);
    }

    juce::String RunMasks::maskPaths (const juce::String& text) const
    {
        auto masked = text;

        for (auto& [path, placeholder] : folders)
            masked = masked.replace (path, placeholder);

        return masked;
    }

    juce::String RunMasks::mask (const juce::String& text) const
    {
        juce::StringArray lines;
        lines.addLines (text);

        // addLines keeps no trace of a last line feed; a file that ends without one says so.
        const auto endsWithLineFeed = text.endsWithChar ('\n');

        // "one\ntwo\n" is split into "one", "two" and an empty string. The empty one goes here,
        // and the line feed is put back after joining.
        if (endsWithLineFeed)
            lines.remove (lines.size() - 1);

        juce::StringArray masked;

        for (auto& line : lines)
        {
            // The stamp goes first because the next test looks for its placeholder. A progress
            // line is then dropped whole, since even the number of such lines varies.
            auto m = replaceAll (line, logStamp(), "[H:MM:SS] ");

            if (isStillScanningLine (m))
                continue;

            m = maskPaths (m);

            // The hash depends on the temporary path and changes with it. Naming the masked path
            // instead keeps the identifier stable and still tells which file it means.
            for (auto& [hash, path] : pathHashes)
                m = m.replace (hash, "-<hash:" + maskPaths (path) + ">-");

            masked.add (maskClock (m));
        }

        auto result = masked.joinIntoString ("\n");

        if (endsWithLineFeed || text.isEmpty())
            return result + (text.isEmpty() ? "" : "\n");

        // The remark makes a missing last line feed show up in a comparison, and it lets the next
        // heading start on a line of its own.
        return result + "\n(no line feed at the end)\n";
    }

    //==============================================================================
    RunRecord::RunRecord (RunMasks m, juce::File folder, juce::String heading, int timeoutMs)
        : masks (std::move (m)), dataFolder (std::move (folder)), text (std::move (heading)),
          commandTimeoutMs (timeoutMs)
    {
    }

    CliRun RunRecord::run (const juce::String& title, const juce::StringArray& arguments, CliProcessOptions options)
    {
        auto result = runCli (arguments, commandTimeoutMs, std::move (options));
        // INT_MIN marks a command that ran out of time; add tests for it before it reads negative
        // codes as signals. The caller gets the unmasked result back.
        add ({ title, arguments, result.finished ? result.exitCode : INT_MIN, result.output, result.errorOutput });
        return result;
    }

    void RunRecord::add (const RecordedCommand& command)
    {
        juce::StringArray words{ "qv-host-plugin-scanner-cli" };

        // Quoted before masking: the angle brackets of a placeholder would otherwise put quotes
        // around every masked folder.
        for (auto& argument : command.arguments)
            words.add (masks.maskPaths (quoted (argument)));

        text << "\n=== " << command.title << "\n"
             << "$ " << words.joinIntoString (" ") << "\n"
             << (command.exitCode == INT_MIN ? juce::String ("did not end in time") : describeExit (command.exitCode))
             << "\n"
             << "--- standard output\n"
             << masks.mask (command.output);

        if (command.errorOutput.isNotEmpty())
            text << "--- standard error\n" << masks.mask (command.errorOutput);

        const auto files = readFiles();

        // readFiles gives an empty list in this case, so files that appear after a later command
        // are written out whole again.
        if (! dataFolder.isDirectory())
            text << "--- no data folder\n";

        // A file as it was after the command before is named only, so that each step shows
        // what it changed; a difference from the record still shows at the first step it
        // reaches.
        for (auto& file : files)
        {
            const auto& [name, content] = file;

            // "/" stands for a folder. No file can be mistaken for it, because masked content is
            // either empty or ends in a line feed. The comparison below takes name and content
            // after masking, so a file rewritten with nothing but new times counts as unchanged.
            if (content == "/")
                text << "--- " << name << "/ (a folder)\n";
            else if (std::find (filesBefore.begin(), filesBefore.end(), file) != filesBefore.end())
                text << "--- " << name << " (unchanged)\n";
            else
                text << "--- " << name << (content.isEmpty() ? " (empty)\n" : "\n") << content;
        }

        filesBefore = files;
    }

    void RunRecord::note (const juce::String& line)
    {
        // Paths are masked here but clock values are not, so a note should not hold a time.
        text << "\n# " << masks.maskPaths (line) << "\n";
    }

    std::vector<std::pair<juce::String, juce::String>> RunRecord::readFiles() const
    {
        std::vector<std::pair<juce::String, juce::String>> files;

        if (! dataFolder.isDirectory())
            return files;

        auto entries =
            dataFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
        // The directory gives its entries in no fixed order; without sorting, two equal runs could
        // be recorded differently.
        std::sort (entries.begin(), entries.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

        for (auto& entry : entries)
        {
            // The added line feed keeps mask from appending its remark about a missing one;
            // trimEnd takes it off again. Masking the name also covers a date within it.
            const auto name = masks.mask (entry.getFullPathName() + "\n").trimEnd();

            if (entry.isDirectory())
            {
                // Folders are named but not entered.
                files.emplace_back (name, "/");
                continue;
            }

            juce::MemoryBlock bytes;
            entry.loadFileAsData (bytes);
            files.emplace_back (name, masks.mask (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                                          (int)bytes.getSize())));
        }

        return files;
    }

    juce::String RunRecord::describeDataFolder() const
    {
        juce::String description;

        // Gives the full contents at each call and leaves filesBefore alone, so calling it between
        // commands does not alter what add writes.
        for (auto& [name, content] : readFiles())
            description << "--- " << name << "\n" << content;

        return description;
    }

    //==============================================================================
    juce::String describeFirstDifferences (const juce::String& expected, const juce::String& actual, int maxLines)
    {
        juce::StringArray a, b;
        a.addLines (expected);
        b.addLines (actual);

        if (a == b)
            return {};

        // What both share at the start and at the end needs no comparing line by line.
        int start = 0;

        while (start < a.size() && start < b.size() && a[start] == b[start])
            ++start;

        int endA = a.size(), endB = b.size();

        // Stopping at start keeps the shared end from overlapping the shared beginning. For "x"
        // against "x", "x" the beginning takes the one pair, and one added line remains.
        while (endA > start && endB > start && a[endA - 1] == b[endB - 1])
        {
            --endA;
            --endB;
        }

        // Each line of both texts: kept (in both), removed (only expected) or added (only actual),
        // with its index in the expected and the actual text.
        enum class Op
        {
            kept,
            removed,
            added
        };
        struct Edit
        {
            Op op;
            // Both count from zero. On a removed or added line, the index for the other text is
            // just the place reached there and may be one past its end, so it must not be used to
            // fetch a line.
            int lineA, lineB;
        };
        std::vector<Edit> script;

        for (int i = 0; i < start; ++i)
            script.push_back ({ Op::kept, i, i });

        // As size_t, so the product below is not computed in int. The limit equals 4096 by 4096
        // lines, a table of about 64 MiB with four-byte ints.
        const auto n = (size_t)(endA - start), m = (size_t)(endB - start);

        // The middle by the longest common subsequence; one too large for that is shown as
        // removed and added whole, which still shows where it starts.
        if (n * m <= 16u * 1024 * 1024)
        {
            // common[i][j] is the length of the longest common subsequence of what follows from i
            // and j. The extra row and column of zeros stand for an exhausted text, and filling
            // from the end lets the walk below go forward.
            std::vector<std::vector<int>> common (n + 1, std::vector<int> (m + 1, 0));

            for (size_t i = n; i-- > 0;)
                for (size_t j = m; j-- > 0;)
                    common[i][j] = a[start + (int)i] == b[start + (int)j]
                                       ? common[i + 1][j + 1] + 1
                                       : std::max (common[i + 1][j], common[i][j + 1]);

            size_t i = 0, j = 0;

            // For expected p, q and actual q, r: removing p keeps one common line and adding q
            // first keeps none, so the result is -p, q, +r. On a tie removal wins, which puts the
            // old lines before the new ones.
            while (i < n || j < m)
            {
                const auto ia = start + (int)i, ib = start + (int)j;

                if (i < n && j < m && a[ia] == b[ib])
                {
                    script.push_back ({ Op::kept, ia, ib });
                    ++i;
                    ++j;
                }
                else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1]))
                {
                    script.push_back ({ Op::removed, ia, ib });
                    ++i;
                }
                else
                {
                    script.push_back ({ Op::added, ia, ib });
                    ++j;
                }
            }
        }
        else
        {
            for (int i = start; i < endA; ++i)
                script.push_back ({ Op::removed, i, start });

            for (int j = start; j < endB; ++j)
                script.push_back ({ Op::added, endA, j });
        }

        // The shared end has the same length in both texts, so checking i alone is enough.
        for (int i = endA, j = endB; i < a.size(); ++i, ++j)
            script.push_back ({ Op::kept, i, j });

        // Hunks as diff -u makes them: each change with three kept lines around it, changes
        // closer than that in one hunk.
        constexpr size_t context = 3;
        juce::StringArray out;
        size_t k = 0;

        while (out.size() < maxLines)
        {
            while (k < script.size() && script[k].op == Op::kept)
                ++k;

            if (k == script.size())
                break;

            const auto first = k >= context ? k - context : 0;
            auto last = k;

            // Up to six kept lines between two changes join them in one hunk; the seventh ends the
            // search. Two hunks therefore never print the same context line.
            for (size_t s = k, keptRun = 0; s < script.size() && keptRun <= 2 * context; ++s)
            {
                if (script[s].op == Op::kept)
                {
                    ++keptRun;
                }
                else
                {
                    keptRun = 0;
                    last = s;
                }
            }

            const auto end = std::min (script.size(), last + 1 + context);
            // The line numbers count from one and belong to the first context line, but the
            // command is looked up from the change itself, since the context may still lie in the
            // section before.
            out.add ("@@ expected line " + juce::String (script[first].lineA + 1) + ", actual line " +
                     juce::String (script[first].lineB + 1) + whereIn (a, script[k].lineA) + " @@");

            for (auto s = first; s < end && out.size() < maxLines; ++s)
            {
                const auto& edit = script[s];
                out.add (edit.op == Op::kept      ? " " + a[edit.lineA]
                         : edit.op == Op::removed ? "-" + a[edit.lineA]
                                                  : "+" + b[edit.lineB]);
            }

            k = end;
        }

        // Also added when the last difference just fills the limit, hence "may". The result can be
        // one line longer than maxLines.
        if (out.size() >= maxLines)
            out.add ("... (more differences may follow)");

        return out.joinIntoString ("\n");
    }
} // namespace qvtest
