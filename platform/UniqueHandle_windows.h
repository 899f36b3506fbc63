#pragma once

#include "platform/WindowsApi_windows.h"

#include <utility>

/** Owns one kernel handle and closes it when it goes. Both NULL and INVALID_HANDLE_VALUE
    mean "none", since the Windows functions disagree on which one they return for failure.
*/
class UniqueHandle final
{
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle (HANDLE handleToOwn) noexcept : handle (handleToOwn) {}
    UniqueHandle (UniqueHandle&& other) noexcept : handle (std::exchange (other.handle, nullptr)) {}

    UniqueHandle& operator= (UniqueHandle&& other) noexcept
    {
        reset (std::exchange (other.handle, nullptr));
        return *this;
    }

    ~UniqueHandle() { reset(); }

    HANDLE get() const noexcept { return handle; }
    bool isValid() const noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    /** Gives up ownership without closing. */
    HANDLE release() noexcept { return std::exchange (handle, nullptr); }

    void reset (HANDLE newHandle = nullptr) noexcept
    {
        if (isValid())
            ::CloseHandle (handle);

        handle = newHandle;
    }

private:
    HANDLE handle = nullptr;

    UniqueHandle (const UniqueHandle&) = delete;
    UniqueHandle& operator= (const UniqueHandle&) = delete;
};
