#include "state/FileReplacement.h"

#include "state/FileInfo.h"

namespace
{
    // Enough for any sensible chain of links, and an end to a loop of them.
    constexpr int maxLinksFollowed = 40;

    juce::File followLinks (juce::File file)
    {
        for (int i = 0; i < maxLinksFollowed && file.isSymbolicLink(); ++i)
            file = file.getLinkedTarget();

        return file;
    }
}

bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    return replaceFileContent (target, data, numBytes, DiskSync::beforeRename);
}

bool replaceFileContent (const juce::File& requestedTarget, const void* data, size_t numBytes, DiskSync sync)
{
    // Renaming over a link would replace the link itself with a plain file; the user put the
    // link there to keep the file elsewhere, so the file it leads to is the one replaced.
    const auto target = followLinks (requestedTarget);

    // JUCE's rename falls back to deleting the target and copying when rename fails: for an
    // empty folder in the way that would silently swap the folder for a non-atomic copy.
    if (target.isDirectory() || target.isSymbolicLink())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        // flush() fsyncs on POSIX, so the rename never publishes a file whose bytes are not on
        // disk. Without it the stream's last bytes are written as it goes; the size check
        // below sees whether they all arrived.
        if (sync == DiskSync::beforeRename)
            out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // FileOutputStream does not report a short write of its buffer (a full disk, a file size
    // limit), so the size on disk is what proves the temporary file complete.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    // The new file is made with default permissions; a file the user made private stays so.
    if (target.existsAsFile() && ! copyFilePermissions (target, temporary.getFile()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool replaceFileContent (const juce::File& target, const juce::String& text)
{
    return replaceFileContent (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

int removeLeftoverReplacements (const juce::File& requestedTarget)
{
    // Named as juce::TemporaryFile names them: ".", the target's name without its extension,
    // "_temp", a random number in hex, maybe a number that made the name unique, the extension.
    const auto target = followLinks (requestedTarget);
    const auto start = "." + target.getFileNameWithoutExtension() + "_temp";
    const auto extension = target.getFileExtension();
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, start + "*",
                                                            juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        const auto middle = name.substring (start.length(), name.length() - extension.length());

        if (name.endsWith (extension) && middle.isNotEmpty() && middle.containsOnly ("0123456789abcdef")
            && entry.getFile().deleteFile())
            ++removed;
    }

    return removed;
}
