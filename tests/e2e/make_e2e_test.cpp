// tackmake on an 80 x 25 pseudo-terminal: whole sessions typed as a user
// would, the screens at key points, the exact bytes of both files written,
// and those files run through tackgen and shown by tackvue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/cp437.h"
#include "support/files.h"
#include "support/requiredfile.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack::e2e {
namespace {

namespace fs = std::filesystem;

// The sequences a terminal of the xterm kind sends for F1 and F2; they begin with the escape byte,
// the same byte as a lone Esc key.
const std::string kF1 = "\x1bOP";
const std::string kF2 = "\x1bOQ";
const std::string kPad = "\u2591";  // code 176, the input line's pad character

const std::string kFormatLine =
    " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###";
const std::string kBatchQuestion =
    " Please Enter The Batch File Name you Wish to Create Below: F2 = Dir";
const std::string kInputQuestion = " Please Now Enter the File you wish to read in Below: F2 = Dir";
const std::string kOutputQuestion = " Please Now Enter the File you wish to Create Below: F2 = Dir";
const std::string kBorderQuestion = " Do You Want to Have a Border? (Y or N)";
const std::string kKindPrompt = " Please Enter Border type, [D, S, B, C, L, P:";
const std::string kBorderForeground =
    "Please Enter the Color you Wish the Border/Line 1 Color to Be: [0-F]";
const std::string kBorderBackground =
    " Please Now Enter the Border/Line 1 BackGround Color: [0..7]";
const std::string kTextForeground =
    "Please Enter the Color you Wish the Text/Line 2 Color to Be: [0-F]";
const std::string kTextBackground = " Please Now Enter the Text/Line 2 BackGround Color: [0..7]";
const std::string kJustifyQuestion =
    " Do you Wish to Center or Right Margin the Lines of text? (Y or N)";
const std::string kJustifyLetter = " Enter C for Center, R for Right, L For Left Justify [C, R, L]";
const std::string kTitleQuestion = " Would You Like to Have a Title For this Bulletin? (Y or N)";
const std::string kFooterQuestion = " Would You Like to Have a Footer For this Bulletin? (Y or N)";
const std::string kQuestionnaireQuestion = " Is this a Questionaire? (Y or N)";
const std::string kSpecialPrompt =
    "Enter the Special Character that you wish to use for the Border:";

// The data files have lower-case names, whatever names the session types: news.dat is what
// NEWS.DAT is compared with.
std::string DataFile(const std::string& name) {
    return ReadRequiredFile(std::string(TACK_E2E_DATA) + "/make/" + name);
}

// A blank row of the screen or the row's text from column 1.
std::string Blank() { return ""; }

// An empty input line on the row (the field drawn afresh), the cursor at its start.
Step EmptyField(int row, const std::string& keys) { return {row, Repeat(kPad, 79), keys, 1}; }

// The question is waited for with no keys, and the keys are sent once the empty field is there
// too. Typing on the question alone could come before the field is drawn.
std::vector<Step> BatchName(const std::string& keys) {
    return {{11, kBatchQuestion, ""}, EmptyField(12, keys)};
}

// The output question takes row 12, where the input field was, and its own field moves to row 13.
// The input keys must end the line with \r, or the second question does not come.
std::vector<Step> FileNames(const std::string& input, const std::string& output) {
    return {{11, kInputQuestion, ""},
            EmptyField(12, input),
            {12, kOutputQuestion, ""},
            EmptyField(13, output)};
}

// Justification, title, footer and questionnaire all declined.
const std::vector<Step> kDeclineTheRest = {{12, kJustifyQuestion, "N"},
                                           {12, kTitleQuestion, "N"},
                                           {12, kFooterQuestion, "N"},
                                           {12, kQuestionnaireQuestion, "N"}};

// The steps one after another.
std::vector<Step> Steps(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// Plays one tackmake session in a scratch folder: StartMake first, then the answers in the order
// of the questions, then a check of the end. The helpers use fatal checks, which leave just the
// helper and not the test, so the tests wrap the calls in ASSERT_NO_FATAL_FAILURE. Other programs
// run in sessions of their own but in the same folder, so they find the files tackmake wrote.
class MakeSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path.empty());
        directory_ = scratch_.path;
    }

    void StartProgram(Session& session, const std::string& program,
                      std::vector<std::string> arguments = {}) {
        // No pipes are asked for, so the program's output goes to the pseudo-terminal, where the
        // screen checks read it.
        LaunchOptions options;
        options.program = std::string(TACK_BIN_DIR) + "/" + program;
        options.arguments = std::move(arguments);
        options.workingDirectory = directory_.string();
        ASSERT_TRUE(Start(session, options)) << session.error;
    }
    void StartMake() { StartProgram(make_, "tackmake"); }

    // Waits until the question stands on its row, then types the answer.
    void Answer(int row, const std::string& question, const std::string& keys) {
        // PlaySteps gives back an empty text on success; comparing it with "" puts whatever else
        // it returns into the failure message. Empty keys turn the call into a mere wait for the
        // question.
        ASSERT_EQ(PlaySteps(make_, {{row, question, keys}}), "");
    }
    void Play(const std::vector<Step>& steps) { ASSERT_EQ(PlaySteps(make_, steps), ""); }
    void AnswerOnEmptyField(int row, const std::string& keys) { Play({EmptyField(row, keys)}); }
    void AnswerBatchName(const std::string& keys) { Play(BatchName(keys)); }
    void AnswerFileNames(const std::string& input, const std::string& output) {
        Play(FileNames(input, output));
    }
    void DeclineTheRest() { Play(kDeclineTheRest); }

    // The run ends with exit code 0 on a cleared screen, the terminal given back.
    void ExpectCleanEnd(const std::string& batchName) {
        // The end is waited for first, so that the screen, the terminal state and the modes
        // compared below are the final ones.
        ExitStatus status = WaitForExit(make_);
        ASSERT_TRUE(status.ended) << ScreenText(make_);
        EXPECT_EQ(status.code, 0) << ScreenText(make_);
        EXPECT_EQ(ScreenText(make_), "");
        EXPECT_EQ(Cursor(make_), (CursorPosition{1, 1}));
        // The message stood on row 25 while the files were written.
        EXPECT_NE(make_.received.find("Creating Batch File named " + batchName), std::string::npos);
        EXPECT_EQ(StateOf(make_), kTerminalGivenBack);
        EXPECT_EQ(ModeDifferences(make_.modesBefore, make_.modesAfter), "");
    }

    std::string FileHere(const std::string& name) const {
        return ReadRequiredFile(directory_ / name);
    }
    std::vector<std::string> FilesHere() const { return scratch_.Names(); }
    void PutFile(const std::string& name, const std::string& bytes) const {
        WriteFile(directory_ / name, bytes);
    }

    // Runs the launcher as this platform does (tackgen NAME.BAT); the screen
    // file it writes must be the expected one.
    void ExpectGeneratedScreenFile(const std::string& launcher, const std::string& screenFile,
                                   const std::string& expected) {
        // Needs the launcher and the settings file in the folder, so it comes after
        // ExpectCleanEnd. The screen file has the name typed as the output in the session; the
        // expected one is named as in the data folder.
        Session generator;
        ASSERT_NO_FATAL_FAILURE(StartProgram(generator, "tackgen", {launcher}));
        ExitStatus status = WaitForExit(generator);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0) << ScreenText(generator);
        EXPECT_EQ(FileHere(screenFile), DataFile(expected));
    }

    ScopedTempDir scratch_{"tackmake-e2e"};
    fs::path directory_;
    Session make_;
};

