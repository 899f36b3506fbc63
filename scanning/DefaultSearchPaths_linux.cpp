#include "scanning/DefaultSearchPaths.h"

#include "scanning/FolderIdentity.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    /** The folders a colon-separated search variable names, as Linux hosts read VST_PATH and
        LXVST_PATH. A relative entry would mean whatever folder the program happened to be
        started from, so it names nothing; "~" is expanded as a shell would, because files
        such as environment.d set variables without a shell.
    */
    juce::StringArray foldersNamedBy (const char* variableName)
    {
        juce::StringArray folders;
        const char* value = std::getenv (variableName);

        if (value == nullptr)
            return folders;

        for (const auto& entry : juce::StringArray::fromTokens (juce::String::fromUTF8 (value), ":", {}))
            if (entry.startsWithChar ('/') || entry == "~" || entry.startsWith ("~/"))
                folders.add (juce::File (entry).getFullPathName());

        return folders;
    }

    /** Search folders in order, each once: a folder reached again, under the same name or
        through a link, would have every plug-in in it scanned twice.
    */
    class FolderList final
    {
    public:
        void add (const juce::String& path)
        {
            if (folders.contains (path))
                return;

            if (const auto identity = getFolderIdentity (juce::File (path)))
            {
                if (std::find (identities.begin(), identities.end(), *identity) != identities.end())
                    return;

                identities.push_back (*identity);
            }

            folders.add (path);
        }

        void addAll (const juce::StringArray& paths)
        {
            for (const auto& path : paths)
                add (path);
        }

        void addIfFolder (const juce::String& path)
        {
            if (juce::File (path).isDirectory())
                add (path);
        }

        juce::StringArray folders;

    private:
        std::vector<FolderIdentity> identities;
    };
} // namespace

juce::StringArray getDefaultSearchPaths()
{
    FolderList list;

    // A variable replaces the machine-wide folders of its own kind only, as in other Linux hosts.
    const auto vstPath = foldersNamedBy ("VST_PATH");
    list.addAll (vstPath.isEmpty() ? juce::StringArray{ "/usr/lib/vst", "/usr/local/lib/vst" } : vstPath);

    const auto lxvstPath = foldersNamedBy ("LXVST_PATH");
    list.addAll (lxvstPath.isEmpty() ? juce::StringArray{ "/usr/lib/lxvst", "/usr/local/lib/lxvst" } : lxvstPath);

    // Fedora and openSUSE keep 64-bit libraries here; on other systems the folder is missing,
    // or /usr/lib64 is a link to /usr/lib and the folder is one already listed.
    list.addIfFolder ("/usr/lib64/vst");
    list.addIfFolder ("/usr/lib64/lxvst");

    list.addAll ({ "/usr/lib/vst3", "/usr/local/lib/vst3" });
    list.addIfFolder ("/usr/lib64/vst3");

    return list.folders;
}
