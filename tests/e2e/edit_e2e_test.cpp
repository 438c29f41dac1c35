// tackedit on an 80 x 25 pseudo-terminal: batches opened by name, items
// changed as a user would, the save question, the files left behind, and
// what tackgen makes of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bulletin/settingsfile.h"
#include "harness.h"
#include "support/files.h"
#include "support/requiredfile.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPad = "\u2591";  // code 176, the input line's pad character
const std::string kItemPrompt = "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits):";
const std::string kSaveQuestion = " Changes Have been Made, Do you wish to Save them? (Y or N)";
const std::string kNamePrompt =
    " Please Enter Batch Filename you wish to View or Change Below: F2 = dir";
const std::string kQuestionnaireQuestion = " Is this a Questionaire? (Y or N)";

// Expected and input bytes come from the edit directory of the test data, so a test compares whole
// files rather than picked-out fields.
std::string DataFile(const std::string& name) {
    return ReadRequiredFile(std::string(TACK_E2E_DATA) + "/edit/" + name);
}

// What the program wrote with every control sequence and blank left out: a
// text that stood on the screen only between two drawings still shows here.
std::string VisibleCharacters(const std::string& received) {
    // The control sequences are looked up in the order ControlSequences gives them, each search
    // starting behind the last one found. The text between two finds is kept. With "ab", a
    // sequence and "c d", the result is "abcd".
    std::string visible;
    std::size_t position = 0;
    for (const std::string& control : ControlSequences(received)) {
        std::size_t at = received.find(control, position);
        if (at == std::string::npos) break;
        visible += received.substr(position, at - position);
        position = at + control.size();
    }
    // The tail behind the last sequence is added by hand, since the loop copies just what stands
    // in front of a sequence. Blanks go last, so any text searched for in the result must be
    // written without them.
    visible += received.substr(position);
    visible.erase(std::remove(visible.begin(), visible.end(), ' '), visible.end());
    return visible;
}

