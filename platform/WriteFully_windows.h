#pragma once

#include "platform/WindowsApi_windows.h"

#include <cstddef>

/** Writes all the bytes to the handle, going on after partial writes. Returns false when the
    handle is missing, closed or broken (a pipe whose reader went away).
*/
inline bool writeFully (HANDLE handle, const void* data, std::size_t numBytes)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;

    auto next = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        // WriteFile takes a 32-bit count; larger writes go in pieces.
        const auto chunk = static_cast<DWORD> (numBytes < 0x40000000 ? numBytes : 0x40000000);
        DWORD written = 0;

        if (! ::WriteFile (handle, next, chunk, &written, nullptr) || written == 0)
            return false;

        next += written;
        numBytes -= written;
    }

    return true;
}
