#include "state/PluginPath.h"

// Linux file systems tell "Reverb.so" from "reverb.so": they may be two plug-ins.
PluginPathRules getPlatformPluginPathRules()
{
    return { PluginPathRules::Syntax::posix, true };
}
