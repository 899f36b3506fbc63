/*
 * Runs replaceFileContent and removeLeftoverReplacements on real files of a POSIX system, where
 * permission bits and symbolic links matter. Each test arranges files or links in its own
 * temporary folder, makes the call and then checks what is left: content, permissions or links,
 * and the complete folder listing. The listing is what gives away a stray temporary file, so the
 * expected names have to be exact. Mode bits are set and read directly through chmod and stat.
 */
#include "StateTestHelpers.h"

#include "state/FileReplacement.h"

#include <sys/stat.h>

using statetest::bytesOf;
using statetest::listFolder;
using statetest::writeBytes;

namespace
{
    // Follows symbolic links, as stat does, so for a link this reports the file it leads to. The
    // mask 07777 drops the file type bits: a regular file's 0100640 becomes 0640. A failed stat
    // gives 0, which equals none of the modes expected here.
    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<mode_t> (info.st_mode & 07777) : mode_t {};
    }

    bool setPermissions (const juce::File& file, mode_t mode)
    {
        return ::chmod (file.getFullPathName().toRawUTF8(), mode) == 0;
    }
}

TEST (FileReplacement, KeepsThePermissionsOfTheFileItReplaces)
{
    // 0444 is the telling mode: an ordinary user can't open such a file for writing, so simply
    // rewriting the old file in place would fail.
    for (const mode_t mode : { 0600u, 0640u, 0664u, 0755u, 0444u })
    {
        SCOPED_TRACE (mode);
        qvtest::TemporaryFolder folder;
        const auto file = folder.getFile().getChildFile ("state.txt");
        writeBytes (file, "old");
        ASSERT_TRUE (setPermissions (file, mode));

        ASSERT_TRUE (replaceFileContent (file, juce::String ("new")));
        EXPECT_EQ (bytesOf (file), "new");
        EXPECT_EQ (permissionsOf (file), mode);
        EXPECT_EQ (listFolder (folder.getFile()), juce::StringArray ("state.txt"));
    }
}

TEST (FileReplacement, WritesThroughSymbolicLinksToTheFileTheyLeadTo)
{
    const struct
    {
        const char* name;
        juce::StringArray links;   // from the state file's path to the next; the last leads to the target
        bool relative;
        bool targetExists;
    } cases[] = {
        { "absolute link", { "state.txt" }, false, true },
        { "relative link", { "state.txt" }, true, true },
        { "chain of links", { "state.txt", "middle.txt" }, false, true },
        { "link to a file not written yet", { "state.txt" }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryFolder root;
        const auto dataFolder = root.getFile().getChildFile ("data");
        const auto elsewhere = root.getFile().getChildFile ("elsewhere");
        ASSERT_TRUE (dataFolder.createDirectory());
        ASSERT_TRUE (elsewhere.createDirectory());

        const auto target = elsewhere.getChildFile ("real.txt");

        if (c.targetExists)
        {
            writeBytes (target, "old");
            ASSERT_TRUE (setPermissions (target, 0600));
        }

        // Links made from the target back to the state file's path.
        juce::String leadsTo = c.relative ? "../elsewhere/real.txt" : target.getFullPathName();

        // Goes from the last name to the first, since a link needs the path it leads to. For {
        // state.txt, middle.txt }, middle.txt is made first and leads to real.txt, then state.txt
        // is made and leads to middle.txt.
        for (int i = c.links.size(); --i >= 0;)
        {
            const auto link = dataFolder.getChildFile (c.links[i]);
            ASSERT_EQ (::symlink (leadsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
            leadsTo = link.getFullPathName();
        }

        const auto stateFile = dataFolder.getChildFile (c.links[0]);
        ASSERT_TRUE (replaceFileContent (stateFile, juce::String ("new")));

        EXPECT_EQ (bytesOf (target), "new");
        EXPECT_EQ (bytesOf (stateFile), "new");

        if (c.targetExists)
        {
            EXPECT_EQ (permissionsOf (target), (mode_t) 0600);
        }

        // A plain rename onto the state file's path would turn the link there into a regular file,
        // and reading through that path would still give the new content. This check tells the two
        // apart.
        for (const auto& name : c.links)
            EXPECT_TRUE (dataFolder.getChildFile (name).isSymbolicLink()) << name;

        auto linkNames = c.links;
        linkNames.sort (false);
        EXPECT_EQ (listFolder (dataFolder), linkNames);
        EXPECT_EQ (listFolder (elsewhere), juce::StringArray ("real.txt"));
    }
}

TEST (FileReplacement, LoopOfLinksFailsAndStaysAsItWas)
{
    qvtest::TemporaryFolder folder;
    const auto a = folder.getFile().getChildFile ("a.txt");
    const auto b = folder.getFile().getChildFile ("b.txt");
    // symlink doesn't check where it leads, so a can point to b before b exists.
    ASSERT_EQ (::symlink (b.getFullPathName().toRawUTF8(), a.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (a.getFullPathName().toRawUTF8(), b.getFullPathName().toRawUTF8()), 0);

    EXPECT_FALSE (replaceFileContent (a, juce::String ("new")));
    EXPECT_TRUE (a.isSymbolicLink());
    EXPECT_TRUE (b.isSymbolicLink());
    EXPECT_EQ (listFolder (folder.getFile()), juce::StringArray ("a.txt", "b.txt"));
}

TEST (FileReplacement, LeftoversOfKilledReplacementsGoAndNothingElse)
{
    qvtest::TemporaryFolder folder;
    const auto dir = folder.getFile();
    const auto target = dir.getChildFile ("scannedplugins.xml");
    writeBytes (target, "whole");

    // A leftover's name is a dot, the target's name without extension, _temp, hexadecimal digits
    // and the target's extension. One digit is enough, as in _temp0; no digits at all, or a letter
    // beyond f as in nothex, rules a name out.
    const char* leftovers[] = { ".scannedplugins_temp1a2b3c4d.xml", ".scannedplugins_temp0.xml" };
    const char* others[] = {
        "scannedplugins_temp12.xml",         // not hidden: not ours
        ".scannedplugins_tempnothex.xml",
        ".scannedplugins_temp12.xml.bak",
        ".scan-file-tracker_temp12.json",    // another state file's, left to its own check
        ".scannedplugins_temp.xml",
    };

    for (auto* name : leftovers)
        writeBytes (dir.getChildFile (name), "cut short");

    for (auto* name : others)
        writeBytes (dir.getChildFile (name), "keep");

    EXPECT_EQ (removeLeftoverReplacements (target), 2);
    EXPECT_EQ (listFolder (dir), juce::StringArray ({ ".scan-file-tracker_temp12.json", ".scannedplugins_temp.xml",
                                                     ".scannedplugins_temp12.xml.bak", ".scannedplugins_tempnothex.xml",
                                                     "scannedplugins.xml", "scannedplugins_temp12.xml" }));
    EXPECT_EQ (bytesOf (target), "whole");
}
