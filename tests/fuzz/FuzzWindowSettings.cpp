// The window's settings, as the window reads them when it opens: a small file the user may
// have edited. Every value must come out as itself or as its default, and what is read must
// read back the same once saved.

#include "FuzzInput.h"

#include "state/WindowSettings.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile (WindowSettings::fileName, data, size);
    const auto settings = WindowSettings::load (file);

    if (settings.folderListHeight.has_value())
        fuzzinput::check (*settings.folderListHeight >= 1 &&
                              *settings.folderListHeight <= WindowSettings::maxFolderListHeight,
                          "a folder list height out of its range was taken");

    const auto saved = fuzzinput::getFolder().getChildFile ("window-settings-saved.json");
    fuzzinput::check (settings.save (saved), "the loaded settings could not be saved");

    const auto reloaded = WindowSettings::load (saved);
    fuzzinput::check (reloaded.windowState == settings.windowState &&
                          reloaded.folderListHeight == settings.folderListHeight &&
                          reloaded.searchFolders == settings.searchFolders &&
                          reloaded.scanFormats == settings.scanFormats,
                      "saved settings read back otherwise");
    return 0;
}
