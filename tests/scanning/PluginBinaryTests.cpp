// What a plug-in's library says about itself before it is loaded: small libraries of every kind
// made here byte by byte, read against a fixed machine, then the real fixture plug-ins read
// against this one.
#include "../support/TestSupport.h"

#include "scanning/PluginFormats.h"

#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<juce::uint8>;
    using Kind = PluginBinaryVerdict::Kind;

    // Writes the low size bytes of value, least significant first, and grows the buffer with zeros
    // as needed. The builders below can therefore fill fields in whatever order suits them, and a
    // field they skip reads as zero. With 3 bytes present, put (pe, 0x3c, 0x40, 4) leaves 64 bytes
    // ending in 40 00 00 00.
    void put (Bytes& bytes, size_t offset, juce::uint64 value, int size)
    {
        if (bytes.size() < offset + (size_t) size)
            bytes.resize (offset + (size_t) size);

        for (int i = 0; i < size; ++i)
            bytes[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
    }

    void putText (Bytes& bytes, size_t offset, const std::string& text)
    {
        // The loop runs one past the text on purpose: the last round writes the terminating zero
        // that a C string in a header or name table needs. That zero overwrites whatever was at
        // its offset, so neighbouring fields are written afterwards.
        for (size_t i = 0; i <= text.size(); ++i)
            put (bytes, offset + i, i < text.size() ? (juce::uint8) text[i] : 0, 1);
    }

    // The defaults describe an exported symbol, so { "main" } is enough for one that can be found.
    // Clearing defined makes it an import, and setting hidden keeps it defined but not visible
    // outside the library.
    struct ElfSymbol
    {
        std::string name;
        bool defined = true;
        bool hidden = false;
    };

    /** What a library's dynamic section names: the libraries it needs, its run path. */
    struct ElfDynamic
    {
        std::vector<std::string> needed;
        std::string runPath;
        bool present = true;
    };

    ElfDynamic needing (std::vector<std::string> libraries, std::string runPath = {})
    {
        ElfDynamic dynamic;
        dynamic.needed = std::move (libraries);
        dynamic.runPath = std::move (runPath);
        return dynamic;
    }

    ElfDynamic withoutDynamicSection()
    {
        ElfDynamic dynamic;
        dynamic.present = false;
        return dynamic;
    }

    /** A little-endian ELF file with a dynamic symbol table of the given symbols, all global
        functions, a dynamic section, and a section table of four: none, .dynsym, .dynstr,
        .dynamic (or three, without it).
    */
    Bytes elfFile (bool is64Bit, int machine, const std::vector<ElfSymbol>& symbols, int type = 3,
                   const ElfDynamic& dynamic = {})
    {
        Bytes elf;
        putText (elf, 0, "\x7f" "ELF");
        put (elf, 4, is64Bit ? 2 : 1, 1);
        put (elf, 5, 1, 1);
        put (elf, 6, 1, 1);
        put (elf, 0x10, (juce::uint64) type, 2);
        put (elf, 0x12, (juce::uint64) machine, 2);

        const size_t headerSize = is64Bit ? 64 : 52, symbolSize = is64Bit ? 24 : 16;
        elf.resize (headerSize);

        std::string strings (1, '\0');
        std::vector<juce::uint32> nameOffsets;

        for (auto& s : symbols)
        {
            nameOffsets.push_back ((juce::uint32) strings.size());
            strings += s.name + '\0';
        }

        // Tag and value of each dynamic entry, ending in DT_NULL.
        std::vector<std::pair<juce::uint64, juce::uint64>> entries;

        for (auto& name : dynamic.needed)
        {
            entries.push_back ({ 1, strings.size() });
            strings += name + '\0';
        }

        if (! dynamic.runPath.empty())
        {
            entries.push_back ({ 29, strings.size() });
            strings += dynamic.runPath + '\0';
        }

        entries.push_back ({ 0, 0 });

        const size_t symbolsAt = headerSize;
        const size_t symbolsSize = (symbols.size() + 1) * symbolSize;
        const size_t stringsAt = symbolsAt + symbolsSize;
        const size_t dynamicEntrySize = is64Bit ? 16 : 8;
        const size_t dynamicAt = (stringsAt + strings.size() + 7) & ~(size_t) 7;
        const size_t dynamicSize = entries.size() * dynamicEntrySize;
        const size_t sectionsAt = dynamicAt + dynamicSize;

        for (size_t i = 0; i < symbols.size(); ++i)
        {
            const auto at = symbolsAt + (i + 1) * symbolSize;
            put (elf, at, nameOffsets[i], 4);
            put (elf, at + (is64Bit ? 4 : 12), (1 << 4) | 2, 1); // global function
            put (elf, at + (is64Bit ? 5 : 13), symbols[i].hidden ? 2 : 0, 1);
            put (elf, at + (is64Bit ? 6 : 14), symbols[i].defined ? 7 : 0, 2);
        }

        for (size_t i = 0; i < strings.size(); ++i)
            put (elf, stringsAt + i, (juce::uint8) strings[i], 1);

        for (size_t i = 0; i < entries.size(); ++i)
        {
            put (elf, dynamicAt + i * dynamicEntrySize, entries[i].first, is64Bit ? 8 : 4);
            put (elf, dynamicAt + i * dynamicEntrySize + (is64Bit ? 8 : 4), entries[i].second, is64Bit ? 8 : 4);
        }

        const size_t sectionSize = is64Bit ? 64 : 40;
        const auto section = [&] (size_t index, juce::uint32 sectionType, size_t offset, size_t size, juce::uint32 link, size_t entrySize)
        {
            const auto at = sectionsAt + index * sectionSize;
            put (elf, at + 4, sectionType, 4);
            put (elf, at + (is64Bit ? 0x18 : 0x10), offset, is64Bit ? 8 : 4);
            put (elf, at + (is64Bit ? 0x20 : 0x14), size, is64Bit ? 8 : 4);
            put (elf, at + (is64Bit ? 0x28 : 0x18), link, 4);
            put (elf, at + (is64Bit ? 0x38 : 0x24), entrySize, is64Bit ? 8 : 4);
        };

        section (0, 0, 0, 0, 0, 0);
        section (1, 11, symbolsAt, symbolsSize, 2, symbolSize);
        section (2, 3, stringsAt, strings.size(), 0, 0);

        if (dynamic.present)
            section (3, 6, dynamicAt, dynamicSize, 2, dynamicEntrySize);

        put (elf, is64Bit ? 0x28 : 0x20, sectionsAt, is64Bit ? 8 : 4);
        put (elf, is64Bit ? 0x3a : 0x2e, sectionSize, 2);
        put (elf, is64Bit ? 0x3c : 0x30, dynamic.present ? 4 : 3, 2);
        return elf;
    }

    /** A PE32+ file for the machine whose last section holds an export directory of the names.
        The sections before it (numSections - 1 of them, at lower addresses) hold a few bytes
        each; with overlapping, the last two claim the same addresses.
    */
    Bytes peFile (int machine, const std::vector<std::string>& exports, bool isDll = true, int numSections = 1,
                  bool overlapping = false)
    {
        Bytes pe;
        putText (pe, 0, "MZ");
        put (pe, 0x3c, 0x40, 4);
        putText (pe, 0x40, "PE");
        put (pe, 0x44, (juce::uint64) machine, 2);
        put (pe, 0x46, (juce::uint64) numSections, 2);
        put (pe, 0x54, 240, 2);                       // optional header size
        put (pe, 0x56, isDll ? 0x2022 : 0x0022, 2);  // characteristics

        const size_t optional = 0x58;
        put (pe, optional, 0x20b, 2);
        put (pe, optional + 108, 16, 4);

        const size_t firstSectionAt = optional + 240;
        const size_t sectionAt = firstSectionAt + 40 * (size_t) (numSections - 1);
        const size_t rawAt = (sectionAt + 40 + 0x1ff) & ~(size_t) 0x1ff;
        const auto address = (juce::uint32) (0x1000 * (overlapping ? numSections - 1 : numSections));

        for (int i = 0; i + 1 < numSections; ++i)
        {
            const auto at = firstSectionAt + 40 * (size_t) i;
            put (pe, at + 8, 0x10, 4);
            put (pe, at + 12, 0x1000 * (juce::uint64) (i + 1), 4);
            put (pe, at + 16, 0x10, 4);
            put (pe, at + 20, 0x40, 4);
        }

        // The export directory, then the table of name addresses, then the names.
        const size_t namesTableAt = rawAt + 40;
        size_t textAt = namesTableAt + 4 * exports.size();

        for (size_t i = 0; i < exports.size(); ++i)
        {
            put (pe, namesTableAt + 4 * i, address + (textAt - rawAt), 4);
            putText (pe, textAt, exports[i]);
            textAt += exports[i].size() + 1;
        }

        put (pe, rawAt + 24, exports.size(), 4);
        put (pe, rawAt + 32, address + (namesTableAt - rawAt), 4);

        const auto rawSize = (juce::uint32) (textAt - rawAt);
        put (pe, sectionAt + 8, rawSize, 4);
        put (pe, sectionAt + 12, address, 4);
        put (pe, sectionAt + 16, rawSize, 4);
        put (pe, sectionAt + 20, rawAt, 4);

        put (pe, optional + 112, address, 4);
        put (pe, optional + 116, rawSize, 4);
        return pe;
    }

    // Adds no terminator, unlike putText. A text containing zero bytes has to arrive as a
    // std::string built with an explicit length.
    Bytes textOf (const std::string& text) { return Bytes (text.begin(), text.end()); }

    // Also lengthens, padding with zeros: "MZ" cut to 0x80 becomes a file whose header offset at
    // 0x3c is 0. Cutting the 64-bit ELF to 100 bytes keeps its header but ends inside the symbol
    // table, and 0x210 ends the DLL inside its export directory.
    Bytes cutTo (Bytes bytes, size_t size)
    {
        bytes.resize (size);
        return bytes;
    }

    // Clears the table's offset and count but leaves the symbols themselves in the file. The
    // offsets are those of the 64-bit header, so it must be given a 64-bit file.
    Bytes withoutSectionTable (Bytes elf)
    {
        put (elf, 0x28, 0, 8);
        put (elf, 0x3c, 0, 2);
        return elf;
    }

    /** As many names as a DLL can export, with the given one last. */
    std::vector<std::string> mostNamesEndingWith (const std::string& last)
    {
        std::vector<std::string> names;

        for (int i = 1; i < 65535; ++i)
            names.push_back ("QvHelper" + std::to_string (i));

        names.push_back (last);
        return names;
    }

    // The last value is the machine number, matched against the one passed to elfFile or peFile.
    // Fixed targets keep the expected verdicts the same wherever the tests are built.
    const BinaryTarget linuxX64 { BinaryTarget::Container::elf, true, true, 62 };
    const BinaryTarget windowsX64 { BinaryTarget::Container::pe, true, true, 0x8664 };
    // Either name is enough: the case exporting just "main" is expected to be loadable.
    const juce::StringArray vstEntryPoints { "VSTPluginMain", "main" };

    /** The system's libraries, as the loader would find them for a library without a run path. */
    bool isSystemLibrary (const juce::String& name, const juce::StringArray& runPaths)
    {
        return runPaths.isEmpty() && juce::StringArray { "libc.so.6", "libm.so.6", "libstdc++.so.6" }.contains (name);
    }
} // namespace

