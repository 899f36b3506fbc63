#include "platform/ScanChildReaper.h"

void runScanChildUnderReaper (const MainArguments&, const char*)
{
    // Windows: the scanner puts each child in a job object that kills what it starts.
}
