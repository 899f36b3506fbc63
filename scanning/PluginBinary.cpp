/*
 * Judges from a library's bytes, without loading it, whether it fits a target and exports one of
 * the wanted entry points. inspectPluginBinary() chooses a format by the first bytes; the ELF and
 * PE paths then compare container and machine, and read export tables only when entry points were
 * given. Their headers are read through BinaryReader, which yields zeros on a short read and sets
 * a flag that stays set, so callers check the flag after a group of reads and before relying on
 * the values. A table that cannot be read ends as unknown, not as a missing entry point.
 */
#include "scanning/PluginBinary.h"

#include <cstring>
#include <limits>
#include <optional>

namespace
{
    using Kind = PluginBinaryVerdict::Kind;

    // Tables larger than these belong to no plug-in; a header that claims them is damaged.
    constexpr juce::int64 maxTableBytes = 64 * 1024 * 1024;
    // Also bounds the loop in peExportsAnyOf(), where each name costs a walk through the section
    // headers.
    constexpr juce::uint32 maxExportedNames = 1000000;
    constexpr int maxNameLength = 1024;

    /** Reads numbers of either byte order at any offset of the stream, and remembers whether a
        read ever fell short.
    */
    class BinaryReader
    {
    public:
        BinaryReader (juce::InputStream& s, bool littleEndian)
            : stream (s), length (s.getTotalLength()), isLittleEndian (littleEndian) {}

        bool has (juce::int64 offset, juce::int64 numBytes) const
        {
            // A negative length means the stream cannot tell its size; then only the read itself
            // shows whether the bytes are there.
            return offset >= 0 && numBytes >= 0 && (length < 0 || offset + numBytes <= length);
        }

        bool read (juce::int64 offset, void* destination, int numBytes)
        {
            if (! has (offset, numBytes) || ! stream.setPosition (offset) || stream.read (destination, numBytes) != numBytes)
            {
                // Nothing clears the flag, so one check after several reads covers them all. The
                // zeros keep a partly filled buffer from being taken for data.
                failed = true;
                std::memset (destination, 0, (size_t) numBytes);
                return false;
            }

            return true;
        }

        // Builds the value from the most significant byte down. The bytes 34 12 give (0x12 << 8) |
        // 0x34 = 0x1234 as little-endian and 0x3412 as big-endian. A short read gives 0, which
        // only the failed flag tells apart from a stored zero. numBytes must not exceed 8, the
        // size of the buffer.
        juce::uint64 number (juce::int64 offset, int numBytes)
        {
            juce::uint8 bytes[8] {};

            if (! read (offset, bytes, numBytes))
                return 0;

            juce::uint64 value = 0;

            for (int i = 0; i < numBytes; ++i)
            {
                const auto byte = bytes[isLittleEndian ? numBytes - 1 - i : i];
                value = (value << 8) | byte;
            }

            return value;
        }

        juce::uint32 u8 (juce::int64 offset) { return (juce::uint32) number (offset, 1); }
        juce::uint32 u16 (juce::int64 offset) { return (juce::uint32) number (offset, 2); }
        juce::uint32 u32 (juce::int64 offset) { return (juce::uint32) number (offset, 4); }
        juce::uint64 u64 (juce::int64 offset) { return number (offset, 8); }

        /** A whole table, when the file holds it. */
        std::optional<juce::MemoryBlock> block (juce::uint64 offset, juce::uint64 size)
        {
            // Checked before the allocation, so a damaged header cannot ask for a huge block; the
            // limits also keep the casts to int and int64 below in range.
            if (size > (juce::uint64) maxTableBytes || offset > (juce::uint64) std::numeric_limits<juce::int64>::max() / 2)
                return {};

            juce::MemoryBlock bytes ((size_t) size);

            // A table of size 0 is a valid, empty block and not a failure.
            if (size > 0 && ! read ((juce::int64) offset, bytes.getData(), (int) size))
                return {};

            return bytes;
        }

        /** The text ending in a NUL byte at the offset, or nothing when it does not end in time. */
        std::optional<juce::String> cString (juce::int64 offset)
        {
            char text[maxNameLength + 1] {};
            // Near the end of the file fewer than maxNameLength bytes remain, and asking for more
            // would make read() fail. With 20 bytes left, 20 are read, and a short name among them
            // is still found.
            const auto available = length < 0 ? (juce::int64) maxNameLength : juce::jmin ((juce::int64) maxNameLength, length - offset);

            if (available <= 0 || ! read (offset, text, (int) available))
                return {};

            // Unlike a short read, a missing NUL leaves the failed flag as it was, so callers have
            // to test the returned value.
            if (std::memchr (text, 0, (size_t) available) == nullptr)
                return {};

            return juce::String (text);
        }

