/*
 * Drives the editor in-process by queueing keys on a Console object, then checks the exit code,
 * screen rows, colours, bell count and the settings file left on disk. The fixture puts a known
 * NEWS.DAT into a scratch directory that is also the current one, so relative names work. Whole
 * sessions go through Run, while narrower tests call CheckBatch, EditorSettingsPath or SaveBatch
 * directly, some on an EditorState filled by hand. Keys must be queued before the call: a prompt
 * that finds the queue empty ends in ProgramEnd, and keys left over mean an expected prompt did
 * not come.
 */
#include "edit/editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "edit/batchfiles.h"
#include "edit/load.h"
#include "edit/save.h"
#include "support/files.h"
#include "support/text.h"

namespace tack {
namespace {

using testing::Attributes;
using testing::Row;

// Both the content written before each test and the yardstick for "unchanged". Its first four
// lines also have to come out of a save as they were, so expected files take them from here.
const std::vector<std::string> kCreatorNews = testing::CreatorNewsFile("Daily News");

// Runs each test inside its own scratch directory, which is the current one.
class EditorRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(directory_.path.empty());
        WriteFile("NEWS.DAT", CrLfLines(kCreatorNews));
    }

    std::string Here(const std::string& name) const { return directory_.File(name); }

    // Returns the editor's exit code. std::nullopt makes it prompt for a name, whereas an empty
    // string counts as a name that was given and is empty.
    int Run(const std::string& keys, const std::optional<std::string>& argument) {
        PushKeys(console_, keys);
        return RunEditor(console_, argument);
    }
    // Rows count from 1, so passing 0 exempts none and demands a wholly blank screen.
    void ExpectBlankExcept(int keptRow) const {
        for (int row = 1; row <= kScreenRows; ++row) {
            if (row != keptRow) {
                EXPECT_EQ(RowText(console_, row), Row("")) << "row " << row;
            }
        }
    }

    // Must stay declared before directory_, which is a reference into it: members are initialised
    // in declaration order.
    ScopedWorkingDir workingDir_;
    const ScopedTempDir& directory_ = workingDir_.folder;
    Console console_;
};

TEST_F(EditorRun, QuittingAtOnceAsksNothingAndLeavesTheFile) {
    EXPECT_EQ(Run("q", "NEWS.BAT"), 0);
    EXPECT_TRUE(console_.pendingKeys.empty());  // no name prompt, no save question
    EXPECT_EQ(ReadFile("NEWS.DAT"), CrLfLines(kCreatorNews));
    ExpectBlankExcept(0);
}

TEST_F(EditorRun, AnswerNLeavesTheFileAsItWas) {
    // The last N answers the save question. The Y before it belongs to the edit, so the session
    // has a change to throw away.
    EXPECT_EQ(Run("9YR"
                  "q"
                  "N",
                  "NEWS.BAT"),
              0);
    EXPECT_TRUE(console_.pendingKeys.empty());
    EXPECT_EQ(ReadFile("NEWS.DAT"), CrLfLines(kCreatorNews));
}

TEST_F(EditorRun, SavedFileTakesTheEditorsFormAndOnlyTheChangedItem) {
    // Item 1 declined keeps the border colour lines; an empty title is "/T".
    EXPECT_EQ(Run("1N"
                  "AY\r"
                  "q"
                  "Y",
                  "news.bat"),
              0);
    EXPECT_TRUE(console_.pendingKeys.empty());
    // Lines after the fourth carry the editor's own notes behind the semicolon, so even items that
    // were not edited are compared against fixed text rather than against the old file.
    EXPECT_EQ(ReadFile("NEWS.DAT"), CrLfLines({
                                        kCreatorNews[0],
                                        kCreatorNews[1],
                                        kCreatorNews[2],
                                        kCreatorNews[3],
                                        "/NN; No Border",
                                        "/C; yes we want color",
                                        "@1E@; This is the color for border",
                                        "/C; yes we want color",
                                        "@1F@; This is the color for text inside border",
                                        "NEWS.TXT; File to read in",
                                        "NEWS.SCR; File to create",
                                        "/C; Special Handling of Lines Chosen",
                                        "/T; Yes we want a title",
                                        " ; An Ending For the Bulletin",
                                        "N; This is Not a Questionaire",
                                    }));
    ExpectBlankExcept(0);
}

