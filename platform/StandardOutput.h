#pragma once

#include <cstddef>

/** The child's protocol channel: the process's standard output as it was when the
    process started.

    Once claimed, anything else the process writes to its standard output (a plug-in's
    printf, say) goes to standard error instead, so the protocol channel carries only the
    bytes written through this class.
*/
class StandardOutput final
{
public:
    /** Claims the channel. Call once, before any plug-in is loaded. */
    static void claim();

    /** Writes the bytes unbuffered, in one system write as far as the channel takes it (a pipe
        takes up to 4096 bytes whole, so text that other threads write cannot land inside
        them), retrying partial and interrupted writes. Returns false if the channel is
        closed or broken; the bytes are then dropped.
    */
    static bool write (const void* data, std::size_t numBytes);
};
