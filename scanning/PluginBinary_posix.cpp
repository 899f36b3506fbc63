#include "scanning/PluginBinary.h"

#include "state/StateFileBytes.h"

#include <cerrno>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// The linker's name for the ELF header of the program this code is linked into.
extern "C" const ElfW (Ehdr) __ehdr_start;

BinaryTarget getThisProgramsTarget()
{
    const auto& own = __ehdr_start;

    BinaryTarget target;
    target.container = BinaryTarget::Container::elf;
    target.is64Bit = own.e_ident[EI_CLASS] == ELFCLASS64;
    target.isLittleEndian = own.e_ident[EI_DATA] == ELFDATA2LSB;
    target.machine = (int) own.e_machine;
    return target;
}

//==============================================================================
namespace
{
    /** A regular file read with pread, so that every read says where it starts. */
    class RegularFileStream final : public juce::InputStream
    {
    public:
        RegularFileStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
        ~RegularFileStream() override { ::close (fd); }

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            position = juce::jlimit ((juce::int64) 0, length, newPosition);
            return position == newPosition;
        }

        int read (void* destination, int maxBytes) override
        {
            for (;;)
            {
                const auto got = ::pread (fd, destination, (size_t) juce::jmax (0, maxBytes), (off_t) position);

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    return 0;

                position += got;
                return (int) got;
            }
        }

    private:
        const int fd;
        const juce::int64 length;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (RegularFileStream)
    };

    juce::String describeError (int code) { return std::error_code (code, std::generic_category()).message(); }

    bool isMissingError (int code) { return code == ENOENT || code == ENOTDIR || code == ELOOP; }

    bool isRegularFile (const char* path)
    {
        struct stat info {};
        return ::stat (path, &info) == 0 && S_ISREG (info.st_mode);
    }
}

bool isRegularFile (const juce::File& file)
{
    return file != juce::File() && isRegularFile (file.getFullPathName().toRawUTF8());
}

OpenedRegularFile openRegularFile (const juce::File& file)
{
    OpenedRegularFile opened;
    const auto* path = file.getFullPathName().toRawUTF8();

    // Asked first, so that a device is not even opened (opening one can start a tape or
    // hang up a line); asked again of what was opened, in case the file was replaced.
    struct stat info {};

    if (file == juce::File() || ::stat (path, &info) != 0)
    {
        const auto error = file == juce::File() ? ENOENT : errno;
        opened.missing = isMissingError (error);
        opened.systemMessage = opened.missing ? juce::String() : describeError (error);
        return opened;
    }

    if (! S_ISREG (info.st_mode))
    {
        opened.missing = true;
        return opened;
    }

    // O_NONBLOCK: a FIFO put in the file's place returns at once instead of waiting for a
    // writer; fstat below tells what was opened before anything is read.
    const auto fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
    {
        opened.missing = isMissingError (errno);
        opened.systemMessage = opened.missing ? juce::String() : describeError (errno);
        return opened;
    }

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        opened.missing = true;
        return opened;
    }

    opened.stream = std::make_unique<RegularFileStream> (fd, (juce::int64) info.st_size);
    return opened;
}

//==============================================================================
namespace
{
    /** The folders named by an ld.so.conf file and the files it includes, at most a few
        levels deep and a few dozen kilobytes each, as ldconfig reads them.
    */
    void addConfiguredFolders (const juce::File& conf, int depth, juce::StringArray& folders)
    {
        constexpr size_t maxConfBytes = 64 * 1024;
        constexpr int maxDepth = 4, maxIncludedFiles = 256;
        juce::MemoryBlock bytes;

        if (depth > maxDepth || readStateFileBytes (conf, bytes, maxConfBytes) != StateFileBytesRead::read)
            return;

        for (auto line : juce::StringArray::fromLines (bytes.toString()))
        {
            line = line.upToFirstOccurrenceOf ("#", false, false).trim();

            if (line.startsWith ("include") && juce::CharacterFunctions::isWhitespace (line[7]))
            {
                for (const auto& pattern : juce::StringArray::fromTokens (line.substring (8), " \t", {}))
                {
                    const auto full = juce::File::isAbsolutePath (pattern) ? juce::File (pattern)
                                                                           : conf.getParentDirectory().getChildFile (pattern);
                    auto included = full.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                              full.getFileName());
                    included.sort();

                    for (int i = 0; i < juce::jmin (included.size(), maxIncludedFiles); ++i)
                        addConfiguredFolders (included[i], depth + 1, folders);
                }
            }
            else if (juce::File::isAbsolutePath (line))
            {
                folders.addIfNotAlreadyThere (line);
            }
        }
    }

    /** The loader's own folders, then those of /etc/ld.so.conf (read once: ldconfig's cache,
        which the loader consults, is made from the same file).
    */
    const juce::StringArray& getSystemLibraryFolders()
    {
        static const juce::StringArray folders = []
        {
            juce::StringArray found { "/lib", "/usr/lib", "/lib64", "/usr/lib64" };
            addConfiguredFolders (juce::File ("/etc/ld.so.conf"), 0, found);
            return found;
        }();

        return folders;
    }

    bool folderHolds (const juce::String& folder, const juce::String& name)
    {
        return folder.isNotEmpty() && isRegularFile ((folder.trimCharactersAtEnd ("/") + "/" + name).toRawUTF8());
    }
}

bool findsInSystemLibraryFolders (const juce::String& neededName, const juce::StringArray& runPaths,
                                  const juce::File& libraryFolder)
{
    if (neededName.isEmpty() || neededName.containsChar ('/'))
        return false;

    // The loader looks in the library's run paths and in LD_LIBRARY_PATH before its own
    // folders: a library there with a system library's name is the plug-in's, not the
    // system's.
    juce::StringArray searchedFirst;

    for (const auto& runPath : runPaths)
    {
        for (const auto& folder : juce::StringArray::fromTokens (runPath, ":", {}))
        {
            const auto expanded = folder.replace ("${ORIGIN}", "$ORIGIN").replace ("$ORIGIN", libraryFolder.getFullPathName());

            // Another substitution ($LIB, $PLATFORM) or an empty entry (the working directory)
            // names folders that only the loader itself knows.
            if (expanded.containsChar ('$') || ! juce::File::isAbsolutePath (expanded))
                return false;

            searchedFirst.add (expanded);
        }
    }

    if (const auto* variable = ::getenv ("LD_LIBRARY_PATH"))
        searchedFirst.addTokens (juce::String::fromUTF8 (variable), ":;", {});

    for (const auto& folder : searchedFirst)
        if (folderHolds (folder, neededName))
            return false;

    for (const auto& folder : getSystemLibraryFolders())
        if (folderHolds (folder, neededName))
            return true;

    return false;
}
