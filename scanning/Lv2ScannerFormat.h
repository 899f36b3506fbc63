#pragma once

#include "scanning/ScannerFormat.h"

/** LV2, on Linux: a plug-in file is a bundle (a folder holding manifest.ttl, see isLv2Bundle),
    described from its data files (see describeLv2Bundle), the LV2 core data it needs
    taken from the LV2 search folders. Each description names its plug-in by URI, so the
    descriptions of a bundle do not name the bundle; the scan child says which bundle it
    described (see ScanChildProtocol::describedFileAttribute).

    Its search folders are those LV2_PATH names or, when it names none, ~/.lv2 (LV2's own
    convention: unlike VST's, a user folder is searched by default), /usr/local/lib/lv2,
    /usr/lib/lv2 and Debian's multiarch /usr/lib/<triplet>/lv2. It is not scanned unless chosen:
    hosts read the cache, and one without LV2 would list entries it cannot open.
*/
std::unique_ptr<ScannerFormat> createLv2ScannerFormat();
