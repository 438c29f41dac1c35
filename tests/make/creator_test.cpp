/*
 * Runs whole sessions of the creator, which asks for names, border, colours, justification, title,
 * footer and questionnaire and then writes a settings file and a launcher batch file. Keys are
 * queued on a Console before RunCreator starts; it returns an exit code once the session is over,
 * or throws ProgramEnd when the keys run out at a question. The tests then compare the written
 * files byte for byte, or read rows and cells of the console. Keys must follow the order of the
 * questions exactly, since one too many or too few shifts the later answers to other questions.
 * Two tests without a session check the name rules.
 */
#include "make/creator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bulletin/settingslines.h"
#include "support/requiredfile.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

// A function key arrives as two characters, a zero and then its scan code. The explicit length is
// needed because a string built from the bare literal would stop at the zero and be empty.
const std::string kF1("\0\x3b", 2);
const std::string kF2("\0\x3c", 2);
constexpr char kEsc = 27;

using testing::SettingsLines;

// The launcher passes the settings file's name as its only argument, which is why a batch name
// with a space is refused.
const std::string kNewsLauncher = CrLfLines({"@Echo Off", "TACKGEN NEWS.DAT"});

// The keys of a whole session after the batch name and the two file names:
// no border, no justification, no title, no footer, not a questionnaire.
const std::string kPlainAnswers = "NNNNN";

// The data lines after kPlainAnswers, in file order: entries 0 to 4 are border and colours, 5 and
// 6 the file names, 7 the justification, 8 the title, 9 the footer and 10 the questionnaire. Tests
// copy the list and replace entries by index, so a line added or moved here changes those indexes
// too. The texts are compared byte for byte, spelling included.
const std::vector<std::string> kPlainDataLines = {
    "/NN; No Border",
    "/N; No Color to Be added for Border",
    "A; Do not care what is here Just Something",
    "/N; No Color to Be added for Text",
    "A; Do not care what is here Just Something",
    "NEWS.TXT; File to read in",
    "NEWS.SCR; File to create",
    "/L; Using Default Left Justify",
    " ; No Title Header for this File.",
    " ; No Ending For the Bulletin",
    "N; No This is Not a Questionaire",
};

// Each test runs in a fresh directory of its own, the working directory restored after it.
class CreatorSession : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body, so without a directory of its own a test does not
    // go on to write files.
    void SetUp() override { ASSERT_FALSE(directory_.empty()); }

    // Runs the creator on the keys to its end and returns its exit code.
    int Run(const std::string& keys) {
        // The keys must answer the session to its end: if they run out, RunCreator throws
        // ProgramEnd instead of returning, and the test fails on the exception.
        PushKeys(console_, keys);
        return RunCreator(console_);
    }
    // Runs the creator until the keys are used up in the middle of a question.
    void RunUntilKeysEnd(const std::string& keys) {
        PushKeys(console_, keys);
        EXPECT_THROW(RunCreator(console_), ProgramEnd);
    }

    std::vector<std::string> FilesHere() const { return scratch_.folder.Names(); }
    // Looks at characters only; colours left on the screen do not count. Rows are numbered from 1.
    bool ScreenIsBlank() const {
        for (int row = 1; row <= kScreenRows; ++row) {
            if (RowText(console_, row) != std::string(kScreenColumns, ' ')) return false;
        }
        return true;
    }

    Console console_;
    // Must stay declared before directory_, which is initialised from it: members are initialised
    // in the order of their declaration.
    ScopedWorkingDir scratch_{"tackmake"};
    fs::path directory_ = scratch_.folder.path;
};

