// tackvue on an 80 x 25 pseudo-terminal: the characters and colours of every
// cell at each pause and at the end, the bytes that reach the terminal, and
// the terminal modes given back on every way out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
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

constexpr const char* kUpArrow = "\x1b[A";

// One stretch of a row in one colour attribute (background * 16 + foreground,
// plus 128 for blink), code page 437 text.
struct Stretch {
    std::string text;
    int attribute;
};

// A row from column 1: its stretches, then blanks in the fill attribute.
struct ExpectedRow {
    std::vector<Stretch> stretches;
    int fill = 0x07;
};

using ExpectedScreen = std::vector<ExpectedRow>;  // 25 rows

ExpectedRow Blank(int fill = 0x07) { return {{}, fill}; }
ExpectedRow Plain(const std::string& text, int attribute = 0x07, int fill = 0x07) {
    return {{{text, attribute}}, fill};
}

std::string Glyph(unsigned char code) {
    std::string text;
    AppendUtf8(text, Cp437Glyph(code));
    return text;
}

// Compares every cell: its glyph, its background, and for a cell that is not
// blank its foreground and blink (a blank shows no foreground).
void ExpectScreen(const Session& session, const ExpectedScreen& expected) {
    ASSERT_EQ(expected.size(), 25u);
    for (int row = 1; row <= 25; ++row) {
        std::vector<std::pair<unsigned char, int>> cells;
        for (const Stretch& stretch : expected[row - 1].stretches) {
            for (char character : stretch.text) {
                cells.emplace_back(static_cast<unsigned char>(character), stretch.attribute);
            }
        }
        ASSERT_LE(cells.size(), 80u) << "row " << row;
        while (cells.size() < 80) cells.emplace_back(' ', expected[row - 1].fill);
        for (int column = 1; column <= 80; ++column) {
            auto [code, attribute] = cells[column - 1];
            ScreenCell cell = CellAt(session, column, row);
            std::string place = "column " + std::to_string(column) + ", row " +
                                std::to_string(row) + "\n" + ScreenText(session);
            ASSERT_EQ(cell.character, Glyph(code)) << place;
            ASSERT_EQ(cell.background, (attribute >> 4) & 7) << place;
            if (code != ' ') {
                ASSERT_EQ(cell.foreground, attribute & 15) << place;
                ASSERT_EQ(cell.blink, (attribute & 0x80) != 0) << place;
            }
        }
    }
}

// The prompt stands alone on its row (RowText drops the trailing blank) and
// the cursor waits after its blank.
bool IsPauseOnRow(const Session& session, int row) {
    return RowText(session, row) == "PAUSE" && Cursor(session) == CursorPosition{7, row};
}

// What a run must give back to the terminal, whichever way it ended.
void ExpectTerminalGivenBack(const Session& session) {
    EXPECT_EQ(ModeDifferences(session.modesBefore, session.modesAfter), "");
    EXPECT_EQ(StateOf(session), kTerminalGivenBack);
}

class ViewerSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path.empty());
        directory_ = scratch_.path;
    }

    std::string WriteFile(const std::string& name, const std::vector<std::string>& lines) {
        tack::WriteFile(directory_ / name, CrLfLines(lines));
        return name;
    }

    void StartViewer(std::vector<std::string> arguments, bool inputPipe = false) {
        LaunchOptions options;
        options.program = std::string(TACK_BIN_DIR) + "/tackvue";
        options.arguments = std::move(arguments);
        options.workingDirectory = directory_.string();
        options.inputPipe = inputPipe;
        ASSERT_TRUE(Start(view_, options)) << view_.error;
    }

    void WaitForPause(int row) {
        ASSERT_TRUE(WaitForScreen(view_, [row](const Session& s) { return IsPauseOnRow(s, row); }))
            << "waiting for the pause on row " << row << "\n"
            << ScreenText(view_);
    }

    void ExpectExit(int code) {
        ExitStatus status = WaitForExit(view_);
        ASSERT_TRUE(status.ended) << ScreenText(view_);
        EXPECT_EQ(status.code, code) << ScreenText(view_);
        ExpectTerminalGivenBack(view_);
    }

    ScopedTempDir scratch_{"tackvue-e2e"};
    fs::path directory_;
    Session view_;
};

// The news bulletin's lines as shown: the border in yellow on blue, the text
// in white on blue; column 80 is never written.
std::vector<std::string> NewsLines() {
    return SplitLines(ReadRequiredFile(std::string(TACK_E2E_DATA) + "/view/news.scr"));
}