        juce::InputStream& stream;
        const juce::int64 length;
        // elfExportsAnyOf() passes this on to the second reader it sets up for the symbol table.
        bool isLittleEndian;
        bool failed = false;
    };

    PluginBinaryVerdict verdict (Kind kind, const juce::String& reason = {}) { return { kind, reason }; }

    //==============================================================================
    juce::String describeElfMachine (int machine, bool is64Bit)
    {
        const juce::String bits = is64Bit ? "64-bit " : "32-bit ";

        switch (machine)
        {
            case 3:   return "32-bit x86";
            // Machine 62 in a 32-bit file is x32, the 64-bit x86 instruction set with 32-bit
            // pointers, so the machine number alone does not settle the name.
            case 62:  return is64Bit ? "64-bit x86" : "x32";
            case 40:  return "32-bit ARM";
            case 183: return is64Bit ? "ARM64" : "ARM64 ILP32";
            case 8:   return bits + "MIPS";
            case 20:  return "32-bit PowerPC";
            case 21:  return "64-bit PowerPC";
            case 22:  return "IBM Z";
            case 243: return bits + "RISC-V";
            case 258: return bits + "LoongArch";
            default:  return bits + "processor " + juce::String (machine);
        }
    }

    /** An exported, defined symbol of the dynamic symbol table whose name is an entry point;
        nothing when the table cannot be read whole.
    */
    std::optional<bool> elfExportsAnyOf (BinaryReader& in, bool is64Bit, const juce::StringArray& names)
    {
        // The ELF header's fields sit at different places in the two classes, because addresses
        // and file offsets take 8 bytes in 64-bit files and 4 in 32-bit ones.
        const auto sectionOffset = is64Bit ? in.u64 (0x28) : in.u32 (0x20);
        const auto sectionSize = in.u16 (is64Bit ? 0x3a : 0x2e);
        const auto numSections = in.u16 (is64Bit ? 0x3c : 0x30);
        const auto expectedSize = is64Bit ? 64u : 40u;

        // Without its section table (a library cut down by a stripping tool) the file still
        // loads: only the loader can tell what it exports.
        if (in.failed || sectionOffset == 0 || numSections == 0 || sectionSize != expectedSize)
            return {};

        struct Section
        {
            juce::uint32 type, link;
            juce::uint64 offset, size, entrySize;
        };

        // A section header past the end of the file comes back as zeros with in.failed set, so the
        // result counts only after that flag has been checked.
        const auto sectionAt = [&] (juce::uint32 index)
        {
            const auto at = (juce::int64) (sectionOffset + (juce::uint64) index * sectionSize);
            Section s;
            s.type = in.u32 (at + 4);
            s.offset = is64Bit ? in.u64 (at + 0x18) : in.u32 (at + 0x10);
            s.size = is64Bit ? in.u64 (at + 0x20) : in.u32 (at + 0x14);
            s.link = in.u32 (at + (is64Bit ? 0x28 : 0x18));
            s.entrySize = is64Bit ? in.u64 (at + 0x38) : in.u32 (at + 0x24);
            return s;
        };

        constexpr juce::uint32 dynamicSymbols = 11, stringTable = 3;
        std::optional<Section> symbols;

        // A failed read gives type 0, which matches nothing, so the loop simply runs on; the check
        // of in.failed below then discards the outcome.
        for (juce::uint32 i = 0; i < numSections && ! symbols.has_value(); ++i)
            if (const auto s = sectionAt (i); s.type == dynamicSymbols)
                symbols = s;

        const auto symbolSize = is64Bit ? 24u : 16u;

        // The link field is the index of the section holding the symbols' names, so it must lie
        // inside the section table before it is followed.
        if (in.failed || ! symbols.has_value() || symbols->entrySize != symbolSize || symbols->link >= numSections)
            return {};

        const auto strings = sectionAt (symbols->link);

        if (in.failed || strings.type != stringTable)
            return {};

        const auto symbolBytes = in.block (symbols->offset, symbols->size);
        const auto stringBytes = in.block (strings.offset, strings.size);

        if (! symbolBytes.has_value() || ! stringBytes.has_value())
            return {};

        // The stream reads symbolBytes in place without a copy, so that block must outlive it.
        juce::MemoryInputStream symbolStream (*symbolBytes, false);
        BinaryReader table (symbolStream, in.isLittleEndian);
        const auto* text = static_cast<const char*> (stringBytes->getData());
        const auto textSize = stringBytes->getSize();

        // Visits whole entries only: with 24-byte entries and a size of 50, at takes the values 0
        // and 24, and the last 2 bytes are left alone.
        for (juce::uint64 at = 0; at + symbolSize <= symbols->size; at += symbolSize)
        {
            const auto offset = (juce::int64) at;
            const auto nameOffset = table.u32 (offset);
            // A 64-bit entry has these fields right after the name offset; a 32-bit entry has the
            // symbol's value and size in between, hence 12 to 14 instead of 4 to 6.
            const auto info = table.u8 (offset + (is64Bit ? 4 : 12));
            const auto other = table.u8 (offset + (is64Bit ? 5 : 13));
            const auto sectionIndex = table.u16 (offset + (is64Bit ? 6 : 14));

            // The binding is the upper half of the byte and the symbol's type the lower: 0x12 is
            // binding 1, global, with type 2, a function. The type is not looked at.
            const auto binding = info >> 4;
            const auto visibility = other & 3;
            const bool global = binding == 1 || binding == 2 || binding == 10; // global, weak, GNU unique
            const bool visible = visibility == 0 || visibility == 3;           // default, protected

            // Section index 0 marks a symbol that the library needs from elsewhere and does not
            // define. The test of nameOffset must come before the pointer is formed, and keeps the
            // subtraction in the memchr() call from wrapping.
            if (sectionIndex == 0 || ! global || ! visible || nameOffset >= textSize)
                continue;

            const auto* name = text + nameOffset;
            const auto* end = static_cast<const char*> (std::memchr (name, 0, textSize - nameOffset));

            // A name that runs to the end of the table without a NUL is passed over. The
            // comparison respects case, as symbol lookup does.
            if (end != nullptr && names.contains (juce::String::fromUTF8 (name, (int) (end - name))))
                return true;
        }

        return false;
    }