TEST(CreatorNames, LauncherAndSettingsNamesFollowTheTypedName) {
    struct Case {
        std::string typed;
        std::string launcher;
        std::string settings;
    };
    // Only dots after the last "\" or "/" count. "C:\V1.0\NEWS" therefore has no extension and
    // gets .BAT, while "NEWS.CMD" keeps its own. The settings name is cut at the first of those
    // dots, not the last: "A.B.C" gives "A.DAT".
    const Case cases[] = {
        {"NEWS", "NEWS.BAT", "NEWS.DAT"},
        {"c:\\bats\\news", "c:\\bats\\news.BAT", "c:\\bats\\news.DAT"},
        {"NEWS.CMD", "NEWS.CMD", "NEWS.DAT"},
        {"C:\\V1.0\\NEWS", "C:\\V1.0\\NEWS.BAT", "C:\\V1.0\\NEWS.DAT"},
        {"C:/V1.0/NEWS.CMD", "C:/V1.0/NEWS.CMD", "C:/V1.0/NEWS.DAT"},
        {"V1.0\\A.B", "V1.0\\A.B", "V1.0\\A.DAT"},
        {"news.bat", "news.bat", "news.DAT"},
        {"A.B.C", "A.B.C", "A.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string launcher = LauncherName(c.typed);
        EXPECT_EQ(launcher, c.launcher);
        EXPECT_EQ(CreatorSettingsName(launcher), c.settings);
    }
}

TEST(CreatorNames, BatchNamesThatWouldBreakTheLauncherAreRefused) {
    struct Case {
        std::string name;
        bool usable;
    };
    // The DAT extension is refused in any mix of letter case, but only as the last extension of
    // the file's own name. The 0x82 case matters where char is signed: the letter is then a
    // negative number, and a plain test for codes below 32 would take it for a control code.
    const Case cases[] = {
        {"NEWS.BAT", true},
        {"c:\\bats\\news.BAT", true},
        {"C:\\X.DAT\\NEWS", true},  // DAT names a directory here, not the launcher's extension
        {"NEWS.DAT.BAT", true},
        {"CAF\x82.BAT", true},  // code page 437 letters are ordinary characters
        {"(NEWS)-1.BAT", true},
        {"NEWS.DAT", false},
        {"news.dat", false},
        {"C:\\BATS\\News.Dat", false},
        {"MY NEWS.BAT", false},
        {"NEWS.BAT ", false},
        {"NEWS\t.BAT", false},
        {std::string("NE\x01WS.BAT"), false},
        {"A&B.BAT", false},
        {"A|B.BAT", false},
        {"A<B.BAT", false},
        {"A>B.BAT", false},
        {"A^B.BAT", false},
        {"A%B.BAT", false},
        {"A\"B.BAT", false},
        {"A;B.BAT", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUsableBatchName(c.name), c.usable);
    }
}

TEST_F(CreatorSession, RoadOfOneBulletinWritesBothFilesAndClearsTheScreen) {
    // NEWS.TXT is never created in this test, and the session still succeeds: the creator stores
    // the input name without needing the file.
    std::string keys = "NEWS\rNEWS.TXT\rNEWS.SCR\r";
    keys += "YD";  // double border
    keys +=
        "E1"
        "F1";                  // yellow on blue, white on blue
    keys += "YC";              // centred
    keys += "YWeekly News\r";  // a title
    keys += "NN";              // no footer, not a questionnaire
    EXPECT_EQ(Run(keys), 0);
    // No key left over means that the session asked exactly the questions answered here.
    EXPECT_TRUE(console_.pendingKeys.empty());
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(testing::CreatorNewsFile("Weekly News")));
    EXPECT_EQ(ReadRequiredFile("NEWS.BAT"), kNewsLauncher);
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"NEWS.BAT", "NEWS.DAT"}));
    EXPECT_TRUE(ScreenIsBlank());
    EXPECT_EQ(CursorColumn(console_), 1);
    EXPECT_EQ(CursorRow(console_), 1);
}

TEST_F(CreatorSession, NamesAreStoredAsTypedAndExistingFilesReplaced) {
    fs::create_directory("bats");
    {
        // The old text is longer than the new one, so a launcher written over it without
        // truncation would keep a tail and fail the comparison. The inner block closes the stream
        // before the creator runs.
        std::ofstream old("bats/news.BAT", std::ios::binary);
        old << "old launcher, much longer than the new one\r\n";
    }
    // The typed backslash leads into the directory bats on disk, while the launcher's text keeps
    // the backslash and the small letters as typed.
    EXPECT_EQ(Run("bats\\news\rin\\Text.txt\rOut.Scr\r" + kPlainAnswers), 0);
    std::vector<std::string> dataLines = kPlainDataLines;
    dataLines[5] = "in\\Text.txt; File to read in";
    dataLines[6] = "Out.Scr; File to create";
    EXPECT_EQ(ReadRequiredFile("bats/news.DAT"), CrLfLines(SettingsLines(dataLines)));
    EXPECT_EQ(ReadRequiredFile("bats/news.BAT"),
              CrLfLines({"@Echo Off", "TACKGEN bats\\news.DAT"}));
}