ExpectedRow NewsRow(const std::string& line, int fill) {
    if (line.rfind("@1E@\xBA@1F@", 0) == 0) {
        return {{{"\xBA", 0x1E}, {line.substr(9, 77), 0x1F}, {"\xBA", 0x1E}}, fill};
    }
    return {{{line.substr(4), 0x1E}}, fill};
}

TEST_F(ViewerSession, GeneratedBulletinPausesOnRow25AndEndsBelowItsLastLine) {
    std::vector<std::string> lines = NewsLines();
    ASSERT_EQ(lines.size(), 33u);
    fs::copy_file(std::string(TACK_E2E_DATA) + "/view/news.scr", directory_ / "NEWS.SCR");
    ASSERT_NO_FATAL_FAILURE(StartViewer({"NEWS.SCR"}));
    ASSERT_NO_FATAL_FAILURE(WaitForPause(25));
    // The clear line shows nothing on row 1; 23 bulletin lines follow.
    ExpectedScreen first = {Blank()};
    for (int line = 2; line <= 24; ++line) first.push_back(NewsRow(lines[line - 1], 0x07));
    first.push_back(Plain("PAUSE "));
    ExpectScreen(view_, first);

    TypeKeys(view_, " ");
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    // Nine more lines scrolled the page up; the rows that came in by scrolling
    // (and the prompt's row) were blanked in the colours then in force.
    ExpectedScreen last;
    for (int line = 10; line <= 24; ++line) last.push_back(NewsRow(lines[line - 1], 0x07));
    for (int line = 25; line <= 33; ++line) last.push_back(NewsRow(lines[line - 1], 0x1E));
    last.push_back(Blank());
    ExpectScreen(view_, last);
    EXPECT_EQ(Cursor(view_), (CursorPosition{1, 25}));
}

// "@CLS@" and then numbered lines in green on blue.
std::vector<std::string> CountedLines(int count) {
    std::vector<std::string> lines = {"@CLS@"};
    for (int i = 1; i < count; ++i) lines.push_back("@12@line " + std::to_string(i));
    return lines;
}

ExpectedScreen CountedScreen(int count) {
    ExpectedScreen screen = {Blank()};
    for (int i = 1; i < count; ++i) screen.push_back(Plain("line " + std::to_string(i), 0x12));
    while (screen.size() < 25) screen.push_back(Blank());
    return screen;
}

TEST_F(ViewerSession, FileOf24LinesPausesOnceAfterItsLastLine) {
    WriteFile("24.SCR", CountedLines(24));
    ASSERT_NO_FATAL_FAILURE(StartViewer({"24.SCR"}));
    ASSERT_NO_FATAL_FAILURE(WaitForPause(25));
    ExpectedScreen screen = CountedScreen(24);
    screen[24] = Plain("PAUSE ");
    ExpectScreen(view_, screen);
    TypeKeys(view_, "\r");
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    ExpectScreen(view_, CountedScreen(24));
    EXPECT_EQ(Cursor(view_), (CursorPosition{1, 25}));
}

TEST_F(ViewerSession, FileOf23LinesEndsWithoutAPause) {
    WriteFile("23.SCR", CountedLines(23));
    // No key is typed: a pause would wait until the guard gives up.
    ASSERT_NO_FATAL_FAILURE(StartViewer({"23.SCR"}));
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    ExpectScreen(view_, CountedScreen(23));
    EXPECT_EQ(Cursor(view_), (CursorPosition{1, 24}));
}

TEST_F(ViewerSession, PageBreakAndPauseCodeMidLine) {
    WriteFile("BREAK.SCR",
              {"@CLS@", "@1E@one", "@PAUSE@@CLS@@12@two", "three@PAUSE@four", "@pau123@47@five"});
    ASSERT_NO_FATAL_FAILURE(StartViewer({"BREAK.SCR"}));
    ASSERT_NO_FATAL_FAILURE(WaitForPause(3));
    ExpectedScreen screen(25, Blank());
    screen[1] = Plain("one", 0x1E);
    screen[2] = Plain("PAUSE ");
    ExpectScreen(view_, screen);

    // An arrow key is one key; after it the page starts afresh at the top.
    TypeKeys(view_, kUpArrow);
    ASSERT_NO_FATAL_FAILURE(WaitForPause(2));
    screen.assign(25, Blank(0x1E));
    screen[0] = Plain("two", 0x12, 0x1E);
    screen[1] = Plain("PAUSE ", 0x07, 0x07);
    ExpectScreen(view_, screen);

    // What "three" showed on the prompt's row is gone; the rest starts at column 1.
    TypeKeys(view_, "x");
    ASSERT_NO_FATAL_FAILURE(WaitForPause(3));
    screen[1] = Plain("four", 0x12, 0x12);
    screen[2] = Plain("PAUSE ", 0x07, 0x07);
    ExpectScreen(view_, screen);

    TypeKeys(view_, "x");
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    screen[2] = Plain("five", 0x47, 0x12);
    screen[3] = Blank(0x07);
    ExpectScreen(view_, screen);
    EXPECT_EQ(Cursor(view_), (CursorPosition{1, 4}));
}

