#include "scanning/PluginBinary.h"

#include <elf.h>
#include <link.h>

// The linker's name for the ELF header of the program this code is linked into.
extern "C" const ElfW (Ehdr) __ehdr_start;

BinaryTarget getThisProgramsTarget()
{
    const auto& own = __ehdr_start;

    BinaryTarget target;
    target.container = BinaryTarget::Container::elf;
    target.is64Bit = own.e_ident[EI_CLASS] == ELFCLASS64;
    target.isLittleEndian = own.e_ident[EI_DATA] == ELFDATA2LSB;
    target.machine = (int) own.e_machine;
    return target;
}
