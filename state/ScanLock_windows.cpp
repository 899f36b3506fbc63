#include "state/ScanLock.h"

#include "platform/UniqueHandle_windows.h"

juce::String ScanLock::describeLastSystemError()
{
    const auto code = ::GetLastError();
    wchar_t* text = nullptr;
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);

    if (length == 0 || text == nullptr)
        return "error " + juce::String ((juce::uint32) code);

    juce::String message (text, (size_t) length);
    ::LocalFree (text);
    return message.trim();
}

/** The open lock file; the lock lives exactly as long as this handle. */
struct ScanLock::Handle
{
    UniqueHandle file;
};

ScanLock::ScanLock (juce::File folder, juce::String lockFile)
    : dataFolder (std::move (folder)), fileName (std::move (lockFile))
{
}

ScanLock::~ScanLock() = default;

void ScanLock::release() noexcept
{
    handle.reset();
}

ScanLock::Result ScanLock::openAndLock (const juce::File& lockFile, juce::String& whatFailed)
{
    // Shared, so that a second scanner can open the file and be told by the lock itself that
    // it is taken; not inheritable, so a plug-in's helper that outlived its scan cannot keep it.
    auto opened = std::make_unique<Handle>();
    opened->file.reset (::CreateFileW (lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));

    if (! opened->file.isValid())
    {
        whatFailed = "cannot open";
        return Result::failed;
    }

    OVERLAPPED wholeFile {};

    if (! ::LockFileEx (opened->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                        &wholeFile))
    {
        if (::GetLastError() == ERROR_LOCK_VIOLATION)
            return Result::heldByAnother;

        whatFailed = "cannot lock";
        return Result::failed;
    }

    handle = std::move (opened);
    return Result::acquired;
}