TEST_F(CreatorSession, BatchNameScreenComesAgainUntilANameIsUsable) {
    std::string keys;
    keys += "\r";                       // empty
    // The std::string is needed: adding a char to the bare literal would move a pointer instead of
    // appending the key.
    keys += std::string("OLD") + kEsc;  // Esc empties the field
    keys += "NEWS.DAT\r";               // the launcher would replace the settings file
    keys += "news.Dat\r";
    keys += "MY NEWS\r";  // the launcher would pass two arguments
    keys += "A&B\r";
    // The first usable name. Had one of the names above been accepted, these keys would answer
    // later questions and other files would stand in the directory.
    keys += "NEWS\rNEWS.TXT\rNEWS.SCR\r" + kPlainAnswers;
    EXPECT_EQ(Run(keys), 0);
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"NEWS.BAT", "NEWS.DAT"}));
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(kPlainDataLines)));
    EXPECT_EQ(ReadRequiredFile("NEWS.BAT"), kNewsLauncher);
}

TEST_F(CreatorSession, RefusedBatchNameShowsTheBatchNameScreenAgain) {
    // The keys end at the batch name question asked for the second time. The creator then shows
    // "^C" in the first two columns of the field, so column 3 is the first one that shows the
    // empty field's fill character, 176; with the refused name still there it would be a "W".
    RunUntilKeysEnd("NEWS.DAT\r");
    EXPECT_EQ(RowText(console_, 11).substr(0, 69),
              " Please Enter The Batch File Name you Wish to Create Below: F2 = Dir ");
    // The field is drawn afresh: the refused name is gone.
    EXPECT_EQ(static_cast<unsigned char>(CellAt(console_, 3, 12).character), 176);
    EXPECT_TRUE(FilesHere().empty());
}

TEST_F(CreatorSession, FileNameQuestionsComeAgainUntilBothDiffer) {
    std::string keys = "NEWS\r";
    // An empty input name is not refused at once: the output name is still asked, and then both
    // questions come again. Each refused try therefore needs two answers.
    keys += "\rOUT.SCR\r";     // no input file
    keys += "IN.TXT\r\r";      // no output file
    keys += "a.txt\ra.txt\r";  // the same name twice
    keys += "a.txt\rA.TXT\r";  // letter case counts
    keys += kPlainAnswers;
    EXPECT_EQ(Run(keys), 0);
    std::vector<std::string> dataLines = kPlainDataLines;
    dataLines[5] = "a.txt; File to read in";
    dataLines[6] = "A.TXT; File to create";
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(dataLines)));
}

TEST_F(CreatorSession, FileNamesWithControlCodesAreAskedAgainWithABeep) {
    // Unlike an empty name, a name with a control code is refused on its own question: the input
    // name is given again before the output name is asked.
    std::string keys = "NEWS\r";
    keys += "NEWS\x1a.TXT\r";  // Ctrl+Z would end NEWS.DAT for every reader: refused
    keys += "NEWS.TXT\r";
    keys += "\x01\r";  // the output name too
    keys += "NEWS.SCR\r";
    keys += kPlainAnswers;
    EXPECT_EQ(Run(keys), 0);
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(kPlainDataLines)));
    // One beep for each refused name, the input and the output.
    EXPECT_EQ(console_.bellsSinceRender, 2);
}