// Each test gets its own scratch directory and a tackedit session. Helpers that use ASSERT return
// void and merely leave themselves on failure, which is why the tests wrap them in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class EditSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty path would turn directory_ / "NEWS.DAT" into a relative name, and the tests
        // would write into whatever directory they were started from.
        ASSERT_FALSE(scratch_.path.empty());
        directory_ = scratch_.path;
    }
    void TearDown() override {
        // Unmounting happens here because TearDown runs before scratch_ is destroyed, and also
        // after a failed or skipped test body. MNT_DETACH lets it succeed even if a process still
        // has the mount in use.
        for (const fs::path& mounted : mounts_) umount2(mounted.c_str(), MNT_DETACH);
    }

    void StartProgram(Session& session, const std::string& program,
                      std::vector<std::string> arguments, const fs::path& directory) {
        LaunchOptions options =
            Program(std::string(TACK_BIN_DIR) + "/" + program, std::move(arguments));
        // Batch names such as NEWS.BAT are passed without a path, so the working directory decides
        // which files the program finds and writes.
        options.workingDirectory = directory.string();
        ASSERT_TRUE(Start(session, options)) << session.error;
    }
    void StartEdit(std::vector<std::string> arguments) {
        StartProgram(Edit(), "tackedit", std::move(arguments), directory_);
    }

    // PlaySteps reports through a string: empty means all steps went through, anything else
    // appears in the failure message.
    void Play(const std::vector<Step>& steps) { ASSERT_EQ(PlaySteps(Edit(), steps), ""); }
    void WaitForRow(int row, const std::string& text) { Play({{row, text, ""}}); }
    // The listing with the cursor behind the item prompt (row 14 unless values run on).
    void WaitForListing() {
        // The prompt is 53 characters long, so column 55 leaves one blank behind it. The row is
        // taken from the cursor rather than fixed. Text and cursor are both checked, because the
        // text alone could match while the screen is still being drawn and the cursor is
        // elsewhere.
        ASSERT_TRUE(WaitForScreen(Edit(), [&](const Session& s) {
            CursorPosition cursor = Cursor(s);
            return cursor.column == 55 && RowText(s, cursor.row) == kItemPrompt;
        })) << ScreenText(Edit());
    }
    void Answer(int row, const std::string& question, const std::string& keys) {
        Play({{row, question, keys}});
    }
    // Item C answered as it stands: a dialog that changes nothing.
    void AnswerQuestionnaireUnchanged(bool isQuestionnaire) {
        // The caller must pass the value the batch already has, or the item does change. Answering
        // still counts as a change to tackedit: the tests expect the save question afterwards, so
        // this is the way to force a save with equal values.
        ASSERT_NO_FATAL_FAILURE(WaitForListing());
        TypeKeys(Edit(), "c");
        ASSERT_NO_FATAL_FAILURE(Answer(12, kQuestionnaireQuestion, isQuestionnaire ? "Y" : "N"));
    }
    // Some item must have been answered before, because an untouched batch ends on "q" without the
    // save question and the wait for it would fail. Waiting for the listing first keeps the "q"
    // from being taken as an answer to an open dialog.
    void QuitAndSave(const std::string& answer) {
        ASSERT_NO_FATAL_FAILURE(WaitForListing());
        TypeKeys(Edit(), "q");
        ASSERT_NO_FATAL_FAILURE(Answer(12, kSaveQuestion, answer));
    }
    // Call this before checking the last screen, the terminal modes or the files, so that the
    // program has finished with them. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    int ExitCode() {
        ExitStatus status = WaitForExit(Edit());
        EXPECT_TRUE(status.ended) << ScreenText(Edit());
        return status.code;
    }
    void ExpectTerminalGivenBack() {
        EXPECT_EQ(StateOf(Edit()), kTerminalGivenBack);
        EXPECT_EQ(ModeDifferences(Edit().modesBefore, Edit().modesAfter), "");
    }

    // The settings file with a modification time far in the past, so that any
    // rewrite shows in the time as well as in the bytes.
    void PutOldFile(const fs::path& path, const std::string& bytes) {
        WriteFile(path, bytes);
        // The time is set after the write, since writing would bring it back to the present.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    // A small tmpfs of its own below the test directory; false when mounting is not allowed.
    bool MountSmallDisk(const fs::path& path, std::string& reason) {
        fs::create_directory(path);
        // The size of 16k lets a test fill the disk with a few small writes while leaving room for
        // the settings file.
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16k") != 0) {
            reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        // The path is recorded after the mount has succeeded, so TearDown unmounts just what was
        // really mounted.
        mounts_.push_back(path);
        return true;
    }

    // The generator gets a session of its own, which leaves the screen, output and exit state of
    // the tackedit session as they were.
    int RunGenerator(const fs::path& directory, const std::string& launcher) {
        Session generator;
        StartProgram(generator, "tackgen", {launcher}, directory);
        ExitStatus status = WaitForExit(generator);
        EXPECT_TRUE(status.ended);
        return status.code;
    }

    // The session of tackedit; each run in a test gets a fresh one.
    Session& Edit() { return *session_; }
    // Needed before a second run within one test. Received output, bell count and saved modes
    // belong to the session, so the new run starts without those of the last.
    void NewSession() { session_ = std::make_unique<Session>(); }

    // Members are destroyed in reverse order, so session_ goes before scratch_ and the directory
    // outlives the session working in it.
    ScopedTempDir scratch_{"tackedit-e2e"};
    fs::path directory_;
    std::vector<fs::path> mounts_;
    std::unique_ptr<Session> session_ = std::make_unique<Session>();
};

