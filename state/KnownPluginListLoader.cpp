/*
 * Works directly on the entry array inside juce::KnownPluginList, which two accessor functions
 * expose together with the list's own lock. Each function holds that lock while it touches the
 * array, and the sendChangeMessage calls come after its release. Entries count as the same plug-in
 * when both ids and the file match: the load finds them through a hash map, addKnownType and
 * putBackKnownTypes by a walk that compares the ids first.
 */
#include "state/KnownPluginListLoader.h"

#include <algorithm>

#include "state/SameText.h"

#include <unordered_map>
#include <vector>

namespace
{
    // KnownPluginList offers no way to set its entries at once. An explicit instantiation may
    // name private members, which gives us exactly the two we need and nothing else.
    using TypesMember = juce::Array<juce::PluginDescription> juce::KnownPluginList::*;
    using LockMember = juce::CriticalSection juce::KnownPluginList::*;

    // Declared here so that ordinary calls find the friends defined in the template below: their
    // parameter is a juce type, so argument lookup would not search PrivateMembers.
    juce::Array<juce::PluginDescription>& typesOf (juce::KnownPluginList&);
    juce::CriticalSection& typesLockOf (juce::KnownPluginList&);

    template <TypesMember types, LockMember lock>
    struct PrivateMembers
    {
        friend juce::Array<juce::PluginDescription>& typesOf (juce::KnownPluginList& list) { return list.*types; }
        friend juce::CriticalSection& typesLockOf (juce::KnownPluginList& list) { return list.*lock; }
    };

    // This line generates the two friend bodies. A JUCE that renames either member or changes its
    // type stops the build here.
    template struct PrivateMembers<&juce::KnownPluginList::types, &juce::KnownPluginList::typesArrayLock>;

    /** What KnownPluginList treats as the same plug-in: file, and both ids. */
    juce::String duplicateKey (const juce::PluginDescription& d)
    {
        return juce::String (d.deprecatedUid) + ":" + juce::String (d.uniqueId) + ":" + d.fileOrIdentifier;
    }
}

void recreateKnownPluginListFromXml (juce::KnownPluginList& list, const juce::XmlElement& xml)
{
    list.clear();
    list.clearBlacklistedFiles();

    // The list is already cleared, so another root tag leaves it empty.
    if (! xml.hasTagName ("KNOWNPLUGINS"))
        return;

    // In file order; a duplicate replaces the earlier entry where it stands. JUCE inserts each
    // new entry at the front, so its list is this one reversed.
    std::vector<juce::PluginDescription> loaded;
    std::unordered_map<juce::String, size_t> indexOf;

    for (auto* e : xml.getChildIterator())
    {
        juce::PluginDescription info;

        if (e->hasTagName ("BLACKLISTED"))
        {
            list.addToBlacklist (e->getStringAttribute ("id"));
        }
        else if (info.loadFromXml (*e))
        {
            // emplace keeps the index of an existing key. For A, B, A' the third finds index 0, so
            // loaded is A', B and the list becomes B, A'.
            const auto [where, isNew] = indexOf.emplace (duplicateKey (info), loaded.size());

            if (isNew)
                loaded.push_back (std::move (info));
            else
                loaded[where->second] = std::move (info);
        }
    }

    {
        const juce::ScopedLock lock (typesLockOf (list));
        auto& types = typesOf (list);
        types.ensureStorageAllocated ((int) loaded.size());

        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
            types.add (std::move (*it));
    }

    list.sendChangeMessage();
}

void readKnownTypes (const juce::KnownPluginList& list,
                     const std::function<void (const juce::Array<juce::PluginDescription>&)>& read)
{
    // Neither accessor changes the list; they only need a non-const path to the members.
    auto& mutableList = const_cast<juce::KnownPluginList&> (list);
    // Held for the whole callback, so a slow one holds up other threads that want this lock.
    const juce::ScopedLock lock (typesLockOf (mutableList));
    read (typesOf (mutableList));
}

juce::Array<juce::PluginDescription> takeKnownTypesOfFile (juce::KnownPluginList& list, const juce::String& file,
                                                           const PluginFileOf& fileOf)
{
    juce::Array<juce::PluginDescription> taken;

    {
        const juce::ScopedLock lock (typesLockOf (list));
        auto& types = typesOf (list);

        for (int i = 0; i < types.size();)
        {
            if (isSameText (getPluginFileOf (fileOf, types.getReference (i).fileOrIdentifier), file))
            {
                taken.add (std::move (types.getReference (i)));
                // The next entry slides into place i, so i stays; stepping on would skip the
                // second of two neighbours from the same file.
                types.remove (i);
            }
            else
            {
                ++i;
            }
        }
    }

    if (! taken.isEmpty())
        list.sendChangeMessage();

    return taken;
}

bool addKnownType (juce::KnownPluginList& list, const juce::PluginDescription& type)
{
    {
        const juce::ScopedLock lock (typesLockOf (list));
        auto& types = typesOf (list);

        for (auto& known : types)
        {
            if (known.uniqueId == type.uniqueId && known.deprecatedUid == type.deprecatedUid
                && isSameText (known.fileOrIdentifier, type.fileOrIdentifier))
            {
                // A replacement returns false and sends no change message from here.
                known = type;
                return false;
            }
        }

        types.insert (0, type);
    }

    list.sendChangeMessage();
    return true;
}

int putBackKnownTypes (juce::KnownPluginList& list, std::vector<std::pair<int, juce::PluginDescription>> entries)
{
    // Each index counts the entries put back before it. With A and C taken from A, B, C, D,
    // inserting A at 0 and then C at 2 restores the order; C first would give A, B, D, C.
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    int putBack = 0;

    {
        const juce::ScopedLock lock (typesLockOf (list));
        auto& types = typesOf (list);

        for (auto& [index, type] : entries)
        {
            const bool there = std::any_of (types.begin(), types.end(), [&type = type] (const juce::PluginDescription& known)
            {
                return known.uniqueId == type.uniqueId && known.deprecatedUid == type.deprecatedUid
                       && isSameText (known.fileOrIdentifier, type.fileOrIdentifier);
            });

            if (there)
                continue;

            // Clamped because the list may have shrunk since: an index past the end adds at the
            // end.
            types.insert (juce::jlimit (0, types.size(), index), type);
            ++putBack;
        }
    }

    if (putBack > 0)
        list.sendChangeMessage();

    return putBack;
}