TEST (PluginBinary, HeadersTellWhatLoadsHereWithoutLoadingIt)
{
    const std::vector<ElfSymbol> withEntry { { "helper" }, { "VSTPluginMain" } };
    const std::vector<ElfSymbol> withoutEntry { { "lsp_core_init" }, { "helper" } };

    const struct
    {
        const char* name;
        Bytes bytes;
        BinaryTarget target;
        Kind kind;
        const char* reason;
    } cases[] = {
        { "a plug-in for this machine",       elfFile (true, 62, withEntry),                     linuxX64,   Kind::loadable,     "" },
        { "the older entry name, main",       elfFile (true, 62, { { "main" } }),                linuxX64,   Kind::loadable,     "" },
        { "32-bit ELF",                       elfFile (false, 3, withEntry),                     linuxX64,   Kind::incompatible, "32-bit x86" },
        { "ELF for another processor",        elfFile (true, 183, withEntry),                    linuxX64,   Kind::incompatible, "ARM64" },
        { "PE in a Linux folder",             peFile (0x8664, { "VSTPluginMain" }),              linuxX64,   Kind::incompatible, "Windows DLL" },
        { "ELF in a Windows folder",          elfFile (true, 62, withEntry),                     windowsX64, Kind::incompatible, "Linux library" },
        { "Mach-O",                           textOf ("\xcf\xfa\xed\xfe\x07\x00\x00\x01\x03\x00\x00\x00"), linuxX64, Kind::incompatible, "macOS library" },
        { "32-bit DLL on 64-bit Windows",     peFile (0x14c, { "VSTPluginMain" }),               windowsX64, Kind::incompatible, "32-bit x86" },
        { "ELF without entry point exports",  elfFile (true, 62, withoutEntry),                  linuxX64,   Kind::noEntryPoint, "" },
        { "entry point only imported",        elfFile (true, 62, { { "VSTPluginMain", false } }), linuxX64,  Kind::noEntryPoint, "" },
        { "entry point hidden",               elfFile (true, 62, { { "VSTPluginMain", true, true } }), linuxX64, Kind::noEntryPoint, "" },
        { "32-bit ELF read right",            elfFile (false, 3, withoutEntry),                  { BinaryTarget::Container::elf, false, true, 3 }, Kind::noEntryPoint, "" },
        { "DLL with the entry point",         peFile (0x8664, { "DllMain", "VSTPluginMain" }),   windowsX64, Kind::loadable,     "" },
        { "DLL without it",                   peFile (0x8664, { "DllMain", "QvHelper" }),        windowsX64, Kind::noEntryPoint, "" },
        { "DLL without exports",              peFile (0x8664, {}),                               windowsX64, Kind::noEntryPoint, "" },

        // The loader finds an ELF library's entry point in the libraries it needs, too.
        { "needs only system libraries",      elfFile (true, 62, withoutEntry, 3, needing ({ "libc.so.6", "libm.so.6" })), linuxX64, Kind::noEntryPoint, "" },
        { "needs a library of its own",       elfFile (true, 62, withoutEntry, 3, needing ({ "libc.so.6", "libQvCore.so.1" })), linuxX64, Kind::unknown, "" },
        { "its run path may hold libc",       elfFile (true, 62, withoutEntry, 3, needing ({ "libc.so.6" }, "$ORIGIN")), linuxX64, Kind::unknown, "" },
        { "own entry point, own library",     elfFile (true, 62, withEntry, 3, needing ({ "libQvCore.so.1" })), linuxX64, Kind::loadable, "" },

        // However a damaged or crafted header spreads its names, reading them takes a moment.
        { "most names, most sections",        peFile (0x8664, mostNamesEndingWith ("VSTPluginMain"), true, 65535), windowsX64, Kind::loadable, "" },
        { "most names, none an entry point",  peFile (0x8664, mostNamesEndingWith ("QvHelper0"), true, 65535), windowsX64, Kind::noEntryPoint, "" },

        // Nothing that must be loaded to be told is refused.
        { "text",                             textOf ("not a library\n"),                        linuxX64,   Kind::unknown,      "" },
        { "empty",                            {},                                                linuxX64,   Kind::unknown,      "" },
        { "ELF cut short",                    cutTo (elfFile (true, 62, withoutEntry), 100),     linuxX64,   Kind::unknown,      "" },
        { "ELF without its section table",    withoutSectionTable (elfFile (true, 62, withoutEntry)), linuxX64, Kind::unknown, "" },
        { "ELF program, not a library",       elfFile (true, 62, withoutEntry, 2),               linuxX64,   Kind::unknown,      "" },
        { "DLL cut short",                    cutTo (peFile (0x8664, { "QvHelper" }), 0x210),    windowsX64, Kind::unknown,      "" },
        { "a Java class",                     textOf (std::string ("\xca\xfe\xba\xbe\x00\x00\x00\x34", 8)), linuxX64, Kind::unknown, "" },
        { "MZ without a PE header",           cutTo (textOf ("MZ"), 0x80),                       linuxX64,   Kind::unknown,      "" },
        { "ELF without a dynamic section",    elfFile (true, 62, withoutEntry, 3, withoutDynamicSection()), linuxX64, Kind::unknown, "" },
        { "DLL whose sections overlap",       peFile (0x8664, { "QvHelper" }, true, 3, true),     windowsX64, Kind::unknown,      "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryInputStream stream (c.bytes.data(), c.bytes.size(), false);
        const auto verdict = inspectPluginBinary (stream, vstEntryPoints, c.target, isSystemLibrary);

        EXPECT_EQ ((int) verdict.kind, (int) c.kind);
        EXPECT_EQ (verdict.reason, juce::String (c.reason));
    }
}

TEST (PluginBinary, FixturePluginsAreReadAsTheFormatWouldLoadThem)
{
    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);
    // Relies on addScannerFormats registering VST first and VST3 second. The references point into
    // the manager, so formats has to stay alive for the whole test.
    auto& vst = *formats.getFormat (0);
    auto& vst3 = *formats.getFormat (1);

    const struct
    {
        juce::AudioPluginFormat& format;
        const char* path;
        Kind kind;
    } cases[] = {
        { vst,  QV_FIXTURE_TRIVIAL_VST,     Kind::loadable },
        { vst,  QV_FIXTURE_SHELL_VST,       Kind::loadable },
        { vst3, QV_FIXTURE_TRIVIAL_VST3,    Kind::loadable },
        { vst3, QV_FIXTURE_THREE_CLASS_VST3, Kind::loadable },
        { vst,  QV_FIXTURE_NO_ENTRY_VST,    Kind::noEntryPoint },
        { vst,  QV_FIXTURE_EMPTY_VST,       Kind::unknown },
        { vst3, QV_FIXTURE_TEXT_VST3,       Kind::unknown },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Here the entry points and target are not passed in: the format and the path alone have
        // to lead to the verdict, including from a VST3 bundle's path to its module.
        EXPECT_EQ ((int) inspectPluginFile (c.format, c.path).kind, (int) c.kind);
    }

    // A VST3 bundle is read by the module that would be loaded, not by the name of its folder.
    EXPECT_EQ ((int) inspectPluginBinary (juce::File (QV_FIXTURE_TRIVIAL_VST3), { "GetPluginFactory" }).kind,
               (int) Kind::unknown);
}

