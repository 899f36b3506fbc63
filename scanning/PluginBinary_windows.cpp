/*
 * Describes the running program from its own PE headers in memory, as the target that plug-in
 * libraries are compared with.
 */
#include "scanning/PluginBinary.h"

#include "platform/WindowsApi_windows.h"

BinaryTarget getThisProgramsTarget()
{
    // This program's own headers, as the loader mapped them.
    const auto* image = reinterpret_cast<const unsigned char*> (::GetModuleHandleW (nullptr));
    const auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*> (image);
    // e_lfanew counts bytes from the start of the image, so it is added to a byte pointer before
    // the cast.
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*> (image + dosHeader->e_lfanew);

    BinaryTarget target;
    target.container = BinaryTarget::Container::pe;
    target.is64Bit = headers->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    target.isLittleEndian = true;
    target.machine = (int) headers->FileHeader.Machine;
    return target;
}