// Changes item 9 from centering to right justification, then follows the change through the
// listing, the saved settings file and the screen file the generator builds from it.
TEST_F(EditSession, RightAlignmentSavedAndGenerated) {
    WriteFile(directory_ / "NEWS.DAT", DataFile("news.dat"));
    WriteFile(directory_ / "NEWS.TXT", DataFile("news.txt"));
    ASSERT_NO_FATAL_FAILURE(StartEdit({"NEWS.BAT"}));

    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    EXPECT_EQ(Cursor(Edit()), (CursorPosition{55, 14}));
    const std::vector<std::string> listing = {
        " Batch File Being Scrutinized is NEWS.BAT",
        "",
        "1: Is there a Border Set: YES",
        "2: Bordertype is : Double Type",
        "3: Color Type Set for Border/Line 1 ? TRUE  4: What Colors @1E@  #####",
        "5: Color Type Set for Border/Line 2 ? TRUE  6: What Colors @1F@  #####",
        "7: File Being read in is: NEWS.TXT",
        "8: File Being Created is: NEWS.SCR",
        "9: Special String Assignment? YES.  Centering Lines",
        "A: Title Daily News",
        "B: Footer NONE",
        "C: No, This is Not a Questionaire",
        "",
        kItemPrompt,
    };
    for (int row = 1; row <= 14; ++row) EXPECT_EQ(RowText(Edit(), row), listing[row - 1]);
    // Column 2 is read because the header starts with a blank in column 1.
    EXPECT_EQ(CellAt(Edit(), 2, 1).foreground, 15);  // the header is bright
    EXPECT_EQ(CellAt(Edit(), 1, 3).foreground, 7);
    // The colour sample "#####" fills columns 66 to 70 and is painted with one blank on either
    // side, hence 65 to 71. In @1E@ the first hex digit is the background, 1, and the second the
    // foreground, E or 14; @1F@ gives 1 and 15. Columns 64 and 72 below must be back on black.
    for (int column = 65; column <= 71; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(CellAt(Edit(), column, 5).foreground, 14);
        EXPECT_EQ(CellAt(Edit(), column, 5).background, 1);
        EXPECT_EQ(CellAt(Edit(), column, 6).foreground, 15);
        EXPECT_EQ(CellAt(Edit(), column, 6).background, 1);
    }
    EXPECT_EQ(CellAt(Edit(), 64, 5).background, 0);
    EXPECT_EQ(CellAt(Edit(), 72, 5).background, 0);

    TypeKeys(Edit(), "9");
    ASSERT_NO_FATAL_FAILURE(Play({
        {12, " Do you Wish to Center or Right Margin the Lines of text? (Y or N)", "Y"},
        {12, " Enter C for Center,  R for Right, L For Left Justify [C, R, L]", "R"},
    }));
    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    EXPECT_EQ(RowText(Edit(), 9),
              "9: Special String Assignment? YES.  Right Justification of Lines.");
    ASSERT_NO_FATAL_FAILURE(QuitAndSave("Y"));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ScreenText(Edit()), "");
    // The screen is empty at the end, so this message can be found just in the raw output. It
    // names NEWS.BAT although the file rewritten is NEWS.DAT.
    EXPECT_NE(Edit().received.find("Creating Batch File named NEWS.BAT"), std::string::npos);
    ExpectTerminalGivenBack();
    EXPECT_EQ(ReadFile(directory_ / "NEWS.DAT"), DataFile("news-right.dat"));
    // The exact set of names shows that the save left no temporary or backup file and created no
    // NEWS.BAT.
    EXPECT_EQ(Names(directory_), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT"}));

    // The generator now sets every line flush with the right margin.
    ASSERT_EQ(RunGenerator(directory_, "NEWS.BAT"), 0);
    std::vector<std::string> screenFile = SplitLines(ReadFile(directory_ / "NEWS.SCR"));
    std::vector<std::size_t> ends;
    // The three texts are 28, 2 and 24 characters long. Ending at the same position is therefore
    // possible only if each got a different number of blanks in front.
    for (const std::string text :
         {"Good morning to every reader", "Hi", "The market opens at nine"}) {
        SCOPED_TRACE(text);
        auto line = std::find_if(screenFile.begin(), screenFile.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
        ASSERT_NE(line, screenFile.end());
        std::size_t start = line->find(text);
        ends.push_back(start + std::string(text).size());
        // The 4 skips the colour code itself. The first non-blank behind it must be the text, so
        // nothing but padding stands between the two.
        EXPECT_EQ(line->find_first_not_of(' ', line->find("@1F@") + 4), start);
    }
    EXPECT_EQ(ends[0], ends[1]);
    EXPECT_EQ(ends[1], ends[2]);
}

TEST_F(EditSession, QuittingAtOnceLeavesTheFileUntouched) {
    PutOldFile(directory_ / "NEWS.DAT", DataFile("news.dat"));
    // The time is read back from the file instead of being computed, because a file system may
    // store it more coarsely than the clock gives it.
    auto written = fs::last_write_time(directory_ / "NEWS.DAT");
    ASSERT_NO_FATAL_FAILURE(StartEdit({"NEWS.BAT"}));
    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    TypeKeys(Edit(), "q");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ScreenText(Edit()), "");
    // An empty last screen would not show that the question was skipped, so all the output is
    // searched, in the blank-free form VisibleCharacters yields.
    EXPECT_EQ(VisibleCharacters(Edit().received).find("ChangesHavebeenMade"), std::string::npos);
    ExpectTerminalGivenBack();
    EXPECT_EQ(ReadFile(directory_ / "NEWS.DAT"), DataFile("news.dat"));
    EXPECT_EQ(fs::last_write_time(directory_ / "NEWS.DAT"), written);
    EXPECT_EQ(Names(directory_), (std::set<std::string>{"NEWS.DAT"}));
}

