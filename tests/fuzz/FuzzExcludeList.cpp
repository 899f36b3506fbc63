// The exclude list, as ExcludeList::load reads it before every scan: the user's own file, in
// whatever encoding an editor saved it. Every path it lists must be excluded, and taking a
// path off (--forget) must work on the same lines that load() read it from.

#include "FuzzInput.h"

#include "state/ExcludeList.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile ("Plugin-Exclude-List.txt", data, size);

    ExcludeList list;
    list.load (file, fuzzinput::ignoreLog);

    for (const auto& entry : list.getEntries())
        fuzzinput::check (list.isExcluded (entry), "a listed path is not excluded");

    if (list.getEntries().isEmpty())
        return 0;

    const auto forgotten = list.getEntries()[0];
    const auto removal = ExcludeList::removeFromFile (file, forgotten);
    fuzzinput::check (removal != ExcludeList::Removal::notListed, "a listed path is not found in its own file");

    if (removal == ExcludeList::Removal::removed && ! isProtectedPlugin (forgotten))
    {
        ExcludeList after;
        after.load (file, fuzzinput::ignoreLog);
        fuzzinput::check (! after.isExcluded (forgotten), "a path taken off the list is still excluded");
    }

    return 0;
}