TEST_F(CreatorSession, AnswersAfterTheBorderFillTheirDataLines) {
    struct Case {
        std::string name;
        std::string answers;  // justification, title, footer, questionnaire
        std::string justificationLine;
        std::string titleLine;
        std::string footerLine;
        std::string questionnaireLine;
    };
    // More than the 70 characters the entry prompt names; the data line must still hold all 100.
    const std::string longTitle(100, 'T');
    // Wrong keys at a letter question are skipped: in "Yx1R" the x and the 1 do nothing and R
    // chooses the right margin. An empty title still counts as a title and gives a bare "/T",
    // while an empty footer gives the same line as no footer at all. A semicolon in the title is
    // stored as it is, although one also stands between the value and its remark.
    const Case cases[] = {
        {"all declined", "NNNN", "/L; Using Default Left Justify",
         " ; No Title Header for this File.", " ; No Ending For the Bulletin",
         "N; No This is Not a Questionaire"},
        {"left chosen with a small letter",
         "Yl"
         "NNN",
         "/L; Special Handling of Lines Chosen", " ; No Title Header for this File.",
         " ; No Ending For the Bulletin", "N; No This is Not a Questionaire"},
        {"right after wrong keys",
         "Yx1R"
         "NNY",
         "/R; Special Handling of Lines Chosen", " ; No Title Header for this File.",
         " ; No Ending For the Bulletin", "Y; Yes This is a Questionaire"},
        {"empty title",
         "N"
         "Y\r"
         "NN",
         "/L; Using Default Left Justify", "/T; Yes we want a title",
         " ; No Ending For the Bulletin", "N; No This is Not a Questionaire"},
        {"long title stored whole",
         "N"
         "Y" +
             longTitle +
             "\r"
             "NN",
         "/L; Using Default Left Justify", "/T" + longTitle + "; Yes we want a title",
         " ; No Ending For the Bulletin", "N; No This is Not a Questionaire"},
        {"title with a semicolon",
         "N"
         "YA;B\r"
         "NN",
         "/L; Using Default Left Justify", "/TA;B; Yes we want a title",
         " ; No Ending For the Bulletin", "N; No This is Not a Questionaire"},
        {"empty footer is no footer",
         "NN"
         "Y\r"
         "N",
         "/L; Using Default Left Justify", " ; No Title Header for this File.",
         " ; No Ending For the Bulletin", "N; No This is Not a Questionaire"},
        {"footer",
         "NN"
         "YThe End\r"
         "Y",
         "/L; Using Default Left Justify", " ; No Title Header for this File.",
         "The End; An Ending For the Bulletin", "Y; Yes This is a Questionaire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console console;
        // The N after the three names declines the border, so the case's answers start at the
        // justification question.
        PushKeys(console, "NEWS\rNEWS.TXT\rNEWS.SCR\rN" + c.answers);
        // The cases share one directory and each run replaces NEWS.DAT. Stopping on a failed run
        // keeps the file of the case before from being compared.
        ASSERT_EQ(RunCreator(console), 0);
        EXPECT_TRUE(console.pendingKeys.empty());
        std::vector<std::string> dataLines = kPlainDataLines;
        dataLines[7] = c.justificationLine;
        dataLines[8] = c.titleLine;
        dataLines[9] = c.footerLine;
        dataLines[10] = c.questionnaireLine;
        EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(dataLines)));
    }
}

TEST_F(CreatorSession, BorderKindsAndColoursFillTheirDataLines) {
    struct Case {
        std::string name;
        std::string answers;                   // border dialog, colour dialogs
        std::vector<std::string> borderLines;  // D1 to D5
    };
    // Colours are typed letter first and background second but stored the other way round: "70"
    // becomes @07@ and "A4" becomes @4A@. As a special character "s" is refused, since /BS is
    // already the single border's line. "x" is then withdrawn with N before "#" is confirmed with
    // Y. In the last case the space leaves the F1 list, and the "x" typed after it is stored as a
    // capital.
    const Case cases[] = {
        {"no border asks no colour",
         "N",
         {"/NN; No Border", "/N; No Color to Be added for Border",
          "A; Do not care what is here Just Something", "/N; No Color to Be added for Text",
          "A; Do not care what is here Just Something"}},
        {"single border",
         "YS"
         "70"
         "e1",
         {"/BS;  Yes We have a Border", "/C; yes we want color",
          "@07@; This is the color for border", "/C; yes we want color",
          "@1E@; This is the color for text inside border"}},
        {"special character after a refused one and a second thought",
         "YC"
         "s"
         "xN"
         "#Y"
         "A4"
         "07",
         {"/B#;  Yes We have a Border", "/C; yes we want color",
          "@4A@; This is the color for border", "/C; yes we want color",
          "@70@; This is the color for text inside border"}},
        {"special character list on F1",
         "YC" + kF1 +
             " "
             "xY"
             "F0"
             "F1",
         {"/BX;  Yes We have a Border", "/C; yes we want color",
          "@0F@; This is the color for border", "/C; yes we want color",
          "@1F@; This is the color for text inside border"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console console;
        // The four N decline justification, title, footer and questionnaire.
        PushKeys(console, "NEWS\rNEWS.TXT\rNEWS.SCR\r" + c.answers + "NNNN");
        ASSERT_EQ(RunCreator(console), 0);
        EXPECT_TRUE(console.pendingKeys.empty());
        std::vector<std::string> dataLines = kPlainDataLines;
        // Overwrites the first five entries, so a case has to list the five lines D1 to D5; with
        // fewer, plain lines would remain at the end of that group.
        std::copy(c.borderLines.begin(), c.borderLines.end(), dataLines.begin());
        EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(dataLines)));
    }
}

