// qv_record_run OUT FOLDER...: the recorded run by hand, over copies of any plug-in folders
// (the installed ones in /usr/lib/vst and /usr/lib/vst3, say), so that a record made before a
// change to the engine and one made after it can be compared with diff.
//
// The sequence: a first scan one file at a time, the same from scratch four at once, a
// rescan, a scan after the first plug-in file changed, a file taken off the exclude list and
// the scan after it, and the listings. The folders are copied (cp -a keeps their links and
// times) into a temporary folder and the data folder is a temporary one too: the plug-ins and
// the user's own state files are never touched.
#include "CliProcess.h"
#include "RecordedRun.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"

#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool copyFolder (const juce::File& from, const juce::File& to)
    {
        juce::ChildProcess copy;
        return copy.start (juce::StringArray{ "cp", "-a", "--", from.getFullPathName(), to.getFullPathName() }) &&
               copy.waitForProcessToFinish (600000) && copy.getExitCode() == 0;
    }

    /** The first plug-in under the folders, by path: a VST file, or else a VST3 bundle. */
    juce::File firstPluginUnder (const juce::File& folder)
    {
        juce::Array<juce::File> vst, vst3;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto& file = entry.getFile();

            if (file.isSymbolicLink())
                continue;

            if (file.hasFileExtension (".vst3") && file.isDirectory())
                vst3.add (file);
            else if (file.hasFileExtension (".so") && file.existsAsFile() &&
                     ! file.getFullPathName().contains (".vst3/"))
                vst.add (file);
        }

        std::sort (vst.begin(), vst.end());
        std::sort (vst3.begin(), vst3.end());
        return ! vst.isEmpty() ? vst.getFirst() : vst3.isEmpty() ? juce::File() : vst3.getFirst();
    }

    /** A later time (a day after its own, so the same at every run) and 4 KiB more of zeros;
        for a bundle, its folder's time and its libraries' size.
    */
    bool change (const juce::File& plugin)
    {
        struct stat before = {};
        const auto path = plugin.getFullPathName();

        if (::stat (path.toRawUTF8(), &before) != 0)
            return false;

        juce::Array<juce::File> libraries;

        if (plugin.isDirectory())
            libraries = plugin.findChildFiles (juce::File::findFiles, true, "*.so");
        else
            libraries.add (plugin);

        for (auto& library : libraries)
        {
            struct stat info = {};
            const auto libraryPath = library.getFullPathName();

            if (::stat (libraryPath.toRawUTF8(), &info) != 0 ||
                ::truncate (libraryPath.toRawUTF8(), info.st_size + 4096) != 0)
                return false;
        }

        const timespec later{ before.st_mtim.tv_sec + 86400, before.st_mtim.tv_nsec };
        const timespec times[2] = { later, later };
        return ::utimensat (AT_FDCWD, path.toRawUTF8(), times, 0) == 0;
    }

    juce::StringArray excludedFiles()
    {
        juce::StringArray lines;
        lines.addLines (getDataFile (DataFileNames::excludeList).loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "Usage: qv_record_run OUT FOLDER...\n";
        return 2;
    }

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    qvtest::TemporaryFolder root;
    qvtest::TemporaryDataFolder data;
    const auto plugins = root.getFile().getChildFile ("plug-ins");
    plugins.createDirectory();

    juce::StringArray folders;
    juce::String heading = "# The command-line scanner over copies of:\n";

    for (int i = 2; i < argc; ++i)
    {
        const auto given = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i]));

        // Numbered, so that two folders of one name stay apart.
        const auto copy = plugins.getChildFile (juce::String (i - 1) + "-" + given.getFileName());

        if (! given.isDirectory() || ! copyFolder (given, copy))
        {
            std::cerr << "qv_record_run: cannot copy the folder " << given.getFullPathName() << "\n";
            return 1;
        }

        folders.add (copy.getFullPathName());
        heading << "#   " << given.getFullPathName() << " as <plugins>/" << copy.getFileName() << "\n";
    }

    heading << "# with every time, duration and temporary path masked (tests/cli/RecordedRun.cpp).\n";

    qvtest::RunMasks masks;
    masks.addFolder (plugins, "<plugins>");
    masks.addFolder (data.getDataFolder(), "<data>");
    masks.addFolder (data.getConfigHome(), "<config>");
    masks.addFolder (root.getFile(), "<temporary>");
    masks.addPluginFilesUnder (plugins);

    qvtest::RunRecord record (masks, data.getDataFolder(), heading);
    const auto scan = [&] (juce::StringArray options)
    {
        options.addArray (folders);
        return options;
    };

    record.run ("1. A first scan, one file at a time", scan ({ "--jobs", "1" }));

    data.getDataFolder().deleteRecursively();
    record.note ("The data folder deleted.");
    record.run ("2. The same from scratch, four files at once", scan ({ "--jobs", "4" }));

    record.run ("5a. A rescan", scan ({ "--rescan", "--jobs", "2" }));

    if (const auto changed = firstPluginUnder (plugins); changed != juce::File() && change (changed))
    {
        record.note (changed.getFullPathName() + " got a later time and a larger size.");
        record.run ("5b. A scan after a file changed", scan ({ "--jobs", "3" }));
    }
    else
    {
        record.note ("No plug-in file to change.");
    }

    if (const auto excluded = excludedFiles(); ! excluded.isEmpty())
    {
        record.run ("5c. The first file of the exclude list taken off it", { "--forget", excluded[0] });
        record.run ("5d. The scan after it", scan ({ "--jobs", "1" }));
    }
    else
    {
        record.note ("Nothing on the exclude list to take off.");
    }

    record.run ("6a. The cache as a table", { "--list" });
    record.run ("6b. The cache for scripts", { "--list", "--json" });
    record.run ("6c. The exclude list", { "--excluded" });

    if (! out.replaceWithText (record.getText(), false, false, "\n"))
    {
        std::cerr << "qv_record_run: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "Recorded the run in " << out.getFullPathName() << "\n";
    return 0;
}
