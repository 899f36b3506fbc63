#pragma once

/** How qv-host-plugin-scanner-cli ends. A stop requested by a signal ends it with 128 plus
    the signal's number (see InterruptSignals).
*/
namespace ExitCodes
{
    constexpr int completed = 0;        ///< the command did its work; a scan ran to its summary
    constexpr int failed = 1;           ///< the scan could not go on
    constexpr int usageError = 2;       ///< the command line was wrong; nothing was done
    constexpr int anotherInstance = 3;  ///< a window or another scan holds the data folder
}
