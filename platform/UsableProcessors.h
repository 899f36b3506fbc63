#pragma once

/** How many processors this process may run on: those of its affinity mask (what `taskset`
    or a container's cpuset leaves it), and no more than a CPU quota set on its control group
    allows (a container limited to 2 processors on a large host), at least 1.

    Not the number of processors the machine has: a scan that starts one child per processor
    it cannot use only makes its children share them and time out.
*/
int countUsableProcessors();
