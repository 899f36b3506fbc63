#include "app/WindowLibraries.h"

// The window system is part of Windows: there is nothing a user could be missing.
std::vector<WindowLibrary> findUnloadableWindowLibraries()
{
    return {};
}
