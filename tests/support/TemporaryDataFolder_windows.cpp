#include "TestSupport.h"

#include "state/ApplicationDataFolder.h"

// Windows names the roaming AppData folder from the user's profile, not from the environment,
// so a test cannot be given a folder of its own: it gets the real %APPDATA%\QV\Host, emptied
// before and after. The tests run in a Wine prefix of their own (scripts/wine-run.sh) and
// take turns at it (the suites share one resource lock), so no user's data is ever there.
namespace qvtest
{
    TemporaryDataFolder::TemporaryDataFolder()
        : configHome (getApplicationDataFolder())
    {
        getDataFolder().deleteRecursively();
    }

    TemporaryDataFolder::~TemporaryDataFolder()
    {
        getDataFolder().deleteRecursively();
    }
}