TEST_F(EditSession, ChangesAnsweredNLeaveTheFileUntouched) {
    PutOldFile(directory_ / "NEWS.DAT", DataFile("news.dat"));
    auto written = fs::last_write_time(directory_ / "NEWS.DAT");
    ASSERT_NO_FATAL_FAILURE(StartEdit({"NEWS.BAT"}));
    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    TypeKeys(Edit(), "c");
    ASSERT_NO_FATAL_FAILURE(Answer(12, kQuestionnaireQuestion, "Y"));
    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    // This proves that the change had reached the batch in memory, so the untouched file below is
    // due to the answer N.
    EXPECT_EQ(RowText(Edit(), 12), "C: Yes, This is a Questionaire");
    ASSERT_NO_FATAL_FAILURE(QuitAndSave("N"));
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ScreenText(Edit()), "");
    EXPECT_EQ(ReadFile(directory_ / "NEWS.DAT"), DataFile("news.dat"));
    EXPECT_EQ(fs::last_write_time(directory_ / "NEWS.DAT"), written);
}

TEST_F(EditSession, MissingBatchArgumentIsReportedThenTheNameIsAsked) {
    WriteFile(directory_ / "NEWS.DAT", DataFile("news.dat"));
    ASSERT_NO_FATAL_FAILURE(StartEdit({"MISSING.BAT"}));
    ASSERT_NO_FATAL_FAILURE(WaitForRow(12, kNamePrompt));
    // The prompt row can be complete before the input line is drawn, so the test waits for the
    // cursor at the start of that line before reading rows 11 and 13.
    ASSERT_TRUE(WaitForScreen(Edit(), [](const Session& s) {
        return Cursor(s) == CursorPosition{1, 13};
    })) << ScreenText(Edit());
    EXPECT_EQ(RowText(Edit(), 11),
              " Enter filename using Filename Format e.g. DRIVE:\\PATH\\########.###");
    std::string pads;
    // The pad is several bytes long in UTF-8, so it is appended as a string. The 79 pads leave the
    // last of the 80 columns free.
    for (int i = 0; i < 79; ++i) pads += kPad;
    EXPECT_EQ(RowText(Edit(), 13), pads);
    // The message stood on the screen before the prompt cleared it, with its bell.
    std::string seen = VisibleCharacters(Edit().received);
    // The path is inserted as it is while the output has lost its blanks, so this match needs a
    // scratch path without blanks.
    std::string message = "Filenamed" + (directory_ / "MISSING.DAT").string() +
                          "isnotbeingfound--ProgramRestarting!Error1";
    std::size_t at = seen.find(message);
    EXPECT_NE(at, std::string::npos) << seen;
    // If the checking message were missing, find would give npos, which is not less than any
    // position, so this line also fails then.
    EXPECT_LT(seen.find("CheckingforFileexistanceandcoheranceofBatchfile...", 0), at);
    EXPECT_EQ(Edit().bells, 2);

    // The name typed now is used; the argument is not tried again.
    TypeKeys(Edit(), "news\r");
    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    // The header shows the name as typed, without an extension, although the settings come from
    // NEWS.DAT.
    EXPECT_EQ(RowText(Edit(), 1), " Batch File Being Scrutinized is news");
    EXPECT_EQ(Edit().bells, 3);
    // Escape at the item prompt is a normal end with code 0; at the filename prompt it halts the
    // program with code 1.
    TypeKeys(Edit(), "\x1b");
    EXPECT_EQ(ExitCode(), 0);
}

TEST_F(EditSession, EscAtTheFirstPromptHalts) {
    ASSERT_NO_FATAL_FAILURE(StartEdit({}));
    ASSERT_NO_FATAL_FAILURE(WaitForRow(12, kNamePrompt));
    ASSERT_TRUE(WaitForScreen(Edit(), [](const Session& s) {
        return Cursor(s) == CursorPosition{1, 13};
    }));
    TypeKeys(Edit(), "\x1b");
    EXPECT_EQ(ExitCode(), 1);
    EXPECT_EQ(ScreenText(Edit()), " Program Halted By User...\n");
    ExpectTerminalGivenBack();
}