// Follows one bulletin through all three programs: tackmake writes the settings and the launcher,
// tackgen makes the screen file from them, and tackvue shows it.
TEST_F(MakeSession, RoadOfOneBulletin) {
    PutFile("NEWS.TXT", DataFile("news.txt"));
    ASSERT_NO_FATAL_FAILURE(StartMake());

    // The first screen: two prompt lines and the padded input line with the cursor at its start.
    ASSERT_NO_FATAL_FAILURE(Answer(11, kBatchQuestion, ""));
    EXPECT_EQ(RowText(make_, 10), kFormatLine);
    ASSERT_NO_FATAL_FAILURE(AnswerOnEmptyField(12, "NEWS\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("NEWS.TXT\r", "NEWS.SCR\r"));
    EXPECT_EQ(RowText(make_, 11), kFormatLine);

    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "Y"));
    // The prompt is awaited without a key, so the row above and the cursor are checked while the
    // program still waits for the letter.
    ASSERT_NO_FATAL_FAILURE(Answer(12, kKindPrompt, ""));
    EXPECT_EQ(RowText(make_, 11),
              " D = Double, S = Single, B = Block, C = Char, L = Line, P = Paper");
    // The prompt fills 45 columns and one blank follows it, which puts the cursor on column 47.
    EXPECT_EQ(Cursor(make_), (CursorPosition{47, 12}));
    TypeKeys(make_, "D");

    // The colour table: white labels on the eight backgrounds, then the bright
    // colours each in its own colour on black.
    ASSERT_NO_FATAL_FAILURE(Answer(4, kBorderForeground, ""));
    // An entry is 9 columns wide, so entry n starts at column 9 * n + 1 and ends at 9 * n + 9:
    // entry 7 covers columns 64 to 72. The colour checks below use the same sums.
    EXPECT_EQ(RowText(make_, 1),
              "0 =      1 =      2 =      3 =      4 =      5 =      6 =      7 =");
    EXPECT_EQ(RowText(make_, 2),
              "8 =      9 =      A =      B =      C =      D =      E =      F =");
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        ScreenCell label = CellAt(make_, 9 * n + 1, 1);
        EXPECT_EQ(label.foreground, 15);
        EXPECT_EQ(label.background, n);
        EXPECT_EQ(CellAt(make_, 9 * n + 9, 1).background, n);  // the bar runs to the entry's end
        // The second row holds the colours from 8 up: for n = 3 the entry is B at column 28, in
        // colour 11.
        ScreenCell bright = CellAt(make_, 9 * n + 1, 2);
        EXPECT_EQ(bright.foreground, n + 8);
        EXPECT_EQ(bright.background, 0);
    }
    EXPECT_EQ(RowText(make_, 3), Blank());
    // A lower-case letter is taken like the capital: e is colour 14, which the preview check below
    // expects.
    TypeKeys(make_, "e");
    // The preview: the chosen foreground (yellow) on every background.
    ASSERT_NO_FATAL_FAILURE(Answer(8, kBorderBackground, ""));
    EXPECT_EQ(RowText(make_, 6),
              "0 =      1 =      2 =      3 =      4 =      5 =      6 =      7 =");
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(CellAt(make_, 9 * n + 1, 6).foreground, 14);
        EXPECT_EQ(CellAt(make_, 9 * n + 1, 6).background, n);
    }
    TypeKeys(make_, "1");
    ASSERT_NO_FATAL_FAILURE(Play({
        {4, kTextForeground, "F"},
        {8, kTextBackground, "1"},
        {12, kJustifyQuestion, "Y"},
        {12, kJustifyLetter, "C"},
        {12, kTitleQuestion, "Y"},
        {11, " Please enter the Title ( Up to 70 Characters ) Below:", ""},
        {12, "Title:", "Weekly News\r"},
        {12, kFooterQuestion, "N"},
        {12, kQuestionnaireQuestion, "N"},
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd("NEWS.BAT"));

    // NEWS.SCR is missing on purpose: tackmake just puts the name into its files, and the screen
    // file comes from the tackgen run that follows.
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"NEWS.BAT", "NEWS.DAT", "NEWS.TXT"}));
    EXPECT_EQ(FileHere("NEWS.DAT"), DataFile("news.dat"));
    EXPECT_EQ(FileHere("NEWS.BAT"), DataFile("news.bat"));
    ASSERT_NO_FATAL_FAILURE(ExpectGeneratedScreenFile("NEWS.BAT", "NEWS.SCR", "news.scr"));

    // The bulletin as the viewer shows it: title box, double frame in yellow on
    // blue, centred text in white on blue.
    Session viewer;
    ASSERT_NO_FATAL_FAILURE(StartProgram(viewer, "tackvue", {"NEWS.SCR"}));
    ExitStatus status = WaitForExit(viewer);
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 0);
    // The title has 11 characters, and (80 - 11) / 2 rounded down leaves 34 blanks before it, so
    // its first letter is in column 35.
    EXPECT_EQ(RowText(viewer, 3), std::string(34, ' ') + "Weekly News");
    EXPECT_EQ(CellAt(viewer, 35, 3).foreground, 15);
    EXPECT_EQ(CellAt(viewer, 35, 3).background, 1);
    EXPECT_EQ(RowText(viewer, 5), "  \u2554" + Repeat("\u2550", 74) + "\u2557");
    EXPECT_EQ(CellAt(viewer, 3, 5).foreground, 14);
    EXPECT_EQ(CellAt(viewer, 3, 5).background, 1);
    // Inside the frame are 74 columns, 4 to 77. The line has 22 characters, so 26 blanks stand on
    // both sides and the text starts at column 30, where its colour is checked.
    EXPECT_EQ(RowText(viewer, 6), "  \u2551" + std::string(26, ' ') + "Club meeting on Friday" +
                                      std::string(26, ' ') + "\u2551");
    EXPECT_EQ(CellAt(viewer, 30, 6).foreground, 15);
    EXPECT_EQ(RowText(viewer, 9), "  \u255a" + Repeat("\u2550", 74) + "\u255d");
}

