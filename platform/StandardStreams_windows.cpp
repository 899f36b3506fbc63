#include "platform/StandardStreams.h"

#include "platform/WindowsApi_windows.h"

#include <fcntl.h>
#include <io.h>

namespace
{
    bool isUsable (HANDLE handle)
    {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
}

void reopenClosedStandardStreams()
{
    // A window program started from Explorer, or any process started without them, has no
    // standard handles, and the C runtime's descriptors 0 to 2 are closed as well, so the
    // next file the runtime opens would become "standard output". Both get the null device.
    constexpr DWORD handleIds[] = { STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };

    for (int fd = 0; fd <= 2; ++fd)
    {
        const bool isInput = fd == 0;

        if (! isUsable (::GetStdHandle (handleIds[fd])))
        {
            // Owned by the process for its whole life, like the handles it would have inherited.
            const auto nullDevice = ::CreateFileW (L"NUL", isInput ? GENERIC_READ : GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

            if (isUsable (nullDevice))
                ::SetStdHandle (handleIds[fd], nullDevice);
        }

        if (::_get_osfhandle (fd) == -1 || ::_get_osfhandle (fd) == -2)
        {
            const int opened = ::_open ("NUL", isInput ? _O_RDONLY : _O_WRONLY);

            if (opened >= 0 && opened != fd)
            {
                ::_dup2 (opened, fd);
                ::_close (opened);
            }
        }
    }
}
