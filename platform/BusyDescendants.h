#pragma once

/** How many of this process's descendants are on a processor or waiting for one, or for the
    disk, right now: what the children in flight keep busy. Found by following the lists of
    children down from this process, never by reading every process on the machine, so it
    costs what the children in flight are. -1 where the system does not tell.
*/
int countBusyDescendants();