TEST_F(CreatorSession, DirectoryListingInTheMiddleOfANameKeepsTheTypedText) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // session lists the directory.
    std::ofstream("STORY.TXT") << "x\r\n";
    // F2 lists the directory; after the listing typing goes on where it stopped.
    std::string keys = "NE" + kF2 + "Y" + " " + "WS\r";
    // N asks for a mask, which Enter ends. The "x" only leaves the listing; typed into the field
    // it would give "STxORY.TXT".
    keys += "ST" + kF2 + "N" + "*.TXT\r" + "x" + "ORY.TXT\r";  // with a typed mask
    keys += "NEWS.SCR\r" + kPlainAnswers;
    EXPECT_EQ(Run(keys), 0);
    std::vector<std::string> dataLines = kPlainDataLines;
    dataLines[5] = "STORY.TXT; File to read in";
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(dataLines)));
    EXPECT_EQ(ReadRequiredFile("NEWS.BAT"), kNewsLauncher);
}

TEST_F(CreatorSession, QuestionScreensShowTheirPrompts) {
    const std::string toBorder = "NEWS\rNEWS.TXT\rNEWS.SCR\r";
    const std::string toJustification = toBorder + "N";
    struct Case {
        std::string name;
        std::string keys;  // the session until it waits on the screen
        int row;
        std::string text;  // the start of that row
    };
    // Each case stops where its keys run out, so the row is read from the screen the creator is
    // waiting on. An entry case without a final Enter, such as "NYHello", shows the text while it
    // is being typed.
    const Case cases[] = {
        {"batch name format", "", 10,
         " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###"},
        {"batch name", "", 11,
         " Please Enter The Batch File Name you Wish to Create Below: F2 = Dir"},
        {"batch name typed on row 12", "NE", 12, "NE^C\xb0"},  // ^C: the keys ran out
        {"input file format", "NEWS\r", 10,
         " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###"},
        {"input file", "NEWS\r", 11,
         " Please Now Enter the File you wish to read in Below: F2 = Dir"},
        {"output file format", "NEWS\rIN\r", 11,
         " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###"},
        {"output file", "NEWS\rIN\r", 12,
         " Please Now Enter the File you wish to Create Below: F2 = Dir"},
        {"output file typed on row 13", "NEWS\rIN\rOU", 13, "OU^C\xb0"},
        {"input file again after equal names", "NEWS\rA\rA\r", 11,
         " Please Now Enter the File you wish to read in Below: F2 = Dir"},
        {"border", toBorder, 12, " Do You Want to Have a Border? (Y or N) "},
        {"justification", toJustification, 12,
         " Do you Wish to Center or Right Margin the Lines of text? (Y or N) "},
        {"justification letter", toJustification + "Y", 12,
         " Enter C for Center, R for Right, L For Left Justify [C, R, L] "},
        {"title", toJustification + "N", 12,
         " Would You Like to Have a Title For this Bulletin? (Y or N) "},
        {"title entry prompt", toJustification + "NY", 11,
         " Please enter the Title ( Up to 70 Characters ) Below:"},
        {"title entry", toJustification + "NYHello", 12, "Title: Hello"},
        {"footer", toJustification + "NN", 12,
         " Would You Like to Have a Footer For this Bulletin? (Y or N) "},
        {"footer entry prompt", toJustification + "NNY", 11,
         " Please enter the Footer ( Up to 70 Characters ) Below:"},
        {"footer entry", toJustification + "NNYBye", 12, "Footer: Bye"},
        {"questionnaire", toJustification + "NNN", 12, " Is this a Questionaire? (Y or N) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Console console;
        PushKeys(console, c.keys);
        EXPECT_THROW(RunCreator(console), ProgramEnd);
        // Only the start of the row is compared, as the rest may hold the field's fill or other
        // text.
        EXPECT_EQ(RowText(console, c.row).substr(0, c.text.size()), c.text);
    }
    EXPECT_TRUE(FilesHere().empty());  // nothing is written before the last answer
}

TEST_F(CreatorSession, FailedLauncherLeavesTheSettingsFileAndReportsTheError) {
    // The settings file is written first, so a launcher that fails leaves a complete NEWS.DAT
    // behind. The next test fails the first of the two writes instead.
    fs::create_directory("NEWS.BAT");  // the launcher cannot replace a directory
    EXPECT_EQ(Run("NEWS\rNEWS.TXT\rNEWS.SCR\r" + kPlainAnswers), kErrorAccessDenied);
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(kPlainDataLines)));
    EXPECT_TRUE(fs::is_directory("NEWS.BAT"));
    EXPECT_TRUE(fs::is_empty("NEWS.BAT"));
    // The message stands above the report, in high intensity.
    EXPECT_EQ(RowText(console_, 23).substr(0, 34), "Creating Batch File named NEWS.BAT");
    // 0x0F is bright white on black; the report one row below must be back in the start attribute,
    // so the bright colour may not carry over.
    EXPECT_EQ(CellAt(console_, 1, 23).attribute, 0x0F);
    EXPECT_EQ(RowText(console_, 24).substr(0, 31), "Runtime error 005 at 0006:0110.");
    EXPECT_EQ(CellAt(console_, 1, 24).attribute, kStartAttribute);
}

