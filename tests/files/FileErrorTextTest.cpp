/*
 * Checks the sentences built for file errors and for a damaged library against the English prompt
 * table. The test lays out a small skin folder with a language setting and the real prompt file,
 * then builds the configuration from it, so the files must exist before the configuration is made.
 */
#include "FileTestSupport.h"

#include "core/ResourceConfig.h"
#include "files/FileError.h"
#include "files/LibraryFiles.h"

#include <gtest/gtest.h>

using namespace Tessaryn;
using namespace FileTest;


TEST(FileErrorText, NamesTheSectionAndByteInTheLanguageTable)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "ZD350Skin/Language");
    std::filesystem::create_directories(folder / "ZD350Skin/EN");
    WriteBytes(folder / "ZD350Skin/Language/Language.ini",
               [] { std::string t = "[LanguageType]\r\nLanguageKey=1\r\n"; return std::vector<uint8_t>(t.begin(), t.end()); }());
    std::filesystem::copy_file(std::filesystem::path(TESSARYN_SOURCE_DIR) / "skin/ZD350Skin/EN/Prompt.xml",
                               folder / "ZD350Skin/EN/Prompt.xml");
    const CResourceConfig config(folder.Path());
    EXPECT_EQ(FileErrorText(FileError{FileErrorKind::Damaged, 13, 2700, ""}, config),
              L"The file is damaged in section 13 at byte 2700.");
    EXPECT_EQ(FileErrorText(FileError{FileErrorKind::OutOfRange, 3, 0, ""}, config),
              L"A value in section 3 of the file is out of range.");
    // A default error means no error and gives an empty text, not a sentence with zeros in it.
    EXPECT_EQ(FileErrorText(FileError{}, config), L"");
    LibraryLoadReport report;
    report.path = "/home/u/Varlo/ReferWave.xml";
    report.keptAside = "/home/u/Varlo/ReferWave.xml.damaged";
    report.kept = 2;
    report.damaged = true;
    // The count comes from kept, and both paths appear in full.
    EXPECT_EQ(LibraryLoadReportText(report, config),
              L"The library /home/u/Varlo/ReferWave.xml is damaged: 2 entries were kept. The damaged file is kept as "
              L"/home/u/Varlo/ReferWave.xml.damaged.");
}