    // The ident bytes must reach at least index 5. Container, machine and byte order are compared
    // before the file type, so a foreign program is reported as incompatible, while a program for
    // the target's own machine is unknown.
    PluginBinaryVerdict inspectElf (juce::InputStream& stream, const juce::uint8* ident,
                                    const juce::StringArray& entryPoints, const BinaryTarget& target)
    {
        const auto elfClass = ident[4], byteOrder = ident[5];

        if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
            return verdict (Kind::unknown);

        if (target.container != BinaryTarget::Container::elf)
            return verdict (Kind::incompatible, "Linux library");

        // The byte order has to be settled first, since every later field is read with it.
        const bool is64Bit = elfClass == 2, isLittleEndian = byteOrder == 1;
        BinaryReader in (stream, isLittleEndian);
        const auto type = in.u16 (0x10);
        const auto machine = (int) in.u16 (0x12);

        if (in.failed)
            return verdict (Kind::unknown);

        // The class is compared along with the machine, because an x32 library shares its number
        // with 64-bit x86 and still does not fit.
        if (machine != target.machine || is64Bit != target.is64Bit)
            return verdict (Kind::incompatible, describeElfMachine (machine, is64Bit));

        if (isLittleEndian != target.isLittleEndian)
            return verdict (Kind::incompatible, describeElfMachine (machine, is64Bit) + (isLittleEndian ? ", little-endian" : ", big-endian"));

        // A program or an object file of this machine is no library, but telling why is the
        // loader's business.
        constexpr juce::uint32 sharedObject = 3;

        if (type != sharedObject)
            return verdict (Kind::unknown);

        if (entryPoints.isEmpty())
            return verdict (Kind::loadable);

        const auto exports = elfExportsAnyOf (in, is64Bit, entryPoints);

        if (! exports.has_value())
            return verdict (Kind::unknown);

        return verdict (*exports ? Kind::loadable : Kind::noEntryPoint);
    }

    //==============================================================================
    juce::String describePeMachine (juce::uint32 machine)
    {
        switch (machine)
        {
            case 0x14c:  return "32-bit x86";
            case 0x8664: return "64-bit x86";
            case 0xaa64: return "ARM64";
            case 0x1c0:
            case 0x1c2:
            case 0x1c4:  return "32-bit ARM";
            case 0x200:  return "Itanium";
            default:     return "processor 0x" + juce::String::toHexString ((int) machine);
        }
    }