TEST_F(CreatorSession, FailedSettingsFileWritesNoLauncher) {
    fs::create_directory("sub");
    // The settings name comes from the typed batch name, path included, so the directory that
    // blocks it has to stand in sub.
    fs::create_directory("sub/NEWS.DAT");  // the settings file cannot replace a directory
    {
        std::ofstream old("sub/NEWS.BAT", std::ios::binary);
        old << "earlier launcher\r\n";
    }
    int code = Run("sub\\NEWS\rNEWS.TXT\rNEWS.SCR\r" + kPlainAnswers);
    EXPECT_EQ(code, kErrorAccessDenied);
    // A failed settings file ends the session before the launcher is opened: an opened one would
    // have lost its earlier text.
    EXPECT_EQ(ReadRequiredFile("sub/NEWS.BAT"), "earlier launcher\r\n");
    EXPECT_NE(RowText(console_, 24).find("Runtime error 005 at "), std::string::npos);
}

TEST_F(CreatorSession, FullDiskIsADiskWriteError) {
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. That separates a
    // failed write, error 101, from a failed open, error 005 in the tests above. The creator has
    // to write through the link for the error to appear.
    fs::create_symlink("/dev/full", "NEWS.BAT");
    EXPECT_EQ(Run("NEWS\rNEWS.TXT\rNEWS.SCR\r" + kPlainAnswers), kErrorDiskWrite);
    EXPECT_EQ(ReadRequiredFile("NEWS.DAT"), CrLfLines(SettingsLines(kPlainDataLines)));
    EXPECT_EQ(RowText(console_, 24).substr(0, 31), "Runtime error 101 at 0006:0130.");
}

TEST_F(CreatorSession, MissingDirectoryIsPathNotFound) {
    // The creator makes no directories: a path that does not exist fails with the first file, so
    // neither file is written.
    EXPECT_EQ(Run("nowhere\\NEWS\rNEWS.TXT\rNEWS.SCR\r" + kPlainAnswers), kErrorPathNotFound);
    EXPECT_TRUE(FilesHere().empty());
    EXPECT_NE(RowText(console_, 24).find("Runtime error 003 at "), std::string::npos);
}

}  // namespace
}  // namespace tack