TEST_F(MakeSession, NoBorderAsksNoColour) {
    PutFile("plain.txt", DataFile("plain.txt"));
    ASSERT_NO_FATAL_FAILURE(StartMake());
    // In "x5r" the first two keys are not among the letters offered and have to be passed over;
    // the r is the answer. The next question comes after that.
    ASSERT_NO_FATAL_FAILURE(Play(Steps({
        BatchName("plain\r"),
        FileNames("plain.txt\r", "plain.scr\r"),
        {
            {12, kBorderQuestion, "N"},
            // Straight to the justification: no colour table.
            {12, kJustifyQuestion, "Y"},
            {12, kJustifyLetter, "x5r"},
            {12, kTitleQuestion, "N"},
            {12, kFooterQuestion, "Y"},
            {11, " Please enter the Footer ( Up to 70 Characters ) Below:", ""},
            {12, "Footer:", "The End\r"},
            {12, kQuestionnaireQuestion, "Y"},
        },
    })));
    // The typed name keeps its lower case, and the added extension is in capitals: plain becomes
    // plain.BAT and plain.DAT.
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd("plain.BAT"));

    EXPECT_EQ(FileHere("plain.DAT"), DataFile("plain.dat"));
    EXPECT_EQ(FileHere("plain.BAT"), DataFile("plain.bat"));
    ASSERT_NO_FATAL_FAILURE(ExpectGeneratedScreenFile("plain.BAT", "plain.scr", "plain.scr"));
}

