#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

/** Writes all the bytes to a descriptor, retrying partial and interrupted writes. Returns
    false if the descriptor is closed or broken.
*/
inline bool writeFully (int fd, const void* data, std::size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        bytes += written;
        numBytes -= static_cast<std::size_t> (written);
    }

    return true;
}
