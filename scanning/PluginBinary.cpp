#include "scanning/PluginBinary.h"

#include "state/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using Kind = PluginBinaryVerdict::Kind;

    // Tables larger than this belong to no plug-in; a header that claims one is damaged.
    constexpr juce::int64 maxTableBytes = 16 * 1024 * 1024;

    // What the scanner reads of one file in all, in bytes, reads and time: a damaged or
    // crafted header can name any number of tables anywhere in the file, and every read is a
    // seek and a system call on a disk that may be slow. A real library needs a handful.
    constexpr juce::int64 maxBytesRead = 64 * 1024 * 1024;
    constexpr int maxReads = 4096;
    constexpr double maxReadingMs = 5000.0;

    // Each name a DLL exports leads to its ordinal, a 16-bit number: no DLL has more names.
    constexpr juce::uint32 maxExportedNames = 65535;
    constexpr size_t maxNameLength = 1024;
    constexpr size_t maxRunPathLength = 4096;
    constexpr int maxNeededLibraries = 256;

    /** Reads numbers of either byte order at any offset of the stream, within the budget of
        one file, and remembers whether a read ever fell short or went over it.
    */
    class BinaryReader
    {
    public:
        BinaryReader (juce::InputStream& s, bool littleEndian)
            : stream (s), length (s.getTotalLength()), isLittleEndian (littleEndian) {}

        bool has (juce::int64 offset, juce::int64 numBytes) const
        {
            return offset >= 0 && numBytes >= 0 && offset <= std::numeric_limits<juce::int64>::max() - numBytes
                   && (length < 0 || offset + numBytes <= length);
        }

        bool read (juce::int64 offset, void* destination, int numBytes)
        {
            if (! has (offset, numBytes) || ! withinBudget (numBytes) || ! readFully (offset, destination, numBytes))
            {
                failed = true;
                std::memset (destination, 0, (size_t) numBytes);
                return false;
            }

            return true;
        }

        juce::uint64 number (juce::int64 offset, int numBytes)
        {
            juce::uint8 bytes[8] {};

            if (! read (offset, bytes, numBytes))
                return 0;

            return decode (bytes, numBytes, isLittleEndian);
        }

        juce::uint32 u16 (juce::int64 offset) { return (juce::uint32) number (offset, 2); }
        juce::uint32 u32 (juce::int64 offset) { return (juce::uint32) number (offset, 4); }

        /** A whole table, when the file holds it. */
        std::optional<juce::MemoryBlock> block (juce::uint64 offset, juce::uint64 size)
        {
            if (size > (juce::uint64) maxTableBytes || offset > (juce::uint64) std::numeric_limits<juce::int64>::max() / 2)
            {
                failed = true;
                return {};
            }

            juce::MemoryBlock bytes ((size_t) size);

            if (size > 0 && ! read ((juce::int64) offset, bytes.getData(), (int) size))
                return {};

            return bytes;
        }

        static juce::uint64 decode (const juce::uint8* bytes, int numBytes, bool littleEndian)
        {
            juce::uint64 value = 0;

            for (int i = 0; i < numBytes; ++i)
                value = (value << 8) | bytes[littleEndian ? numBytes - 1 - i : i];

            return value;
        }

        bool hasFailed() const noexcept { return failed; }
        bool littleEndian() const noexcept { return isLittleEndian; }

    private:
        bool withinBudget (int numBytes)
        {
            bytesRead += numBytes;
            return ++reads <= maxReads && bytesRead <= maxBytesRead
                   && juce::Time::getMillisecondCounterHiRes() - started <= maxReadingMs;
        }

        bool readFully (juce::int64 offset, void* destination, int numBytes)
        {
            if (numBytes == 0)
                return true;

            if (! stream.setPosition (offset))
                return false;

            auto* bytes = static_cast<char*> (destination);

            // A stream may hand out less than asked for; every further try is a read too.
            for (int done = 0;;)
            {
                const auto got = stream.read (bytes + done, numBytes - done);

                if (got <= 0)
                    return false;

                done += got;

                if (done == numBytes)
                    return true;

                if (! withinBudget (0))
                    return false;
            }
        }

        juce::InputStream& stream;
        const juce::int64 length;
        const bool isLittleEndian;
        bool failed = false;
        int reads = 0;
        juce::int64 bytesRead = 0;
        const double started = juce::Time::getMillisecondCounterHiRes();
    };

    /** A table read whole into memory, read with the file's byte order. */
    struct Table
    {
        const juce::uint8* data = nullptr;
        juce::uint64 size = 0;
        bool isLittleEndian = true;

        Table (const juce::MemoryBlock& bytes, bool littleEndian)
            : data (static_cast<const juce::uint8*> (bytes.getData())), size (bytes.getSize()), isLittleEndian (littleEndian) {}

        bool has (juce::uint64 offset, juce::uint64 numBytes) const { return offset <= size && numBytes <= size - offset; }

        juce::uint64 number (juce::uint64 offset, int numBytes) const
        {
            return has (offset, (juce::uint64) numBytes) ? BinaryReader::decode (data + offset, numBytes, isLittleEndian) : 0;
        }

        juce::uint32 u8 (juce::uint64 offset) const { return (juce::uint32) number (offset, 1); }
        juce::uint32 u16 (juce::uint64 offset) const { return (juce::uint32) number (offset, 2); }
        juce::uint32 u32 (juce::uint64 offset) const { return (juce::uint32) number (offset, 4); }
        juce::uint64 u64 (juce::uint64 offset) const { return number (offset, 8); }

        /** The text at the offset, when it ends in a NUL byte within maxLength bytes. */
        std::optional<std::string> text (juce::uint64 offset, size_t maxLength) const
        {
            if (offset >= size)
                return {};

            const auto available = (size_t) juce::jmin ((juce::uint64) maxLength + 1, size - offset);
            const auto* start = reinterpret_cast<const char*> (data + offset);
            const auto* end = static_cast<const char*> (std::memchr (start, 0, available));

            if (end == nullptr)
                return {};

            return std::string (start, (size_t) (end - start));
        }

        /** Whether the text at the offset is exactly one of the names, read no further than the
            longest of them: a string table without NUL bytes costs no more than one with them.
        */
        bool holdsOneOf (juce::uint64 offset, const std::vector<std::string>& names) const
        {
            for (const auto& name : names)
                if (has (offset, name.size() + 1) && data[offset + name.size()] == 0
                    && std::memcmp (data + offset, name.data(), name.size()) == 0)
                    return true;

            return false;
        }
    };

    std::vector<std::string> utf8Names (const juce::StringArray& names)
    {
        std::vector<std::string> utf8;

        for (const auto& name : names)
            utf8.push_back (name.toStdString());

        return utf8;
    }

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

    struct ElfSection
    {
        juce::uint32 type = 0, link = 0;
        juce::uint64 offset = 0, size = 0, entrySize = 0;
    };

    constexpr juce::uint32 elfStringTable = 3, elfDynamic = 6, elfDynamicSymbols = 11;

    /** The section table, read once; nothing when it cannot be read whole. */
    std::optional<std::vector<ElfSection>> readElfSections (BinaryReader& in, bool is64Bit)
    {
        const auto sectionOffset = is64Bit ? in.number (0x28, 8) : in.u32 (0x20);
        const auto sectionSize = in.u16 (is64Bit ? 0x3a : 0x2e);
        const auto numSections = in.u16 (is64Bit ? 0x3c : 0x30);
        const auto expectedSize = is64Bit ? 64u : 40u;

        // Without its section table (a library cut down by a stripping tool) the file still
        // loads: only the loader can tell what it exports.
        if (in.hasFailed() || sectionOffset == 0 || numSections == 0 || sectionSize != expectedSize)
            return {};

        const auto bytes = in.block (sectionOffset, (juce::uint64) numSections * sectionSize);

        if (! bytes.has_value())
            return {};

        const Table table (*bytes, in.littleEndian());
        std::vector<ElfSection> sections (numSections);

        for (juce::uint32 i = 0; i < numSections; ++i)
        {
            const auto at = (juce::uint64) i * sectionSize;
            auto& s = sections[i];
            s.type = table.u32 (at + 4);
            s.offset = is64Bit ? table.u64 (at + 0x18) : table.u32 (at + 0x10);
            s.size = is64Bit ? table.u64 (at + 0x20) : table.u32 (at + 0x14);
            s.link = table.u32 (at + (is64Bit ? 0x28 : 0x18));
            s.entrySize = is64Bit ? table.u64 (at + 0x38) : table.u32 (at + 0x24);
        }

        return sections;
    }

    const ElfSection* firstSectionOfType (const std::vector<ElfSection>& sections, juce::uint32 type)
    {
        for (auto& s : sections)
            if (s.type == type)
                return &s;

        return nullptr;
    }

    /** The string table a section links to, when it is one. */
    const ElfSection* linkedStrings (const std::vector<ElfSection>& sections, const ElfSection& section)
    {
        if (section.link >= sections.size() || sections[section.link].type != elfStringTable)
            return nullptr;

        return &sections[section.link];
    }

    /** An exported, defined symbol of the dynamic symbol table whose name is an entry point;
        nothing when the table cannot be read whole.
    */
    std::optional<bool> elfExportsAnyOf (BinaryReader& in, const std::vector<ElfSection>& sections, bool is64Bit,
                                         const std::vector<std::string>& names)
    {
        const auto* symbols = firstSectionOfType (sections, elfDynamicSymbols);
        const auto symbolSize = is64Bit ? 24u : 16u;

        if (symbols == nullptr || symbols->entrySize != symbolSize)
            return {};

        const auto* strings = linkedStrings (sections, *symbols);

        if (strings == nullptr)
            return {};

        const auto symbolBytes = in.block (symbols->offset, symbols->size);
        const auto stringBytes = in.block (strings->offset, strings->size);

        if (! symbolBytes.has_value() || ! stringBytes.has_value())
            return {};

        const Table table (*symbolBytes, in.littleEndian());
        const Table text (*stringBytes, in.littleEndian());

        for (juce::uint64 at = 0; at + symbolSize <= table.size; at += symbolSize)
        {
            const auto nameOffset = table.u32 (at);
            const auto info = table.u8 (at + (is64Bit ? 4 : 12));
            const auto other = table.u8 (at + (is64Bit ? 5 : 13));
            const auto sectionIndex = table.u16 (at + (is64Bit ? 6 : 14));

            const auto binding = info >> 4;
            const auto visibility = other & 3;
            const bool global = binding == 1 || binding == 2 || binding == 10; // global, weak, GNU unique
            const bool visible = visibility == 0 || visibility == 3;           // default, protected

            if (sectionIndex != 0 && global && visible && text.holdsOneOf (nameOffset, names))
                return true;
        }

        return false;
    }

    /** What the dynamic section says the loader must load with the library. */
    struct ElfDependencies
    {
        juce::StringArray needed, runPaths;
    };

    std::optional<juce::String> utf8Text (const std::optional<std::string>& text)
    {
        if (! text.has_value() || ! isValidUtf8 (text->data(), text->size()))
            return {};

        return juce::String::fromUTF8 (text->data(), (int) text->size());
    }

    /** The libraries named by DT_NEEDED and the folders of DT_RUNPATH and DT_RPATH; nothing
        when the dynamic section cannot be read whole. Every shared library has one.
    */
    std::optional<ElfDependencies> readElfDependencies (BinaryReader& in, const std::vector<ElfSection>& sections,
                                                        bool is64Bit)
    {
        const auto* dynamic = firstSectionOfType (sections, elfDynamic);
        const auto entrySize = is64Bit ? 16u : 8u;

        if (dynamic == nullptr || dynamic->entrySize != entrySize)
            return {};

        const auto* strings = linkedStrings (sections, *dynamic);

        if (strings == nullptr)
            return {};

        const auto entryBytes = in.block (dynamic->offset, dynamic->size);
        const auto stringBytes = in.block (strings->offset, strings->size);

        if (! entryBytes.has_value() || ! stringBytes.has_value())
            return {};

        const Table entries (*entryBytes, in.littleEndian());
        const Table text (*stringBytes, in.littleEndian());
        const int wordSize = is64Bit ? 8 : 4;
        constexpr juce::uint64 endOfTable = 0, needed = 1, runPathOld = 15, runPath = 29;
        ElfDependencies found;

        for (juce::uint64 at = 0; at + entrySize <= entries.size; at += entrySize)
        {
            const auto tag = entries.number (at, wordSize);
            const auto value = entries.number (at + (juce::uint64) wordSize, wordSize);

            if (tag == endOfTable)
                return found;

            if (tag == needed)
            {
                const auto name = utf8Text (text.text (value, maxNameLength));

                if (! name.has_value() || found.needed.size() >= maxNeededLibraries)
                    return {};

                found.needed.add (*name);
            }
            else if (tag == runPath || tag == runPathOld)
            {
                const auto folders = utf8Text (text.text (value, maxRunPathLength));

                if (! folders.has_value())
                    return {};

                found.runPaths.add (*folders);
            }
        }

        // A table that does not end where it should was cut short.
        return {};
    }

    PluginBinaryVerdict inspectElf (juce::InputStream& stream, const juce::uint8* ident, const juce::StringArray& entryPoints,
                                    const BinaryTarget& target, const SystemLibraryTest& isSystemLibrary)
    {
        const auto elfClass = ident[4], byteOrder = ident[5];

        if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
            return verdict (Kind::unknown);

        if (target.container != BinaryTarget::Container::elf)
            return verdict (Kind::incompatible, "Linux library");

        const bool is64Bit = elfClass == 2, isLittleEndian = byteOrder == 1;
        BinaryReader in (stream, isLittleEndian);
        const auto type = in.u16 (0x10);
        const auto machine = (int) in.u16 (0x12);

        if (in.hasFailed())
            return verdict (Kind::unknown);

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

        const auto sections = readElfSections (in, is64Bit);

        if (! sections.has_value())
            return verdict (Kind::unknown);

        const auto exports = elfExportsAnyOf (in, *sections, is64Bit, utf8Names (entryPoints));

        if (! exports.has_value())
            return verdict (Kind::unknown);

        if (*exports)
            return verdict (Kind::loadable);

        // The loader looks the entry point up in the libraries the library needs as well, and
        // a plug-in may well take it from one of its own (a shared core beside it). Only the
        // system's libraries are known to hold none.
        const auto dependencies = readElfDependencies (in, *sections, is64Bit);

        if (! dependencies.has_value())
            return verdict (Kind::unknown);

        for (const auto& name : dependencies->needed)
            if (! isSystemLibrary || ! isSystemLibrary (name, dependencies->runPaths))
                return verdict (Kind::unknown);

        return verdict (Kind::noEntryPoint);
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

    struct PeSection
    {
        juce::uint32 address = 0, extent = 0, rawSize = 0, rawOffset = 0;
    };

    /** Maps addresses of the loaded image (RVAs) to offsets of the file, through a section
        table read once and sorted, so that each lookup costs a few steps of a binary search
        whatever number of sections the header claims.
    */
    class PeImage
    {
    public:
        /** Nothing when sections overlap: which one an address lies in would be a guess. */
        static std::optional<PeImage> fromSectionTable (const Table& table, juce::uint32 numSections)
        {
            PeImage image;

            for (juce::uint32 i = 0; i < numSections; ++i)
            {
                const auto at = (juce::uint64) i * 40;
                const auto virtualSize = table.u32 (at + 8);
                PeSection s;
                s.address = table.u32 (at + 12);
                s.rawSize = table.u32 (at + 16);
                s.rawOffset = table.u32 (at + 20);
                s.extent = juce::jmax (virtualSize, s.rawSize);

                if (s.extent > 0)
                    image.sections.push_back (s);
            }

            std::sort (image.sections.begin(), image.sections.end(),
                       [] (const PeSection& a, const PeSection& b) { return a.address < b.address; });

            for (size_t i = 1; i < image.sections.size(); ++i)
            {
                const auto& before = image.sections[i - 1];

                if ((juce::uint64) before.address + before.extent > image.sections[i].address)
                    return {};
            }

            return image;
        }

        /** The section the address lies in, when the file holds its byte there. */
        const PeSection* sectionOf (juce::uint32 rva) const
        {
            const auto after = std::upper_bound (sections.begin(), sections.end(), rva,
                                                 [] (juce::uint32 value, const PeSection& s) { return value < s.address; });

            if (after == sections.begin())
                return nullptr;

            const auto& s = *std::prev (after);

            if ((juce::uint64) rva >= (juce::uint64) s.address + s.extent || rva - s.address >= s.rawSize)
                return nullptr;

            return &s;
        }

        /** The file offset of numBytes at the address, all in one section's bytes of the file. */
        std::optional<juce::int64> toOffset (juce::uint32 rva, juce::uint64 numBytes) const
        {
            const auto* s = sectionOf (rva);

            if (s == nullptr || numBytes > (juce::uint64) s->rawSize - (rva - s->address))
                return {};

            return (juce::int64) s->rawOffset + (rva - s->address);
        }

    private:
        std::vector<PeSection> sections;
    };

    /** Export names, read through one section's bytes at a time: the names of a DLL lie
        together in one section, which is then read once for all of them.
    */
    class PeNameReader
    {
    public:
        PeNameReader (BinaryReader& reader, const PeImage& mapped) : in (reader), image (mapped) {}

        /** Whether the name at the address is one of the names; nothing when it cannot be read. */
        std::optional<bool> isOneOf (juce::uint32 rva, const std::vector<std::string>& names)
        {
            const auto* s = image.sectionOf (rva);

            if (s == nullptr)
                return {};

            if (s != cachedSection)
            {
                cachedSection = nullptr;
                auto bytes = in.block (s->rawOffset, s->rawSize);

                if (! bytes.has_value())
                    return {};

                cached = std::move (*bytes);
                cachedSection = s;
            }

            const Table section (cached, true);
            const auto offset = (juce::uint64) (rva - s->address);

            // A name that runs on to the end of its section is no name the loader would match.
            if (! section.text (offset, maxNameLength).has_value())
                return {};

            return section.holdsOneOf (offset, names);
        }

    private:
        BinaryReader& in;
        const PeImage& image;
        const PeSection* cachedSection = nullptr;
        juce::MemoryBlock cached;
    };

    /** Whether the export directory names an entry point; nothing when it cannot be read whole. */
    std::optional<bool> peExportsAnyOf (BinaryReader& in, juce::int64 optionalHeader, juce::uint32 optionalSize,
                                        juce::uint32 numSections, const std::vector<std::string>& names)
    {
        const auto optionalBytes = in.block ((juce::uint64) optionalHeader, optionalSize);

        if (! optionalBytes.has_value())
            return {};

        const Table optional (*optionalBytes, true);
        const auto magic = optional.u16 (0);
        const bool plus = magic == 0x20b;

        if (magic != 0x10b && ! plus)
            return {};

        const juce::uint64 directoryCountAt = plus ? 108 : 92;
        const auto directoriesAt = directoryCountAt + 4;

        if (! optional.has (0, directoriesAt))
            return {};

        // With no export directory, GetProcAddress finds nothing in the file.
        if (optional.u32 (directoryCountAt) == 0 || ! optional.has (directoriesAt, 8))
            return false;

        const auto exportRva = optional.u32 (directoriesAt);
        const auto exportSize = optional.u32 (directoriesAt + 4);

        if (exportRva == 0 || exportSize == 0)
            return false;

        const auto sectionBytes = in.block ((juce::uint64) (optionalHeader + optionalSize), (juce::uint64) numSections * 40);

        if (! sectionBytes.has_value())
            return {};

        const auto image = PeImage::fromSectionTable (Table (*sectionBytes, true), numSections);

        if (! image.has_value())
            return {};

        // The directory up to its table of name addresses, all of it that is read.
        constexpr juce::uint64 directorySize = 36;
        const auto directoryAt = image->toOffset (exportRva, directorySize);
        const auto directoryBytes = directoryAt.has_value() ? in.block ((juce::uint64) *directoryAt, directorySize)
                                                            : std::nullopt;

        if (! directoryBytes.has_value())
            return {};

        const Table directory (*directoryBytes, true);
        const auto numNames = directory.u32 (24);
        const auto namesRva = directory.u32 (32);

        if (numNames > maxExportedNames)
            return {};

        if (numNames == 0)
            return false;

        const auto nameTableAt = image->toOffset (namesRva, (juce::uint64) numNames * 4);
        const auto nameTableBytes = nameTableAt.has_value() ? in.block ((juce::uint64) *nameTableAt, (juce::uint64) numNames * 4)
                                                            : std::nullopt;

        if (! nameTableBytes.has_value())
            return {};

        const Table nameTable (*nameTableBytes, true);
        PeNameReader reader (in, *image);

        for (juce::uint32 i = 0; i < numNames; ++i)
        {
            const auto isEntryPoint = reader.isOneOf (nameTable.u32 ((juce::uint64) i * 4), names);

            if (! isEntryPoint.has_value())
                return {};

            if (*isEntryPoint)
                return true;
        }

        return false;
    }

    PluginBinaryVerdict inspectPe (juce::InputStream& stream, const juce::StringArray& entryPoints,
                                   const BinaryTarget& target)
    {
        BinaryReader in (stream, true);
        const auto headerAt = (juce::int64) in.u32 (0x3c);
        char signature[4] {};

        // An MZ file without a PE header is a DOS program, or something else that starts so.
        if (in.hasFailed() || headerAt < 0x40 || ! in.read (headerAt, signature, 4) || std::memcmp (signature, "PE\0\0", 4) != 0)
            return verdict (Kind::unknown);

        const auto fileHeaderBytes = in.block ((juce::uint64) headerAt + 4, 20);

        if (! fileHeaderBytes.has_value())
            return verdict (Kind::unknown);

        const Table fileHeader (*fileHeaderBytes, true);
        const auto machine = fileHeader.u16 (0);
        const auto numSections = fileHeader.u16 (2);
        const auto optionalSize = fileHeader.u16 (16);
        const auto characteristics = fileHeader.u16 (18);
        const bool isDll = (characteristics & 0x2000) != 0;

        if (target.container != BinaryTarget::Container::pe)
            return verdict (Kind::incompatible, isDll ? "Windows DLL" : "Windows program");

        if ((int) machine != target.machine)
            return verdict (Kind::incompatible, describePeMachine (machine));

        if (! isDll)
            return verdict (Kind::unknown);

        if (entryPoints.isEmpty())
            return verdict (Kind::loadable);

        const auto exports = peExportsAnyOf (in, headerAt + 24, optionalSize, numSections, utf8Names (entryPoints));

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

PluginBinaryVerdict inspectPluginBinary (juce::InputStream& stream, const juce::StringArray& entryPoints,
                                         const BinaryTarget& target, const SystemLibraryTest& isSystemLibrary)
{
    juce::uint8 start[16] {};

    if (! stream.setPosition (0))
        return verdict (Kind::unknown);

    const auto available = (juce::int64) stream.read (start, (int) sizeof (start));

    if (available >= 16 && std::memcmp (start, "\x7f" "ELF", 4) == 0)
        return inspectElf (stream, start, entryPoints, target, isSystemLibrary);

    if (available >= 2 && start[0] == 'M' && start[1] == 'Z')
        return inspectPe (stream, entryPoints, target);

    if (available >= 4 && isMachO (start, available))
        return verdict (Kind::incompatible, "macOS library");

    return verdict (Kind::unknown);
}

PluginBinaryVerdict inspectPluginBinary (const juce::File& library, const juce::StringArray& entryPoints)
{
    const auto opened = openRegularFile (library);

    if (opened.stream == nullptr)
        return opened.missing ? verdict (Kind::unknown) : verdict (Kind::cannotOpen, opened.systemMessage);

    const auto folder = library.getParentDirectory();

    return inspectPluginBinary (*opened.stream, entryPoints, getThisProgramsTarget(),
                                [folder] (const juce::String& name, const juce::StringArray& runPaths)
                                {
                                    return findsInSystemLibraryFolders (name, runPaths, folder);
                                });
}