TEST_F(MakeSession, SpecialCharacterBorderWithTheListOfLegalCharacters) {
    PutFile("STAR.TXT", DataFile("star.txt"));
    ASSERT_NO_FATAL_FAILURE(StartMake());
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("STAR\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("STAR.TXT\r", "STAR.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "Y"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kKindPrompt, "c"));
    // The key before F1 must not keep the list from opening.
    ASSERT_NO_FATAL_FAILURE(Answer(12, kSpecialPrompt, "s" + kF1));
    EXPECT_EQ(RowText(make_, 11), " Press the F1 key for List of Legal Characters.");

    // The list: codes 131 to 254 with their glyphs, seven to a line.
    ASSERT_TRUE(WaitForText(make_, "These Plus all Keyboard keys are Legal for character."))
        << ScreenText(make_);
    for (int line = 1; line <= 18; ++line) {
        SCOPED_TRACE(line);
        std::string expected = "     ";
        int first = 131 + 7 * (line - 1);
        int last = line < 18 ? first + 6 : 254;
        for (int code = first; code <= last; ++code) {
            if (code != first) expected += "   ";
            expected += std::to_string(code) + " = " + Cp437ToUtf8(std::string(1, char(code)));
        }
        if (line == 18) expected += "  \"ALT + NUMBER = Char\"";
        EXPECT_EQ(RowText(make_, line), expected);
    }
    EXPECT_EQ(RowText(make_, 19), "     These Plus all Keyboard keys are Legal for character.");
    TypeKeys(make_, " ");

    // Back on the prompt, nothing taken; a second thought clears row 13 only.
    ASSERT_NO_FATAL_FAILURE(Answer(12, kSpecialPrompt, "*"));
    EXPECT_EQ(RowText(make_, 11), " Press the F1 key for List of Legal Characters.");
    ASSERT_NO_FATAL_FAILURE(Answer(13, " This is the BorderType you Choose * Are You Sure?", "N"));
    // Row 13 is waited for until it is empty, because the program erases it some time after the N
    // is sent; checking the cursor at once could see the old screen.
    ASSERT_TRUE(WaitForScreen(make_, [](const Session& s) { return RowText(s, 13).empty(); }))
        << ScreenText(make_);
    // The prompt has 64 characters and a blank behind it, so column 66 shows that the program
    // waits for a character again.
    EXPECT_EQ(Cursor(make_), (CursorPosition{66, 12}));
    EXPECT_EQ(RowText(make_, 12), kSpecialPrompt);
    TypeKeys(make_, "+");
    ASSERT_NO_FATAL_FAILURE(Answer(13, " This is the BorderType you Choose + Are You Sure?", "Y"));

    // Backgrounds go from 0 to 7, so in "9G4" the 9 and the G have to be ignored and the 4 is
    // taken.
    ASSERT_NO_FATAL_FAILURE(Play({
        {4, kBorderForeground, "A"},
        {8, kBorderBackground, "9G4"},
        {4, kTextForeground, "0"},
        {8, kTextBackground, "7"},
        {12, kJustifyQuestion, "N"},
        {12, kTitleQuestion, "Y"},
        {12, "Title:", "Stars\r"},
        {12, kFooterQuestion, "N"},
        {12, kQuestionnaireQuestion, "N"},
    }));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd("STAR.BAT"));

    EXPECT_EQ(FileHere("STAR.DAT"), DataFile("star.dat"));
    EXPECT_EQ(FileHere("STAR.BAT"), DataFile("star.bat"));
    ASSERT_NO_FATAL_FAILURE(ExpectGeneratedScreenFile("STAR.BAT", "STAR.SCR", "star.scr"));
}

