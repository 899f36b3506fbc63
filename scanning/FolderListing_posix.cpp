/*
 * Lists a folder through opendir() and readdir() and sorts its entries by whether their names are
 * well-formed UTF-8. Good names become juce::File entries; the others are kept as escaped text
 * only. The check and the escaping step through a name with the same decoder, so they agree on
 * which bytes are bad.
 */
#include "scanning/FolderListing.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace
{
    /** The length of the well-formed UTF-8 character at the start of the bytes, or 0 when none
        starts there (a stray continuation byte, a cut or overlong sequence, a surrogate, or a
        code point past U+10FFFF).
    */
    size_t lengthOfUtf8CharacterAt (const unsigned char* bytes, size_t available)
    {
        const auto lead = bytes[0];

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        juce::uint32 codePoint = 0, lowest = 0;

        // The lead byte's high bits give the length, and lowest is the smallest code point that
        // needs so many bytes. For 0xC3 0xA9 the lead leaves 3, and the loop makes (3 << 6) | 0x29
        // = 0xE9.
        if ((lead & 0xe0) == 0xc0)      { length = 2; codePoint = lead & 0x1fu; lowest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0fu; lowest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07u; lowest = 0x10000; }
        else                            return 0;

        // Must come before the loop, which would read past the end of a name cut off inside a
        // character.
        if (length > available)
            return 0;

        for (size_t i = 1; i < length; ++i)
        {
            if ((bytes[i] & 0xc0) != 0x80)
                return 0;

            codePoint = (codePoint << 6) | (bytes[i] & 0x3fu);
        }

        // 0xC0 0xAF decodes to 0x2F, below the 0x80 that two bytes must reach, so this overlong
        // "/" is refused.
        if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return 0;

        return length;
    }

    bool isUtf8 (const char* name)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (name);
        const auto available = std::strlen (name);

        for (size_t i = 0; i < available;)
        {
            const auto length = lengthOfUtf8CharacterAt (bytes + i, available - i);

            if (length == 0)
                return false;

            i += length;
        }

        return true;
    }

    /** The name with its well-formed characters as they are and every other byte as \xNN. */
    juce::String escapeBytesThatAreNotUtf8 (const char* name)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (name);
        const auto available = std::strlen (name);
        juce::String escaped;

        for (size_t i = 0; i < available;)
        {
            if (const auto length = lengthOfUtf8CharacterAt (bytes + i, available - i))
            {
                escaped += juce::String::fromUTF8 (name + i, (int) length);
                i += length;
            }
            else
            {
                // Only one byte is passed over, so a good character right behind a bad byte is
                // still recognised.
                escaped += "\\x" + juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2);
                ++i;
            }
        }

        return escaped;
    }

    // Closes the directory stream on every way out of listFolder().
    struct DirectoryCloser
    {
        void operator() (DIR* directory) const noexcept { ::closedir (directory); }
    };
}

FolderListing listFolder (const juce::File& folder)
{
    FolderListing listing;
    const auto folderPath = folder.getFullPathName();
    std::unique_ptr<DIR, DirectoryCloser> directory (::opendir (folderPath.toRawUTF8()));

    if (directory == nullptr)
        return listing;

    while (const auto* entry = ::readdir (directory.get()))
    {
        const char* name = entry->d_name;

        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;

        if (isUtf8 (name))
        {
            listing.entries.add (folder.getChildFile (juce::String::fromUTF8 (name)));
            continue;
        }

        // Asked through the raw bytes: no juce::File can name this entry.
        const auto rawPath = std::string (folderPath.toRawUTF8()) + "/" + name;
        struct stat info;
        // stat() follows links, so a link to a folder counts as a folder; an entry it cannot
        // reach, such as a broken link, does not.
        const bool isFolder = ::stat (rawPath.c_str(), &info) == 0 && S_ISDIR (info.st_mode);

        listing.namesNotUtf8.push_back ({ escapeBytesThatAreNotUtf8 (rawPath.c_str()), isFolder });
    }

    return listing;
}
