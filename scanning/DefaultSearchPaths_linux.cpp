#include "scanning/DefaultSearchPaths.h"

#include "scanning/FolderIdentity.h"
#include "scanning/ScannerFormat.h"
#include "state/EnvironmentValue.h"
#include "state/EscapedBytes.h"
#include "state/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
    /** What a search variable names: folders that are text, and folders whose names are not
        UTF-8, escaped.
    */
    struct NamedFolders
    {
        juce::StringArray folders, foldersNotUtf8;

        bool namesAny() const { return ! folders.isEmpty() || ! foldersNotUtf8.isEmpty(); }
    };

    /** The folders a colon-separated search variable names, as Linux hosts read VST_PATH and
        LXVST_PATH. A relative entry would mean whatever folder the program happened to be
        started from, so it names nothing; "~" is expanded as a shell would, because files
        such as environment.d set variables without a shell.

        The value is split as bytes and each entry looked at before JUCE sees it: JUCE takes
        every byte for UTF-8, and hangs or writes out of bounds on an entry that is not.
    */
    NamedFolders foldersNamedBy (const char* variableName)
    {
        NamedFolders named;
        const char* value = std::getenv (variableName);

        if (value == nullptr)
            return named;

        const auto home = readEnvironmentValue ("HOME");
        std::string_view rest (value);

        for (;;)
        {
            const auto colon = rest.find (':');
            const auto entry = rest.substr (0, colon);
            const bool fromHome = entry == "~" || entry.substr (0, 2) == "~/";

            if (entry.substr (0, 1) == "/" || fromHome)
            {
                const bool entryIsText = isValidUtf8 (entry.data(), entry.size());

                if (entryIsText && ! (fromHome && home.isSet && ! home.isUtf8))
                {
                    named.folders.add (juce::File (juce::String::fromUTF8 (entry.data(), (int) entry.size())).getFullPathName());
                }
                else
                {
                    // Said as the path it stands for: "~" is HOME or, without HOME, the home
                    // folder JUCE finds in the password database, as for the entries above.
                    const auto afterHome = fromHome ? entry.substr (1) : entry;
                    const auto homeText = ! fromHome ? juce::String()
                                        : home.isSet  ? home.text
                                                      : juce::File ("~").getFullPathName();

                    const auto escaped = homeText + escapeBytesThatAreNotUtf8 (afterHome.data(), afterHome.size());

                    // Escaped, the path is text, which juce::File may tidy ("//", a "/" at the end).
                    named.foldersNotUtf8.addIfNotAlreadyThere (escaped.startsWithChar ('/') ? juce::File (escaped).getFullPathName()
                                                                                            : escaped);
                }
            }

            if (colon == std::string_view::npos)
                break;

            rest.remove_prefix (colon + 1);
        }

        return named;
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
    return getDefaultSearchPaths (juce::StringArray());
}

juce::StringArray getDefaultSearchPaths (const juce::StringArray& formatNames)
{
    FolderList list;

    for (const auto& format : createScannerFormats())
    {
        if (! isFormatChosen (*format, formatNames))
            continue;

        const auto defaults = format->getLinuxSearchFolders();

        for (const auto& variable : defaults.variables)
        {
            const auto named = foldersNamedBy (variable.name);
            list.addAll (named.namesAny() ? named.folders : variable.fallback);
        }

        list.addAll (defaults.folders);

        for (const auto& folder : defaults.foldersWhereThere)
            list.addIfFolder (folder);
    }

    return list.folders;
}

juce::StringArray getDefaultSearchPathsNotUtf8()
{
    return getDefaultSearchPathsNotUtf8 (juce::StringArray());
}

juce::StringArray getDefaultSearchPathsNotUtf8 (const juce::StringArray& formatNames)
{
    juce::StringArray leftOut;

    for (const auto& format : createScannerFormats())
    {
        if (! isFormatChosen (*format, formatNames))
            continue;

        for (const auto& variable : format->getLinuxSearchFolders().variables)
            for (const auto& folder : foldersNamedBy (variable.name).foldersNotUtf8)
                leftOut.addIfNotAlreadyThere (folder);
    }

    return leftOut;
}