TEST_F(MakeSession, DirectoryListingsInTheMiddleOfAName) {
    PutFile("STORY.TXT", DataFile("story.txt"));
    PutFile("OLD.LOG", "x\r\n");
    ASSERT_NO_FATAL_FAILURE(StartMake());
    // No \r after the two letters: F2 is pressed in the middle of the name, which has to survive
    // the listing.
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NE" + kF2));
    ASSERT_NO_FATAL_FAILURE(Answer(12, " View Default Directory (*.*) ? (Y or N)", "Y"));
    ASSERT_TRUE(WaitForText(make_, "Press any Key to Return to File Input Line"))
        << ScreenText(make_);
    EXPECT_EQ(RowText(make_, 1), " Dir: *.*");
    std::string names = RowText(make_, 2);
    // Names are filled up with blanks in front to 12 characters: 3 + 9 for STORY.TXT, 5 + 7 for
    // OLD.LOG. They are searched for one by one, so their order in the row does not matter.
    EXPECT_NE(names.find("   STORY.TXT"), std::string::npos) << names;
    EXPECT_NE(names.find("     OLD.LOG"), std::string::npos) << names;
    EXPECT_EQ(RowText(make_, 25), "           Press any Key to Return to File Input Line");
    TypeKeys(make_, "q");

    // The input line as it was, the cursor behind the typed text.
    ASSERT_TRUE(WaitForScreen(make_, [](const Session& s) {
        return Cursor(s) == CursorPosition{3, 12} && RowText(s, 11) == kBatchQuestion;
    })) << ScreenText(make_);
    // The field is 79 columns wide: 2 letters and 77 pad characters.
    EXPECT_EQ(RowText(make_, 12), "NE" + Repeat(kPad, 77));
    TypeKeys(make_, "WS\r");

    ASSERT_NO_FATAL_FAILURE(Answer(11, kInputQuestion, ""));
    ASSERT_NO_FATAL_FAILURE(AnswerOnEmptyField(12, "ST" + kF2));
    ASSERT_NO_FATAL_FAILURE(Answer(12, " View Default Directory (*.*) ? (Y or N)", "n"));
    ASSERT_NO_FATAL_FAILURE(
        Answer(11, "Please Enter Directory and File spec on the Below Line", ""));
    EXPECT_EQ(RowText(make_, 10), " Directory Mask is: DRIVE:\\PATH\\Filespec e.g. C:\\fun\\*.SCR");
    ASSERT_NO_FATAL_FAILURE(AnswerOnEmptyField(12, "*.txt\r"));
    ASSERT_TRUE(WaitForText(make_, "Press any Key to Return to File Input Line"))
        << ScreenText(make_);
    EXPECT_EQ(RowText(make_, 1), " Dir: *.txt");
    // The mask in lower case finds the name in capitals, and OLD.LOG is left out. The whole row is
    // compared here, as there is one match.
    EXPECT_EQ(RowText(make_, 2), "     STORY.TXT");
    TypeKeys(make_, " ");
    ASSERT_TRUE(WaitForScreen(make_, [](const Session& s) {
        return Cursor(s) == CursorPosition{3, 12} && RowText(s, 11) == kInputQuestion;
    })) << ScreenText(make_);
    TypeKeys(make_, "ORY.TXT\r");
    ASSERT_NO_FATAL_FAILURE(Answer(12, kOutputQuestion, ""));
    ASSERT_NO_FATAL_FAILURE(AnswerOnEmptyField(13, "STORY.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(DeclineTheRest());
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd("NEWS.BAT"));

    // The settings differ from those of the first test, but the launcher is the same news.bat: it
    // does not change with the input and output names.
    EXPECT_EQ(FileHere("NEWS.DAT"), DataFile("story.dat"));
    EXPECT_EQ(FileHere("NEWS.BAT"), DataFile("news.bat"));
    ASSERT_NO_FATAL_FAILURE(ExpectGeneratedScreenFile("NEWS.BAT", "STORY.SCR", "story.scr"));
}

TEST_F(MakeSession, NameQuestionsComeAgain) {
    ASSERT_NO_FATAL_FAILURE(StartMake());
    // Enter on the empty field, Esc after typing, and names the launcher cannot have.
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("OLD"));
    // The echo of OLD is awaited before Esc is sent, so that Esc meets a field with text in it.
    ASSERT_TRUE(
        WaitForScreen(make_, [](const Session& s) { return RowText(s, 12).rfind("OLD", 0) == 0; }));
    TypeKeys(make_, "\x1b");    // a lone Esc: nothing follows until the screen changes
    EXPECT_EQ(make_.bells, 0);  // an empty name and Esc are not refusals
    int bells = 0;
    for (const char* refused : {"NEWS.DAT\r", "news.dat\r", "MY NEWS\r", "A&B\r", "NEWS;X\r"}) {
        SCOPED_TRACE(refused);
        ASSERT_NO_FATAL_FAILURE(AnswerBatchName(refused));
        // The question comes back after the beep that says the name was refused.
        ++bells;
        // The beep may arrive after the field is drawn again, so it is waited for. The count must
        // be exact: one beep for a refused name, starting from the 0 checked above.
        EXPECT_TRUE(WaitForScreen(make_, [&](const Session& s) { return s.bells == bells; }))
            << make_.bells;
    }
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NEWS\r"));
    // Equal names, then one missing, then names that differ only in letter case.
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("a.txt\r", "a.txt\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("\r", "A.TXT\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("a.txt\r", "A.TXT\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(DeclineTheRest());
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd("NEWS.BAT"));

    // No a.txt is there either: tackmake does not need the input file to exist, and the refused
    // names left nothing behind.
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"NEWS.BAT", "NEWS.DAT"}));
    EXPECT_EQ(FileHere("NEWS.DAT"), DataFile("repeat.dat"));
    EXPECT_EQ(FileHere("NEWS.BAT"), DataFile("news.bat"));
}

