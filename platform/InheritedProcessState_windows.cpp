#include "platform/InheritedProcessState.h"

// Windows has no signal state to inherit; the console's control handling is the program's
// own (see InterruptSignals), and each child gets a job object of its own.
void resetInheritedProcessState() {}
