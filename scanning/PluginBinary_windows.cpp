#include "scanning/PluginBinary.h"

#include "platform/SystemErrorText_windows.h"
#include "platform/UniqueHandle_windows.h"
#include "platform/WindowsApi_windows.h"

BinaryTarget getThisProgramsTarget()
{
    // This program's own headers, as the loader mapped them.
    const auto* image = reinterpret_cast<const unsigned char*> (::GetModuleHandleW (nullptr));
    const auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*> (image);
    // e_lfanew counts bytes from the start of the image, so it is added to a byte pointer before
    // the cast.
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*> (image + dosHeader->e_lfanew);

    BinaryTarget target;
    target.container = BinaryTarget::Container::pe;
    target.is64Bit = headers->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    target.isLittleEndian = true;
    target.machine = (int) headers->FileHeader.Machine;
    return target;
}

//==============================================================================
namespace
{
    /** A file on a disk, read at the offset each read gives. */
    class RegularFileStream final : public juce::InputStream
    {
    public:
        RegularFileStream (UniqueHandle file, juce::int64 size) : handle (std::move (file)), length (size) {}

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
            OVERLAPPED at {};
            at.Offset = (DWORD) ((juce::uint64) position & 0xffffffffu);
            at.OffsetHigh = (DWORD) ((juce::uint64) position >> 32);
            DWORD got = 0;

            if (maxBytes <= 0 || ! ::ReadFile (handle.get(), destination, (DWORD) maxBytes, &got, &at))
                return 0;

            position += got;
            return (int) got;
        }

    private:
        UniqueHandle handle;
        const juce::int64 length;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (RegularFileStream)
    };

    bool isMissingError (DWORD code)
    {
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME
               || code == ERROR_BAD_NETPATH;
    }
}

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

    const auto attributes = ::GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

OpenedRegularFile openRegularFile (const juce::File& file)
{
    OpenedRegularFile opened;

    if (! isRegularFile (file))
    {
        opened.missing = true;
        return opened;
    }

    // Others may read, write or delete the file meanwhile, as the loader lets them: a plug-in
    // that an installer holds open is still read.
    UniqueHandle handle (::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));

    if (! handle.isValid())
    {
        const auto error = ::GetLastError();
        opened.missing = isMissingError (error);
        opened.systemMessage = opened.missing ? juce::String() : describeSystemError (error);
        return opened;
    }

    // A path can still lead to a pipe or a device (\\.\ names, a link): only a file on a disk
    // is a library.
    LARGE_INTEGER size {};

    if (::GetFileType (handle.get()) != FILE_TYPE_DISK || ! ::GetFileSizeEx (handle.get(), &size))
    {
        opened.missing = true;
        return opened;
    }

    opened.stream = std::make_unique<RegularFileStream> (std::move (handle), (juce::int64) size.QuadPart);
    return opened;
}

bool findsInSystemLibraryFolders (const juce::String&, const juce::StringArray&, const juce::File&)
{
    // GetProcAddress looks in the DLL itself only; what it imports holds no entry point of it.
    return false;
}