// A title typed past the end of its row and erased back over the wrap: the
// screen shows at every step exactly the text held, and that is what is stored.
TEST_F(MakeSession, ALongTitleErasedOverTheWrapShowsWhatItHolds) {
    ASSERT_NO_FATAL_FAILURE(StartMake());
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NEWS\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("NEWS.TXT\r", "NEWS.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kJustifyQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kTitleQuestion, "Y"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, "Title:", ""));
    std::string typed;
    // The alphabet repeated gives neighbouring characters different letters, so a character lost
    // or shown in the wrong place at the wrap is noticed.
    for (int i = 0; i < 90; ++i) typed += static_cast<char>('a' + i % 26);
    TypeKeys(make_, typed);
    // "Title: " takes 7 columns: 73 characters on row 12, 17 on row 13.
    ASSERT_TRUE(WaitForScreen(make_, [&](const Session& s) {
        return RowText(s, 13) == typed.substr(73) && Cursor(s) == CursorPosition{18, 13};
    })) << ScreenText(make_);
    // Hides the Step of the harness inside this test. The counts go from 90 to 74, 73, 72 and 62,
    // so they stop just behind the wrap, on it, just before it and well before it.
    struct Step {
        int backspaces;
        std::size_t held;  // characters of the title left
    };
    for (const Step& step : {Step{16, 74}, Step{1, 73}, Step{1, 72}, Step{10, 62}}) {
        SCOPED_TRACE(step.held);
        TypeKeys(make_, std::string(static_cast<std::size_t>(step.backspaces), '\b'));
        const std::string held = typed.substr(0, step.held);
        // The title starts at column 8. With 74 characters held the sum is 82, so the cursor is at
        // column 2 of row 13; 73 gives column 1 of row 13, and 72 gives column 80 of row 12.
        const int column = 8 + static_cast<int>(step.held);
        const CursorPosition cursor =
            column > 80 ? CursorPosition{column - 80, 13} : CursorPosition{column, 12};
        EXPECT_TRUE(WaitForScreen(make_, [&](const Session& s) {
            // Cuts off "Title: " and joins both rows, so leftovers on row 13 make the comparison
            // fail. The title must not be empty here: row 12 would then be shorter than 7
            // characters and substr would throw.
            std::string shown = RowText(s, 12).substr(7) + RowText(s, 13);
            return shown == held && Cursor(s) == cursor;
        })) << ScreenText(make_);
    }
    TypeKeys(make_, "Z\r");
    ASSERT_NO_FATAL_FAILURE(Answer(12, kFooterQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kQuestionnaireQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd("NEWS.BAT"));
    // The Z typed after the last erasing has to follow the 62 characters kept, which shows that
    // the stored text and the screen agree.
    EXPECT_NE(FileHere("NEWS.DAT").find("\r\n/T" + typed.substr(0, 62) + "Z; "), std::string::npos)
        << FileHere("NEWS.DAT");
}

// Esc erases a wrapped line on both its rows.
TEST_F(MakeSession, EscErasesAWrappedTitleOnEveryRow) {
    ASSERT_NO_FATAL_FAILURE(StartMake());
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NEWS\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("NEWS.TXT\r", "NEWS.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kJustifyQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kTitleQuestion, "Y"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, "Title:", std::string(85, 'x')));
    // 73 of the 85 characters fit on row 12, so 12 on row 13 show that the line has wrapped before
    // Esc is sent.
    ASSERT_TRUE(WaitForScreen(make_, [](const Session& s) {
        return RowText(s, 13) == std::string(12, 'x');
    })) << ScreenText(make_);
    TypeKeys(make_, "\x1b");
    EXPECT_TRUE(WaitForScreen(make_, [](const Session& s) {
        return RowText(s, 12) == "Title:" && RowText(s, 13).empty() &&
               Cursor(s) == CursorPosition{8, 12};
    })) << ScreenText(make_);
    // Ctrl-C ends the session here, as the rest of the questions do not matter to this test.
    TypeKeys(make_, "\x03");
    EXPECT_EQ(WaitForExit(make_).code, 255);
}

TEST_F(MakeSession, CtrlCBeforeTheLastAnswerWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartMake());
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NEWS\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("NEWS.TXT\r", "NEWS.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "\x03"));
    ExitStatus status = WaitForExit(make_);
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 255);
    // Unlike after a normal end, the screen is not cleared, so the ^C can still be read on it.
    EXPECT_NE(ScreenText(make_).find("^C"), std::string::npos) << ScreenText(make_);
    EXPECT_TRUE(FilesHere().empty());
    EXPECT_TRUE(StateOf(make_).cursorVisible);
    EXPECT_EQ(ModeDifferences(make_.modesBefore, make_.modesAfter), "");
}

TEST_F(MakeSession, EarlierFilesStayAsTheyWereWhenTheDiskIsFull) {
    PutFile("NEWS.DAT", "earlier settings\r\n");
    PutFile("NEWS.BAT", "earlier launcher\r\n");
    // No file may grow: every write to a file fails as on a full disk.
    LaunchOptions options;
    options.program = "/bin/sh";
    // The shell ignores the signal for the file size limit and sets the limit to 0, and both carry
    // over to the program. A write to a file then fails with an error and does not kill it; the
    // terminal is not affected. exec keeps the same process, so the exit status is tackmake's own.
    options.arguments = {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\"",
                         std::string(TACK_BIN_DIR) + "/tackmake"};
    options.workingDirectory = directory_.string();
    ASSERT_TRUE(Start(make_, options)) << make_.error;
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NEWS\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("NEWS.TXT\r", "NEWS.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(DeclineTheRest());
    ExitStatus status = WaitForExit(make_);
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 101);
    // The 21 characters compared end just before the address, which is left open here.
    EXPECT_EQ(RowText(make_, 24).substr(0, 21), "Runtime error 101 at ");
    EXPECT_EQ(FileHere("NEWS.DAT"), "earlier settings\r\n");
    EXPECT_EQ(FileHere("NEWS.BAT"), "earlier launcher\r\n");
    // A failed run must not leave a half-written or extra file next to the two earlier ones.
    EXPECT_EQ(FilesHere(), (std::vector<std::string>{"NEWS.BAT", "NEWS.DAT"}));
}

TEST_F(MakeSession, FailedLauncherIsReportedWithItsErrorNumber) {
    // A folder with the launcher's name makes writing the launcher fail, while the settings file
    // can still be written.
    fs::create_directory(directory_ / "NEWS.BAT");
    ASSERT_NO_FATAL_FAILURE(StartMake());
    ASSERT_NO_FATAL_FAILURE(AnswerBatchName("NEWS\r"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileNames("NEWS.TXT\r", "NEWS.SCR\r"));
    ASSERT_NO_FATAL_FAILURE(Answer(12, kBorderQuestion, "N"));
    ASSERT_NO_FATAL_FAILURE(DeclineTheRest());
    ExitStatus status = WaitForExit(make_);
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 5);
    // The message and the error stay to be read after a failure, on rows 23 and 24, as the screen
    // is not cleared.
    EXPECT_EQ(RowText(make_, 23), "Creating Batch File named NEWS.BAT");
    EXPECT_EQ(CellAt(make_, 1, 23).foreground, 15);
    EXPECT_EQ(RowText(make_, 24), "Runtime error 005 at 0006:0110.");
    EXPECT_EQ(ModeDifferences(make_.modesBefore, make_.modesAfter), "");
    // The settings file was complete before the launcher failed.
    EXPECT_EQ(FileHere("NEWS.DAT").substr(0, 4), "; Us");
    // The folder must be left as it was, with nothing put into it.
    EXPECT_TRUE(fs::is_empty(directory_ / "NEWS.BAT"));
}

}  // namespace
}  // namespace tack::e2e