TEST_F(EditSession, BatchFoundThroughAnotherLetterCaseIsSavedToThatFile) {
    WriteFile(directory_ / "news.dat", DataFile("news.dat"));
    ASSERT_NO_FATAL_FAILURE(StartEdit({"NEWS.BAT"}));
    ASSERT_NO_FATAL_FAILURE(WaitForListing());
    TypeKeys(Edit(), "C");
    ASSERT_NO_FATAL_FAILURE(Answer(12, kQuestionnaireQuestion, "Y"));
    ASSERT_NO_FATAL_FAILURE(QuitAndSave("Y"));
    EXPECT_EQ(ExitCode(), 0);
    // A save under the name as typed would leave a second file, NEWS.DAT, beside news.dat and
    // break this comparison.
    EXPECT_EQ(Names(directory_), (std::set<std::string>{"news.dat"}));
    std::vector<std::string> lines = SplitLines(ReadFile(directory_ / "news.dat"));
    ASSERT_EQ(lines.size(), 15u);
    // The fifteenth line holds the value in front of the semicolon and a remark behind it; both
    // must follow the changed answer.
    EXPECT_EQ(lines[14], "Y; Yes this is a Questionaire");
}

struct FailedSaveCase {
    std::string name;
    bool fillDisk;  // otherwise the file system is made read-only
    int exitCode;
};

