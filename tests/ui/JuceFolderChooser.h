#pragma once

#include "../support/TestSupport.h"

namespace qvtest
{
    /** For the object's lifetime, the programs the test starts open JUCE's own folder chooser,
        which the test drives with keys, even where the desktop's (zenity or kdialog) is
        installed. JUCE picks the desktop's chooser by asking `which` for it on PATH; here PATH
        is a folder of the test's own that holds only `which`, so the answer is no.

        Only for tests whose program needs nothing else from PATH.
    */
    class ScopedJuceFolderChooser final
    {
    public:
        ScopedJuceFolderChooser()
        {
            for (auto* which : { "/usr/bin/which", "/bin/which" })
                if (juce::File (which).existsAsFile())
                {
                    juce::File (which).createSymbolicLink (bin.getFile().getChildFile ("which"), true);
                    break;
                }
        }

    private:
        TemporaryFolder bin;
        ScopedEnvironmentVariable path { "PATH", bin.getFile().getFullPathName() };

        JUCE_DECLARE_NON_COPYABLE (ScopedJuceFolderChooser)
    };
} // namespace qvtest