    /** Whether the export directory names an entry point; nothing when it cannot be read whole. */
    std::optional<bool> peExportsAnyOf (BinaryReader& in, juce::int64 optionalHeader, juce::uint32 optionalSize,
                                        juce::uint32 numSections, const juce::StringArray& names)
    {
        const auto magic = in.u16 (optionalHeader);
        const bool plus = magic == 0x20b;

        if (magic != 0x10b && ! plus)
            return {};

        // The 64-bit form (0x20b) drops one 4-byte field and widens five others from 4 to 8 bytes,
        // which moves the directory count from 92 to 92 - 4 + 20 = 108.
        const auto directoryCountAt = optionalHeader + (plus ? 108 : 92);
        const auto directoriesAt = directoryCountAt + 4;

        if ((juce::int64) optionalSize < directoriesAt - optionalHeader)
            return {};

        // With no export directory, GetProcAddress finds nothing in the file.
        if (in.u32 (directoryCountAt) == 0 || (juce::int64) optionalSize < directoriesAt + 8 - optionalHeader)
            return in.failed ? std::optional<bool>() : std::optional<bool> (false);

        const auto exportRva = in.u32 (directoriesAt);
        const auto exportSize = in.u32 (directoriesAt + 4);

        if (in.failed)
            return {};

        // An empty directory entry is a definite answer, no exports, and so gives false and not
        // nothing.
        if (exportRva == 0 || exportSize == 0)
            return false;

        // The section headers start where the optional header ends by its declared size, whatever
        // number of directories it holds.
        const auto sectionsAt = optionalHeader + optionalSize;

        // Turns an address relative to the loaded image into a file offset, through the section
        // that holds it. For a section at address 0x1000 with raw data at 0x400, the rva 0x1234
        // lies 0x234 bytes in and maps to 0x634, provided the raw data reaches that far.
        const auto toOffset = [&] (juce::uint32 rva) -> std::optional<juce::int64>
        {
            for (juce::uint32 i = 0; i < numSections; ++i)
            {
                const auto at = sectionsAt + (juce::int64) i * 40;
                const auto virtualSize = in.u32 (at + 8);
                const auto address = in.u32 (at + 12);
                const auto rawSize = in.u32 (at + 16);
                const auto rawOffset = in.u32 (at + 20);

                if (in.failed)
                    return {};

                // The end is computed in 64 bits, so a section near the top of the 32-bit range
                // does not wrap round to a small number.
                if (rva >= address && (juce::uint64) rva < (juce::uint64) address + juce::jmax (virtualSize, rawSize))
                {
                    // The part of a section beyond its raw data is filled with zeros at loading,
                    // so there are no bytes in the file to point to.
                    if (rva - address >= rawSize)
                        return {};

                    return (juce::int64) rawOffset + (rva - address);
                }
            }

            return {};
        };

        const auto directory = toOffset (exportRva);

        if (! directory.has_value())
            return {};

        const auto numNames = in.u32 (*directory + 24);
        const auto namesRva = in.u32 (*directory + 32);

        if (in.failed || numNames > maxExportedNames)
            return {};

        // A library may export by number only; a lookup by name then finds nothing.
        if (numNames == 0)
            return false;

        const auto nameTable = toOffset (namesRva);

        if (! nameTable.has_value())
            return {};

        // Only the start of the table is mapped, so its entries are taken to follow one another in
        // the file, 4 bytes each.
        for (juce::uint32 i = 0; i < numNames; ++i)
        {
            const auto nameRva = in.u32 (*nameTable + (juce::int64) i * 4);
            const auto nameAt = in.failed ? std::optional<juce::int64>() : toOffset (nameRva);

            // An unreadable name could be the wanted one, so the answer becomes nothing and not
            // false. A match found before it has already returned true.
            if (! nameAt.has_value())
                return {};

            const auto name = in.cString (*nameAt);

            if (! name.has_value())
                return {};

            if (names.contains (*name))
                return true;
        }

        return false;
    }

