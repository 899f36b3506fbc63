#include "state/StateFileBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    struct FileDescriptor
    {
        explicit FileDescriptor (int d) : fd (d) {}
        ~FileDescriptor() { if (fd >= 0) ::close (fd); }
        FileDescriptor (const FileDescriptor&) = delete;
        FileDescriptor& operator= (const FileDescriptor&) = delete;

        int fd;
    };

    /** Opens the file when it is a regular one within the bound; `read` when it is. */
    StateFileBytesRead open (const juce::File& file, size_t limit, FileDescriptor& in, size_t& size)
    {
        if (file == juce::File())
            return StateFileBytesRead::missing;

        // O_NONBLOCK: opening a FIFO that nobody writes returns at once instead of waiting for a
        // writer; what it is shows in fstat() below, before anything is read.
        in.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (in.fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? StateFileBytesRead::missing : StateFileBytesRead::unreadable;

        struct stat info {};

        if (::fstat (in.fd, &info) != 0)
            return StateFileBytesRead::unreadable;

        if (S_ISDIR (info.st_mode))
            return StateFileBytesRead::missing;

        if (! S_ISREG (info.st_mode))
            return StateFileBytesRead::notARegularFile;

        if (info.st_size < 0 || (unsigned long long) info.st_size > limit)
            return StateFileBytesRead::tooLarge;

        size = (size_t) info.st_size;
        return StateFileBytesRead::read;
    }
} // namespace

StateFileBytesRead checkStateFile (const juce::File& file, size_t limit)
{
    FileDescriptor in (-1);
    size_t size = 0;
    return open (file, limit, in, size);
}

StateFileBytesRead readStateFileBytes (const juce::File& file, juce::MemoryBlock& bytes, size_t limit)
{
    bytes.reset();
    FileDescriptor in (-1);
    size_t size = 0;

    if (const auto opened = open (file, limit, in, size); opened != StateFileBytesRead::read)
        return opened;

    // The size is a hint: the file may change while it is read, so the bound is kept by the
    // reads themselves.
    juce::MemoryBlock block (size + 1);
    size_t used = 0;

    for (;;)
    {
        if (used == block.getSize())
        {
            if (used > limit)
                return StateFileBytesRead::tooLarge;

            block.setSize (juce::jmin (limit + 1, juce::jmax (used * 2, (size_t) 4096)));
        }

        const auto numRead = ::read (in.fd, static_cast<char*> (block.getData()) + used, block.getSize() - used);

        if (numRead < 0 && errno == EINTR)
            continue;

        if (numRead < 0)
            return StateFileBytesRead::unreadable;

        if (numRead == 0)
            break;

        used += (size_t) numRead;

        if (used > limit)
            return StateFileBytesRead::tooLarge;
    }

    block.setSize (used);
    bytes.swapWith (block);
    return StateFileBytesRead::read;
}
