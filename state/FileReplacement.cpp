#include "state/FileReplacement.h"

bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    // JUCE's rename falls back to deleting the target and copying when rename fails: for an
    // empty folder in the way that would silently swap the folder for a non-atomic copy.
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        // flush() fsyncs on POSIX, so the rename never publishes a file whose bytes are not on disk.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // FileOutputStream does not report a short write of its buffer (a full disk, a file size
    // limit), so the size on disk is what proves the temporary file complete.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool replaceFileContent (const juce::File& target, const juce::String& text)
{
    return replaceFileContent (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