TEST_F(EditSession, FailedSaveEndsWithItsErrorAndKeepsTheOldFile) {
    const std::vector<FailedSaveCase> cases = {
        {"full disk", true, 101},
        {"read-only file system", false, 5},
    };
    for (const FailedSaveCase& failed : cases) {
        SCOPED_TRACE(failed.name);
        // Both disks stay mounted until TearDown, so each case needs a directory of its own.
        fs::path disk = directory_ / (failed.fillDisk ? "full" : "readonly");
        std::string reason;
        if (!MountSmallDisk(disk, reason)) GTEST_SKIP() << reason;
        // The settings file must be written first, as neither a full nor a read-only disk would
        // take it afterwards.
        WriteFile(disk / "NEWS.DAT", DataFile("news.dat"));
        std::set<std::string> namesBefore = {"NEWS.DAT"};
        if (failed.fillDisk) {
            int filler = open((disk / "FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(filler, 0);
            char block[512] = {};
            // A short write still counts as progress. The loop ends when write returns 0 or -1,
            // which is when no further byte fits.
            while (write(filler, block, sizeof block) > 0) {
            }
            close(filler);
            namesBefore.insert("FILLER");
        } else {
            ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
        }

        NewSession();
        // The full path is given because the program still starts in directory_, not on the small
        // disk.
        ASSERT_NO_FATAL_FAILURE(StartEdit({(disk / "NEWS.BAT").string()}));
        ASSERT_NO_FATAL_FAILURE(AnswerQuestionnaireUnchanged(false));
        ASSERT_NO_FATAL_FAILURE(QuitAndSave("Y"));
        EXPECT_EQ(ExitCode(), failed.exitCode);
        std::string screen = ScreenText(Edit());
        char report[32];
        // The code is padded to three digits: 5 is looked for as "Runtime error 005 at ", 101 as
        // "Runtime error 101 at ".
        std::snprintf(report, sizeof report, "Runtime error %03d at ", failed.exitCode);
        EXPECT_NE(screen.find(report), std::string::npos) << screen;
        ExpectTerminalGivenBack();
        // On the full disk this would fail if saving emptied the old file before the new contents
        // were stored.
        EXPECT_EQ(ReadFile(disk / "NEWS.DAT"), DataFile("news.dat"));
        EXPECT_EQ(Names(disk), namesBefore);
    }
}

// The batches tackmake writes: no border (and so no colours), each kind with
// both colours, each justification or none, title and footer with or without
// text, questionnaire or not.
std::vector<BatchSettings> CreatorBatches() {
    auto batch = [](char style, std::string borderColor, std::string textColor, char justification,
                    bool hasTitle, std::string title, std::string footer, bool isQuestionnaire) {
        BatchSettings settings;
        // A zero style means no border and switches both colours off too; a zero justification
        // likewise turns justifyOn off. The title has a separate flag, so the 'B' batch can have a
        // title that is switched on but empty.
        settings.hasBorder = style != '\0';
        settings.borderStyle = style;
        settings.borderColorOn = settings.hasBorder;
        settings.borderColor = borderColor;
        settings.textColorOn = settings.hasBorder;
        settings.textColor = textColor;
        settings.inputFile = "NEWS.TXT";
        settings.outputFile = "NEWS.SCR";
        settings.justifyOn = justification != '\0';
        settings.justification = justification;
        settings.hasTitle = hasTitle;
        settings.title = title;
        settings.footer = footer;
        settings.isQuestionnaire = isQuestionnaire;
        return settings;
    };
    const std::string longText(75, 'w');
    return {
        batch('\0', "", "", '\0', false, "", "", false),
        batch('D', "@1E@", "@1F@", 'C', true, "Daily News", "", false),
        batch('S', "@07@", "@70@", 'R', false, "", "The End", true),
        batch('B', "@4F@", "@0A@", 'L', true, "", "x", false),
        batch('L', "@2E@", "@3B@", '\0', true, longText, longText, true),
        batch('P', "@5D@", "@6C@", 'C', true, "Paper", "Bye", false),
        batch('C', "@1E@", "@1F@", 'R', false, "", "", true),
        batch('X', "@7F@", "@00@", '\0', true, "Starred", "", false),
        batch('\xDB', "@1B@", "@1F@", 'L', false, "", "Solid", true),
        batch('\0', "", "", 'R', true, "Plain", "End", true),
    };
}

TEST_F(EditSession, CreatorBatchesSavedUnchangedDifferOnlyInTheirComments) {
    const std::string text = "First line of the bulletin\r\nA\r\n\f\r\nA second page\r\n";
    for (const BatchSettings& settings : CreatorBatches()) {
        std::vector<std::string> written = SettingsFileLines(settings, SettingsWriter::kCreator);
        SCOPED_TRACE(written[4] + " | " + written[11] + " | " + written[12] + " | " + written[14]);
        std::string created = CrLfLines(written);
        fs::path byCreator = directory_ / "creator";
        fs::path byEditor = directory_ / "editor";
        // Both directories are rebuilt for each batch, so a NEWS.SCR from the previous round
        // cannot pass for a new one.
        fs::remove_all(byCreator);
        fs::remove_all(byEditor);
        fs::create_directory(byCreator);
        fs::create_directory(byEditor);
        for (const fs::path& place : {byCreator, byEditor}) {
            WriteFile(place / "NEWS.DAT", created);
            WriteFile(place / "NEWS.TXT", text);
        }

        NewSession();
        StartProgram(Edit(), "tackedit", {"NEWS.BAT"}, byEditor);
        ASSERT_NO_FATAL_FAILURE(AnswerQuestionnaireUnchanged(settings.isQuestionnaire));
        ASSERT_NO_FATAL_FAILURE(QuitAndSave("Y"));
        ASSERT_EQ(ExitCode(), 0) << ScreenText(Edit());

        std::vector<std::string> saved = SplitLines(ReadFile(byEditor / "NEWS.DAT"));
        ASSERT_EQ(saved.size(), 15u);
        for (std::size_t line = 0; line < 15; ++line) {
            SCOPED_TRACE("line " + std::to_string(line + 1) + ": " + saved[line]);
            // The first four lines must match in full. From the fifth on just the part before the
            // semicolon counts: "Y; Yes this is a Questionaire" is compared as "Y". A line without
            // a semicolon is compared whole, since substr then runs to its end.
            if (line < 4) {
                EXPECT_EQ(saved[line], written[line]);
            } else {
                EXPECT_EQ(saved[line].substr(0, saved[line].find(';')),
                          written[line].substr(0, written[line].find(';')));
            }
        }

        ASSERT_EQ(RunGenerator(byCreator, "NEWS.BAT"), 0);
        ASSERT_EQ(RunGenerator(byEditor, "NEWS.BAT"), 0);
        std::string screenFile = ReadFile(byCreator / "NEWS.SCR");
        // Without this check, two empty results would count as equal below.
        EXPECT_FALSE(screenFile.empty());
        EXPECT_EQ(ReadFile(byEditor / "NEWS.SCR"), screenFile);
    }
}

}  // namespace
}  // namespace tack::e2e
