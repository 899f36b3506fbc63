/*
 * Reads a state file through a Win32 handle, or only checks that it could be opened for that. Both
 * entry points share one open step, which sorts out folders, missing files and sizes past the
 * limit before a byte is read. The reader then fills a block of its own up to the end of the file.
 */
#include "state/StateFileBytes.h"

#include "platform/UniqueHandle_windows.h"

namespace
{
    /** Opens the file when it is a regular one within the bound; `read` when it is. */
    StateFileBytesRead open (const juce::File& file, size_t limit, UniqueHandle& in, size_t& size)
    {
        if (file == juce::File())
            return StateFileBytesRead::missing;

        // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS; it counts as no file.
        if (file.isDirectory())
            return StateFileBytesRead::missing;

        // Sharing all three accesses keeps this handle from blocking a process that writes,
        // renames or deletes the file meanwhile, so the size taken below can go stale.
        in.reset (::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));

        if (! in.isValid())
        {
            const auto error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? StateFileBytesRead::missing
                                                                                   : StateFileBytesRead::unreadable;
        }

        // A named pipe or a device opened by its path is no file a scanner wrote.
        if (::GetFileType (in.get()) != FILE_TYPE_DISK)
            return StateFileBytesRead::notARegularFile;

        LARGE_INTEGER fileSize {};

        if (! ::GetFileSizeEx (in.get(), &fileSize) || fileSize.QuadPart < 0)
            return StateFileBytesRead::unreadable;

        if ((unsigned long long) fileSize.QuadPart > limit)
            return StateFileBytesRead::tooLarge;

        size = (size_t) fileSize.QuadPart;
        return StateFileBytesRead::read;
    }
} // namespace

StateFileBytesRead checkStateFile (const juce::File& file, size_t limit)
{
    UniqueHandle in;
    size_t size = 0;
    return open (file, limit, in, size);
}

StateFileBytesRead readStateFileBytes (const juce::File& file, juce::MemoryBlock& bytes, size_t limit)
{
    bytes.reset();
    UniqueHandle in;
    size_t size = 0;

    if (const auto opened = open (file, limit, in, size); opened != StateFileBytesRead::read)
        return opened;

    // The spare byte lets the read that finds the end run without growing the block: a 10-byte
    // file gets 11 bytes, so after 10 are read there is still room to ask for more and get 0.
    juce::MemoryBlock block (size + 1);
    size_t used = 0;

    for (;;)
    {
        if (used == block.getSize())
        {
            if (used > limit)
                return StateFileBytesRead::tooLarge;

            // One byte past the limit is enough to show that the file is too large, so the block
            // stops growing there.
            block.setSize (juce::jmin (limit + 1, juce::jmax (used * 2, (size_t) 4096)));
        }

        DWORD numRead = 0;
        // ReadFile takes a 32-bit count, so a larger remainder is read in pieces of at most 1 GiB.
        const auto chunk = (DWORD) juce::jmin (block.getSize() - used, (size_t) (1u << 30));

        if (! ::ReadFile (in.get(), static_cast<char*> (block.getData()) + used, chunk, &numRead, nullptr))
            return StateFileBytesRead::unreadable;

        if (numRead == 0)
            break;

        used += numRead;

        if (used > limit)
            return StateFileBytesRead::tooLarge;
    }

    block.setSize (used);
    // The caller's block gets data only here; each earlier return leaves it empty.
    bytes.swapWith (block);
    return StateFileBytesRead::read;
}
