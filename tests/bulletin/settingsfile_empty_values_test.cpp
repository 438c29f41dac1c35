// Settings files whose values are empty: a batch loaded from such a file and
// saved again must keep every data line in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/settingsfile.h"

namespace tack {
namespace {

DataLines CollectWritten(const std::vector<std::string>& fileLines) {
    DataLines dataLines;
    for (const std::string& line : fileLines) AddSettingsLine(dataLines, line);
    return dataLines;
}

TEST(SettingsEmptyValues, SavingKeepsElevenDataLinesInTheirPlaces) {
    struct Case {
        const char* what;
        std::vector<std::string> file;  // the data lines as a hand-made file holds them
    };
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"empty input file name",
         {"/BD", "/N", "A", "/N", "A", "", "NEWS.SCR", "/C", "/TTitle", "Footer", "Y"}},
        {"empty output file name",
         {"/BD", "/N", "A", "/N", "A", "NEWS.TXT", "", "/C", "/TTitle", "Footer", "Y"}},
        {"border colour on but empty",
         {"/BD", "/C", "", "/N", "A", "NEWS.TXT", "NEWS.SCR", "/C", "/TTitle", "Footer", "Y"}},
        {"text colour on but empty",
         {"/BD", "/N", "A", "/C", "", "NEWS.TXT", "NEWS.SCR", "/C", "/TTitle", "Footer", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchSettings loaded = ParseEditorSettings(CollectWritten(c.file));
        for (SettingsWriter writer : {SettingsWriter::kEditor, SettingsWriter::kCreator}) {
            SCOPED_TRACE(writer == SettingsWriter::kEditor ? "editor writes" : "creator writes");
            DataLines written = CollectWritten(SettingsFileLines(loaded, writer));
            EXPECT_EQ(written.count, kDataLineCount);
            BatchSettings again = ParseEditorSettings(written);
            EXPECT_EQ(again.inputFile, loaded.inputFile);
            EXPECT_EQ(again.outputFile, loaded.outputFile);
            EXPECT_EQ(again.borderColorOn, loaded.borderColorOn);
            EXPECT_EQ(again.borderColor, loaded.borderColor);
            EXPECT_EQ(again.textColorOn, loaded.textColorOn);
            EXPECT_EQ(again.textColor, loaded.textColor);
            // (No justification is written as "/L", which the editor reads as L chosen.)
            EXPECT_EQ(again.hasTitle, loaded.hasTitle);
            EXPECT_EQ(again.title, loaded.title);
            EXPECT_EQ(again.isQuestionnaire, loaded.isQuestionnaire);
        }
    }
}

}  // namespace
}  // namespace tack
