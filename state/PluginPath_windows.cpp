#include "state/PluginPath.h"

// NTFS and FAT open "Reverb.dll" for "REVERB.DLL": one file, whatever case it is written in.
PluginPathRules getPlatformPluginPathRules()
{
    return { PluginPathRules::Syntax::windows, false };
}