// A VST3 bundle holds one module per system it was built for (Contents/x86_64-win/,
// Contents/aarch64-linux/, Contents/MacOS/): one without a module for this system is
// incompatible, named by what it holds, and never loaded; one that tells nothing is left to the
// load as before.
TEST (PluginBinary, AVst3BundleBuiltOnlyForOtherSystemsIsIncompatible)
{
    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);
    auto& vst3 = *formats.getFormat (1);
    const qvtest::TemporaryFolder folder;

    // A module's bytes do not matter: the bundle's layout alone tells.
    const std::vector<juce::uint8> dll { 'M', 'Z', 0x90, 0 };

    const struct
    {
        const char* name;
        juce::StringArray files; // under Contents
        Kind kind;
        const char* reason;
    } cases[] = {
        { "Windows32",  { "x86-win/Windows32.vst3", "Resources/moduleinfo.json" }, Kind::incompatible, "no binary for this system; has x86-win" },
        { "MacAndWin",  { "x86-win/MacAndWin.vst3", "MacOS/MacAndWin" },           Kind::incompatible, "no binary for this system; has MacOS, x86-win" },
        { "OnlyInfo",   { "Resources/moduleinfo.json", "Info.plist" },              Kind::unknown,      "" },
        { "EmptyBuild", { "x86-win/" },                                            Kind::unknown,      "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bundle = folder.getFile().getChildFile (juce::String (c.name) + ".vst3");

        for (auto& file : c.files)
        {
            const auto path = bundle.getChildFile ("Contents").getChildFile (file);

            if (file.endsWithChar ('/'))
            {
                ASSERT_TRUE (path.createDirectory());
            }
            else
            {
                ASSERT_TRUE (path.getParentDirectory().createDirectory() && path.replaceWithData (dll.data(), dll.size()));
            }
        }

        const auto verdict = inspectPluginFile (vst3, bundle.getFullPathName());
        EXPECT_EQ ((int) verdict.kind, (int) c.kind);
        EXPECT_EQ (verdict.reason, juce::String (c.reason));

        // The scan's walk offers it, so that the scan can say what it is.
        if (c.kind == Kind::incompatible)
        {
            EXPECT_TRUE (vst3.fileMightContainThisPluginType (bundle.getFullPathName()));
        }
    }
}