    PluginBinaryVerdict inspectPe (juce::InputStream& stream, const juce::StringArray& entryPoints,
                                   const BinaryTarget& target)
    {
        BinaryReader in (stream, true);
        // The field at 0x3c of the DOS header holds the offset of the PE header. PE fields are
        // little-endian, hence the fixed byte order of the reader.
        const auto headerAt = (juce::int64) in.u32 (0x3c);
        char signature[4] {};

        // An MZ file without a PE header is a DOS program, or something else that starts so.
        if (in.failed || headerAt < 0x40 || ! in.read (headerAt, signature, 4) || std::memcmp (signature, "PE\0\0", 4) != 0)
            return verdict (Kind::unknown);

        const auto machine = in.u16 (headerAt + 4);
        const auto numSections = in.u16 (headerAt + 6);
        const auto optionalSize = in.u16 (headerAt + 20);
        const auto characteristics = in.u16 (headerAt + 22);
        const bool isDll = (characteristics & 0x2000) != 0;

        if (in.failed)
            return verdict (Kind::unknown);

        // Comes after the signature check, so a plain DOS program is not reported as a Windows
        // file. On other targets isDll only chooses the wording.
        if (target.container != BinaryTarget::Container::pe)
            return verdict (Kind::incompatible, isDll ? "Windows DLL" : "Windows program");

        if ((int) machine != target.machine)
            return verdict (Kind::incompatible, describePeMachine (machine));

        if (! isDll)
            return verdict (Kind::unknown);

        if (entryPoints.isEmpty())
            return verdict (Kind::loadable);

        // The optional header follows the 4-byte signature and the 20-byte file header, which
        // makes 24.
        const auto exports = peExportsAnyOf (in, headerAt + 24, optionalSize, numSections, entryPoints);

        if (! exports.has_value())
            return verdict (Kind::unknown);

        return verdict (*exports ? Kind::loadable : Kind::noEntryPoint);
    }

    //==============================================================================
    bool isMachO (const juce::uint8* bytes, juce::int64 available)
    {
        const auto be = ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8) | bytes[3];

        // The bytes are put together most significant first, so the first two values are files
        // stored big-endian and the last two are the same numbers with their bytes reversed, from
        // little-endian files.
        if (be == 0xfeedface || be == 0xfeedfacf || be == 0xcefaedfe || be == 0xcffaedfe)
            return true;

        // A universal binary starts as a Java class file does; its count of architectures is
        // small where a class file has its version number, 45 or more.
        if ((be == 0xcafebabe || be == 0xcafebabf) && available >= 8)
        {
            // Two architectures give 2 and pass; a class file of version 52 has the bytes 00 00 00
            // 34 here, giving 52, and is turned down.
            const auto count = ((juce::uint32) bytes[4] << 24) | ((juce::uint32) bytes[5] << 16) | ((juce::uint32) bytes[6] << 8) | bytes[7];
            return count > 0 && count < 45;
        }

        return false;
    }
}

// With no entry points given, a library counts as loadable once its header fits the target. The
// stream must be able to seek, since the tables are read at offsets in no fixed order.
PluginBinaryVerdict inspectPluginBinary (juce::InputStream& stream, const juce::StringArray& entryPoints,
                                         const BinaryTarget& target)
{
    juce::uint8 start[16] {};

    if (! stream.setPosition (0))
        return verdict (Kind::unknown);

    // A file shorter than 16 bytes leaves the rest of start zero, and each test below first asks
    // for as many bytes as it needs.
    const auto available = (juce::int64) stream.read (start, (int) sizeof (start));

    // The literal is in two parts because a hex escape takes in every hex digit that follows it,
    // so the E would become part of the number.
    if (available >= 16 && std::memcmp (start, "\x7f" "ELF", 4) == 0)
        return inspectElf (stream, start, entryPoints, target);

    if (available >= 2 && start[0] == 'M' && start[1] == 'Z')
        return inspectPe (stream, entryPoints, target);

    // Reported as incompatible whatever the target is, with no look at the architectures inside.
    if (available >= 4 && isMachO (start, available))
        return verdict (Kind::incompatible, "macOS library");

    return verdict (Kind::unknown);
}

PluginBinaryVerdict inspectPluginBinary (const juce::File& library, const juce::StringArray& entryPoints)
{
    // This is false for a folder as well, so the path of a plug-in bundle gives unknown.
    if (! library.existsAsFile())
        return verdict (Kind::unknown);

    juce::FileInputStream stream (library);

    if (! stream.openedOk())
        return verdict (Kind::unknown);

    return inspectPluginBinary (stream, entryPoints, getThisProgramsTarget());
}
