/*
 * Checks the two ways a damaged state file is dealt with: moved to a sibling name with its bytes
 * kept and one log line written, or left where it is and only described in a message.
 */
#include "StateTestHelpers.h"

#include "state/DamagedStateFile.h"
#include "state/DataFolder.h"

using statetest::bytesOf;
using statetest::LogRecorder;
using statetest::writeBytes;

TEST (DamagedStateFile, IsMovedAsideUnderATimedNameThatNeverOverwritesAnEarlierOne)
{
    qvtest::TemporaryDataFolder data;
    const auto cache = getDataFile (DataFileNames::pluginCache);
    // juce::Time counts months from 0, so the 2 means March and the expected name holds 20240309.
    const auto when = juce::Time (2024, 2, 9, 7, 5, 3); // 9 March 2024, 07:05:03 local time
    const auto expected = cache.getSiblingFile ("scannedplugins.xml.damaged-20240309-070503");

    // Every round passes the same time, so the second and third moves find the name taken and must
    // end in -2 and -3.
    for (const auto* content : { "<KNOWNPLUGINS><PLUG", "<KNOWNPLUGINS>", "<KNOW" })
    {
        writeBytes (cache, content);
        LogRecorder log;
        const auto report = moveDamagedFileAside (cache, "plugin cache", log.function(), when);

        EXPECT_TRUE (report.movedAside);
        EXPECT_EQ (report.file, cache);
        EXPECT_FALSE (cache.exists());
        EXPECT_EQ (bytesOf (report.movedTo), content);
        EXPECT_EQ (log.messages, juce::StringArray ("Damaged plugin cache moved aside: " + cache.getFullPathName() +
                                                    " -> " + report.movedTo.getFullPathName()));
        EXPECT_EQ (report.message, log.messages[0]);
    }

    EXPECT_EQ (
        statetest::listFolder (data.getDataFolder()),
        juce::StringArray (expected.getFileName(), expected.getFileName() + "-2", expected.getFileName() + "-3"));
    // The first round's bytes are still under the unnumbered name, so the later moves did not
    // replace them.
    EXPECT_EQ (bytesOf (expected), "<KNOWNPLUGINS><PLUG");
}

TEST (DamagedStateFile, OneThatOnlyReportsNamesTheFile)
{
    // The test never creates this file, as only the wording is compared.
    const juce::File file ("/home/ann/.config/QV/Host/scan-file-tracker.json");
    EXPECT_EQ (describeDamagedFileLeftInPlace (file, "scan file tracker"),
               "Damaged scan file tracker not read: /home/ann/.config/QV/Host/scan-file-tracker.json");
}