TEST_F(ViewerSession, NothingShowsFromColumn80OnWhileCodesStillAct) {
    std::string x85(85, 'x');
    std::string y79(79, 'y');
    WriteFile("LONG.SCR", {"@CLS@", "@1E@" + x85, x85 + "@CLS@top", y79 + "\fz" + "@17@",
                           "@4F@" + std::string(120, 'w'), "done"});
    ASSERT_NO_FATAL_FAILURE(StartViewer({"LONG.SCR"}));
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    // The clear after column 80 blanked the screen in yellow on blue.
    ExpectedScreen screen(25, Blank(0x1E));
    screen[0] = Plain("top", 0x1E, 0x1E);
    screen[1] = Plain(y79, 0x1E, 0x1E);
    screen[2] = Plain(std::string(79, 'w'), 0x4F, 0x1E);
    screen[3] = Plain("done", 0x4F, 0x1E);
    screen[4] = Blank(0x07);
    ExpectScreen(view_, screen);
    EXPECT_EQ(Cursor(view_), (CursorPosition{1, 5}));
}

TEST_F(ViewerSession, ControlBytesOfTheFileShowAsGlyphsAndNeverReachTheTerminal) {
    std::string escapes =
        "\x1b[5n\x1b]0;title\x1b\\\x1b"
        "c\x1b[?1049h\x1bP1$q\x1b\\";
    // Every code but those the console acts on (7, 8, 10, 13), form feed and
    // Ctrl-Z (which end the line's showing or the file).
    std::string others;
    for (int code = 1; code < 32; ++code) {
        if (code != 7 && code != 8 && code != 10 && code != 12 && code != 13 && code != 26) {
            others.push_back(static_cast<char>(code));
        }
    }
    others += "\x7f\x80\x9b\x9f\xff";
    WriteFile("CTRL.SCR", {"@CLS@", escapes, others});
    ASSERT_NO_FATAL_FAILURE(StartViewer({"CTRL.SCR"}));
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));

    ExpectedScreen screen(25, Blank());
    screen[1] = Plain(escapes);
    screen[2] = Plain(others);
    ExpectScreen(view_, screen);
    EXPECT_EQ(RowText(view_, 2).substr(0, 3), "\u2190");  // 27 is a left arrow
    for (const std::string& sequence : ControlSequences(view_.received)) {
        EXPECT_TRUE(IsRendererSequence(sequence)) << Shown(sequence);
    }
}

