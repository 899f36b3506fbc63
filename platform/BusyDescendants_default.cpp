#include "platform/BusyDescendants.h"

// Windows would have to be asked process by process for the times of a job's processes; the
// scanner keeps a fixed number of files in flight there instead.
int countBusyDescendants()
{
    return -1;
}