TEST_F(EditorRun, NameFromThePromptWhenNoArgumentIsGiven) {
    // With no keys queued the name prompt throws, which leaves its screen in place for the row
    // checks below.
    EXPECT_THROW(Run("", std::nullopt), ProgramEnd);
    EXPECT_EQ(RowText(console_, 11),
              Row(" Enter filename using Filename Format e.g. DRIVE:\\PATH\\########.###"));
    EXPECT_EQ(RowText(console_, 12),
              Row(" Please Enter Batch Filename you wish to View or Change Below: F2 = dir"));
    // Index 0 and 1 hold "^C", the 77 fill characters cover columns 3 to 79, and column 80 is not
    // checked.
    EXPECT_EQ(RowText(console_, 13).substr(2, 77), std::string(77, '\xB0'));  // after "^C"

    Console again;
    PushKeys(again, "news\rq");
    EXPECT_EQ(RunEditor(again, std::nullopt), 0);
    EXPECT_TRUE(again.pendingKeys.empty());
}

TEST_F(EditorRun, EmptyNameHaltsWithExitCode1) {
    // Esc alone, Enter alone, and Esc after some typing: the last shows that Esc drops the letters
    // already entered.
    for (const std::string keys : {"\x1b", "\r", "ab\x1b"}) {
        SCOPED_TRACE(keys);
        Console console;
        PushKeys(console, keys);
        EXPECT_EQ(RunEditor(console, std::nullopt), 1);
        EXPECT_EQ(RowText(console, 1), Row(" Program Halted By User..."));
        EXPECT_EQ(CursorRow(console), 2);
    }
    // An empty argument is an empty name too.
    EXPECT_EQ(Run("", ""), 1);
    EXPECT_EQ(RowText(console_, 1), Row(" Program Halted By User..."));
}

TEST_F(EditorRun, MissingBatchSendsBackToThePromptAndTheArgumentIsNotRetried) {
    // The missing argument costs two bells, checking and not found, and the NEWS typed next costs
    // one, which gives the 3 below.
    EXPECT_EQ(Run("NEWS\rq", "MISSING.BAT"), 0);
    EXPECT_TRUE(console_.pendingKeys.empty());
    // Checking bell of each attempt and the bell of the not-found message.
    EXPECT_EQ(console_.bellsSinceRender, 3);

    Console console;
    PushKeys(console, "ALSO\r\x1b");  // missing again, then Esc at the prompt
    EXPECT_EQ(RunEditor(console, "MISSING"), 1);
    // Two failed attempts at two bells each; leaving with Esc adds none.
    EXPECT_EQ(console.bellsSinceRender, 4);
}

TEST_F(EditorRun, NotFoundMessageFollowsTheCheckingMessage) {
    EditorState state;
    state.batchName = "gone.bat";
    state.batchPath = ToFsPath(state.batchName);
    DataLines dataLines;
    // Stale content put in on purpose: the check has to clear it even when no file is found.
    dataLines.values[0] = "left over";
    Failure failure;
    EXPECT_EQ(CheckBatch(console_, state, dataLines, failure), CheckResult::kNotFound);
    // The path is filled in on failure too. The typed "gone" keeps its case and only the extension
    // is upper case.
    EXPECT_EQ(state.settingsPath.bytes, Here("gone.DAT"));
    EXPECT_EQ(dataLines.values[0], "");

    std::string checking = " Checking for File existance and coherance of Batch file. . .";
    std::string shown = checking + " File named " + Here("gone.DAT") +
                        " is not being found -- Program Restarting! Error 1";
    // Written from row 25 on, run on and scrolled up; the line end leaves row 25 empty.
    int rows = static_cast<int>((shown.size() + 79) / 80);
    // The row count above is rounded up: 150 characters would give (150 + 79) / 80 = 2 rows, here
    // 23 and 24, with 10 blanks of padding. The real length depends on the scratch directory's
    // path.
    std::string onScreen;
    for (int row = 25 - rows; row <= 24; ++row) onScreen += RowText(console_, row);
    EXPECT_EQ(onScreen, shown + std::string(rows * 80 - shown.size(), ' '));
    EXPECT_EQ(RowText(console_, 25), Row(""));
    std::vector<int> colours = Attributes(console_, 25 - rows, 1, 80);
    // The checking message is 61 characters long, so indexes 0 to 60 are bright and index 61 is
    // the first cell of the not-found text.
    EXPECT_EQ(std::vector<int>(colours.begin(), colours.begin() + 61), std::vector<int>(61, 0x0F));
    EXPECT_EQ(colours[61], 0x07);
    EXPECT_EQ(console_.bellsSinceRender, 2);
}