TEST_F(ViewerSession, TerminalIsGivenBackAfterCtrlCAndSignalsAtAPause) {
    struct BreakCase {
        std::string name;
        int signal;  // 0: Ctrl+C typed
    };
    const BreakCase cases[] = {{"Ctrl+C", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    WriteFile("P.SCR", {"@CLS@", "@1E@shown", "@PAUSE@", "never shown"});
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        LaunchOptions options;
        options.program = std::string(TACK_BIN_DIR) + "/tackvue";
        options.arguments = {"P.SCR"};
        options.workingDirectory = directory_.string();
        ASSERT_TRUE(Start(session, options)) << session.error;
        ASSERT_TRUE(WaitForScreen(session, [](const Session& s) { return IsPauseOnRow(s, 3); }))
            << ScreenText(session);
        if (c.signal == 0) {
            TypeKeys(session, "\x03");
        } else {
            SendSignal(session, c.signal);
        }
        ExitStatus status = WaitForExit(session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 255);
        EXPECT_EQ(RowText(session, 3), "PAUSE ^C");
        EXPECT_EQ(RowText(session, 4), "");
        EXPECT_EQ(ScreenText(session).find("never"), std::string::npos);
        ExpectTerminalGivenBack(session);
    }
}

TEST_F(ViewerSession, EndOfKeyInputAtAPauseEndsWith255) {
    WriteFile("P.SCR", {"@CLS@", "@PAUSE@", "never shown"});
    ASSERT_NO_FATAL_FAILURE(StartViewer({"P.SCR"}, true));
    ASSERT_NO_FATAL_FAILURE(WaitForPause(2));
    CloseInput(view_);
    ASSERT_NO_FATAL_FAILURE(ExpectExit(255));
    EXPECT_EQ(RowText(view_, 2), "PAUSE ^C");
}

TEST_F(ViewerSession, ReadFailureShowsARuntimeError) {
    // The open succeeds, the first read fails with an I/O error.
    ASSERT_NO_FATAL_FAILURE(StartViewer({"/proc/self/mem"}));
    ASSERT_NO_FATAL_FAILURE(ExpectExit(100));
    EXPECT_EQ(RowText(view_, 1), "Runtime error 100 at 0004:0031.");
    EXPECT_EQ(Cursor(view_), (CursorPosition{1, 2}));
}

TEST_F(ViewerSession, MessagesBeforeTheScreenAreOrdinaryLines) {
    struct MessageCase {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> rows;
    };
    fs::create_directory(directory_ / "SUB");
    const MessageCase cases[] = {
        {{},
         1,
         {"before", " Syntax: TACKVUE filename", "",
          " where filename is a file created by TackGen"}},
        {{"MISSING.SCR"}, 1, {"before", " Sorry Cannot read a file that not there!"}},
        {{"NO/SUCH/DIR.SCR"}, 1, {"before", " Sorry Cannot read a file that not there!"}},
        {{"SUB"}, 1, {"before", " Sorry Cannot read a file that not there!"}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments[0]);
        Session session;
        LaunchOptions options;
        options.program = "/bin/sh";
        // Something on the screen first: the viewer must not clear it.
        options.arguments = {"-c", "printf 'before\\n'; exec \"$0\" \"$@\"",
                             std::string(TACK_BIN_DIR) + "/tackvue"};
        options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
        options.workingDirectory = directory_.string();
        ASSERT_TRUE(Start(session, options)) << session.error;
        ExitStatus status = WaitForExit(session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, c.exitCode);
        std::string expected;
        for (const std::string& row : c.rows) expected += row + "\n";
        EXPECT_EQ(ScreenText(session), expected);
        EXPECT_EQ(Cursor(session), (CursorPosition{1, static_cast<int>(c.rows.size()) + 1}));
        // Plain lines only: the console never started.
        for (const std::string& sequence : ControlSequences(session.received)) {
            EXPECT_TRUE(sequence == "\r" || sequence == "\n") << sequence;
        }
        EXPECT_EQ(ModeDifferences(session.modesBefore, session.modesAfter), "");
    }
}

TEST_F(ViewerSession, CaseBlindNameAndHelpAndVersion) {
    WriteFile("News.Scr", {"@CLS@", "found"});
    ASSERT_NO_FATAL_FAILURE(StartViewer({"NEWS.SCR"}));
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    EXPECT_EQ(RowText(view_, 2), "found");

    for (std::string option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        Session session;
        LaunchOptions options;
        options.program = std::string(TACK_BIN_DIR) + "/tackvue";
        options.arguments = {option};
        options.outputPipe = true;
        ASSERT_TRUE(Start(session, options)) << session.error;
        ExitStatus status = WaitForExit(session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(session.pipedOutput.rfind(option == "--help" ? "Usage: tackvue" : "tackvue ", 0),
                  0u)
            << session.pipedOutput;
    }
}

// The rows of a screen as RowText gives them.
std::vector<std::string> RowTexts(const Session& session, int from, int to) {
    std::vector<std::string> rows;
    for (int row = from; row <= to; ++row) rows.push_back(RowText(session, row));
    return rows;
}

// Every cell of the rows from..to.
std::vector<ScreenCell> RowCells(const Session& session, int from, int to) {
    std::vector<ScreenCell> cells;
    for (int row = from; row <= to; ++row) {
        for (int column = 1; column <= 80; ++column) cells.push_back(CellAt(session, column, row));
    }
    return cells;
}

// On a terminal of 80 x 24, the most common size, each screen is the 25-row
// screen scrolled by one where the cursor stands on row 25: at the pause
// rows 2 to 25 with the prompt on the last row, the first row in the
// terminal's scrollback, and every row that leaves after it too.
TEST_F(ViewerSession, OnATerminalOf80x24TheScreenIsScrolledByOneRow) {
    fs::copy_file(std::string(TACK_E2E_DATA) + "/view/news.scr", directory_ / "NEWS.SCR");
    ASSERT_NO_FATAL_FAILURE(StartViewer({"NEWS.SCR"}));
    LaunchOptions options = Program(std::string(TACK_BIN_DIR) + "/tackvue", {"NEWS.SCR"});
    options.workingDirectory = directory_.string();
    options.rows = 24;
    Session shorter;
    ASSERT_TRUE(Start(shorter, options)) << shorter.error;
    ASSERT_NO_FATAL_FAILURE(WaitForPause(25));
    ASSERT_TRUE(WaitForScreen(shorter, [](const Session& s) { return IsPauseOnRow(s, 24); }))
        << ScreenText(shorter);
    EXPECT_TRUE(RowCells(shorter, 1, 24) == RowCells(view_, 2, 25)) << ScreenText(shorter);
    EXPECT_EQ(shorter.scrollback, RowTexts(view_, 1, 1));
    const std::vector<std::string> leaving = RowTexts(view_, 1, 10);
    TypeKeys(view_, " ");
    TypeKeys(shorter, " ");
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
    ExitStatus status = WaitForExit(shorter);
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 0);
    EXPECT_TRUE(RowCells(shorter, 1, 24) == RowCells(view_, 2, 25)) << ScreenText(shorter);
    EXPECT_EQ(Cursor(shorter), (CursorPosition{1, 24}));
    // The nine lines after the pause scrolled rows 2 to 10 away as well.
    EXPECT_EQ(shorter.scrollback, leaving);
    EXPECT_EQ(ModeDifferences(shorter.modesBefore, shorter.modesAfter), "");
    EXPECT_EQ(StateOf(shorter).scrollBottom, 24);
    EXPECT_TRUE(StateOf(shorter).autowrap);
}

// Resized at a pause, the screen follows: 24 rows show the window that
// holds the cursor, 25 the whole screen, and fewer than 24 get the message
// that the viewer needs 80 x 24.
TEST_F(ViewerSession, ResizedBetween24And25RowsTheScreenFollows) {
    WriteFile("P.SCR", CountedLines(24));
    ASSERT_NO_FATAL_FAILURE(StartViewer({"P.SCR"}));
    ASSERT_NO_FATAL_FAILURE(WaitForPause(25));
    const std::vector<ScreenCell> whole = RowCells(view_, 1, 25);
    Resize(view_, 80, 24);
    EXPECT_TRUE(WaitForScreen(view_, [&](const Session& s) {
        return IsPauseOnRow(s, 24) &&
               RowCells(s, 1, 24) == std::vector<ScreenCell>(whole.begin() + 80, whole.end());
    })) << ScreenText(view_);
    Resize(view_, 80, 23);
    EXPECT_TRUE(
        WaitForText(view_, "This program needs a terminal of 80 x 24; this one is 80 x 23."))
        << ScreenText(view_);
    Resize(view_, 80, 25);
    EXPECT_TRUE(WaitForScreen(view_, [&](const Session& s) {
        return IsPauseOnRow(s, 25) && RowCells(s, 1, 25) == whole;
    })) << ScreenText(view_);
    TypeKeys(view_, " ");
    ASSERT_NO_FATAL_FAILURE(ExpectExit(0));
}

// TACK_IDLE_MINUTES ends the viewer outside a door too (an SSH caller who
// walks away), with one line for the caller; it is never by default.
TEST_F(ViewerSession, TheIdleLimitHoldsOutsideADoorToo) {
    WriteFile("P.SCR", {"@CLS@", "@1E@shown", "@PAUSE@", "never shown"});
    LaunchOptions options = Program(std::string(TACK_BIN_DIR) + "/tackvue", {"P.SCR"});
    options.workingDirectory = directory_.string();
    options.environment = {"TACK_IDLE_MINUTES=0.005"};
    ASSERT_TRUE(Start(view_, options)) << view_.error;
    ASSERT_NO_FATAL_FAILURE(ExpectExit(255));
    EXPECT_EQ(RowText(view_, 3), "PAUSE");
    EXPECT_EQ(RowText(view_, 4), "No key was pressed for too long. Goodbye!");
    EXPECT_EQ(view_.received.find("^C"), std::string::npos);
    EXPECT_EQ(ScreenText(view_).find("never"), std::string::npos);
}

}  // namespace
}  // namespace tack::e2e
