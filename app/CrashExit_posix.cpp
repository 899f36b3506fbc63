#include "app/CrashExit.h"

// A crash is a death by signal, which the parent sees at once: nothing to change.
void installCrashExit() {}