TEST_F(EditorRun, SettingsPathIsTheExpandedNameCutAtTheFirstPointOfItsLastPart) {
    std::filesystem::create_directory("OLD.DIR");
    // Only points in the last part count: "OLD.DIR\NEWS" keeps its directory whole, while "A.B.C"
    // is cut to "A". An empty last part yields just ".DAT". No "sub" exists at this stage, so the
    // ".." has to resolve without it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NEWS.BAT", Here("NEWS.DAT")},
        {"NEWS", Here("NEWS.DAT")},
        {"NEWS.", Here("NEWS.DAT")},
        {"NEWS.DAT", Here("NEWS.DAT")},
        {Here("NEWS.BAT"), Here("NEWS.DAT")},
        {"sub\\..\\NEWS.BAT", Here("NEWS.DAT")},
        {"mybatch.bat", Here("mybatch.DAT")},
        {"OLD.DIR\\NEWS.BAT", Here("OLD.DIR/NEWS.DAT")},
        {"OLD.DIR\\NEWS", Here("OLD.DIR/NEWS.DAT")},
        {"OLD.DIR\\", Here("OLD.DIR/.DAT")},
        {"A.B.C", Here("A.DAT")},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(EditorSettingsPath(ToFsPath(name)).bytes, path);
    }

    // Once found, the path is the existing file's, whatever case was typed.
    std::filesystem::create_directory("Sub");
    // Directory and file now both differ in case from the name typed below.
    std::filesystem::rename("NEWS.DAT", "Sub/News.Dat");
    EditorState state;
    state.batchName = "sub/news.bat";
    state.batchPath = ToFsPath(state.batchName);
    DataLines dataLines;
    Failure failure;
    EXPECT_EQ(CheckBatch(console_, state, dataLines, failure), CheckResult::kRead);
    EXPECT_EQ(state.settingsPath.bytes, Here("Sub/News.Dat"));
    EXPECT_EQ(dataLines.values[0], "/BD");
}

TEST_F(EditorRun, BatchFoundThroughAnotherCaseIsSavedBackToTheSameFile) {
    std::filesystem::rename("NEWS.DAT", "news.dat");
    EXPECT_EQ(Run("CYq"
                  "Y",
                  "News.Bat"),
              0);
    EXPECT_FALSE(std::filesystem::exists(Here("NEWS.DAT")));
    std::string saved = ReadFile("news.dat");
    EXPECT_NE(saved.find("Y; Yes this is a Questionaire\r\n"), std::string::npos);
    // A save under the typed spelling would have left a second file next to news.dat, so exactly
    // one entry may remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_.path),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(EditorRun, SaveMessageNamesTheBatchUpperCased) {
    EditorState state;
    state.batchName = "mybatch.bat";
    state.settingsPath.bytes = Here("NEWS.DAT");
    state.settings.inputFile = "IN.TXT";
    state.settings.outputFile = "OUT.SCR";
    state.changed = true;
    PushKeys(console_, "y");
    // A Failure that tests false means success. The lower-case y is accepted as well.
    EXPECT_FALSE(SaveBatch(console_, state));
    EXPECT_EQ(state.batchName, "MYBATCH.BAT");
    std::string message = "Creating Batch File named MYBATCH.BAT";
    EXPECT_EQ(RowText(console_, 25), Row(message));
    std::vector<int> colours(80, 0x07);
    // The message takes 37 cells in 0x0F and the other 43 stay 0x07.
    std::fill(colours.begin(), colours.begin() + message.size(), 0x0F);
    EXPECT_EQ(Attributes(console_, 25, 1, 80), colours);
    EXPECT_EQ(ColourAttribute(console_), 0x07);
    EXPECT_EQ(RowText(console_, 12), Row(""));  // the question's screen was cleared
    // A colour that is off still takes two lines, "/N" and a filler, just as "/C" and its code do.
    // The file therefore has 15 lines either way and later items keep their positions.
    EXPECT_EQ(ReadFile("NEWS.DAT"), CrLfLines({
                                        kCreatorNews[0],
                                        kCreatorNews[1],
                                        kCreatorNews[2],
                                        kCreatorNews[3],
                                        "/NN; No Border",
                                        "/N; No Color to Be added for Border",
                                        "A; Do not care what is here Just Something",
                                        "/N; No Color to Be added for Text",
                                        "A; Do not care what is here Just Something",
                                        "IN.TXT; File to read in",
                                        "OUT.SCR; File to create",
                                        "/L; Using Default Left Justify",
                                        " ; No Header for this File",
                                        " ; An Ending For the Bulletin",
                                        "N; This is Not a Questionaire",
                                    }));
}

TEST_F(EditorRun, SaveQuestionOnlyWhenChanged) {
    EditorState state;
    state.batchName = "NEWS";
    state.settingsPath.bytes = Here("NEWS.DAT");
    auto before = std::filesystem::last_write_time("NEWS.DAT");
    // The queue is empty, so asking the question here would throw.
    EXPECT_FALSE(SaveBatch(console_, state));  // no key read, nothing written
    ExpectBlankExcept(0);

    state.changed = true;
    // The x is neither answer and is skipped; the n then declines.
    PushKeys(console_, "xn");
    EXPECT_FALSE(SaveBatch(console_, state));
    EXPECT_TRUE(console_.pendingKeys.empty());
    EXPECT_EQ(state.batchName, "NEWS");
    EXPECT_EQ(ReadFile("NEWS.DAT"), CrLfLines(kCreatorNews));
    // Equal content could also come from a rewrite, so the time stamp is compared too.
    EXPECT_EQ(std::filesystem::last_write_time("NEWS.DAT"), before);

    Console console;
    MoveCursor(console, 1, 12);
    // Declining left the changed flag set, so the same state asks again, and the empty queue ends
    // the program with the question still on screen.
    EXPECT_THROW(SaveBatch(console, state), ProgramEnd);
    EXPECT_EQ(RowText(console, 12),
              Row(" Changes Have been Made, Do you wish to Save them? (Y or N) ^C"));
}

TEST_F(EditorRun, FailedSaveReportsItsErrorAndLeavesNoFile) {
    std::filesystem::create_directory("gone");
    EditorState state;
    state.batchName = "NEWS";
    state.settingsPath.bytes = Here("gone/NEWS.DAT");
    state.changed = true;
    // Removed before the save, so the target's parent directory is missing when the file is to be
    // written.
    std::filesystem::remove("gone");
    PushKeys(console_, "Y");
    Failure failure = SaveBatch(console_, state);
    EXPECT_EQ(failure.code, kErrorPathNotFound);
    EXPECT_FALSE(std::filesystem::exists("gone"));
}

TEST_F(EditorRun, ReadFailureEndsWithTheRuntimeErrorReport) {
    // Reading a process's memory from its start fails with an I/O error.
    std::filesystem::create_symlink("/proc/self/mem", "BROKEN.DAT");
    // The runtime error's number is also the exit code, and no key is needed to get out.
    EXPECT_EQ(Run("", "BROKEN"), kErrorDiskRead);
    std::string report;
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string text = RowText(console_, row);
        if (text.rfind("Runtime error", 0) == 0) report = text;
    }
    // Stops here if no row matched, since the fixed positions below need a full 80-character row.
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.substr(0, 18), "Runtime error 100 ");
    // "Runtime error 100" fills indexes 0 to 16 and " at " starts at 17. Four characters then
    // stand on each side of the colon at 25, the full stop is at 30, and 49 blanks complete the
    // 80. The address itself is left unchecked.
    EXPECT_EQ(report.find(" at "), 17u);
    EXPECT_EQ(report[25], ':');
    EXPECT_EQ(report.substr(31, 49), std::string(49, ' '));
    EXPECT_EQ(report[30], '.');
}

}  // namespace
}  // namespace tack
