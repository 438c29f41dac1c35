// The harness itself, on small shell programs whose output is known exactly.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include "harness.h"

namespace tack::e2e {
namespace {

// The script is one argument after -c, so the shell under test parses its quotes and dollar signs
// and nothing needs quoting a second time.
LaunchOptions Shell(const std::string& script) { return Program("/bin/sh", {"-c", script}); }

// A program that writes exactly these bytes to the terminal and ends.
LaunchOptions Print(const std::string& bytes) {
    // The bytes travel as an argument, not as part of the script: "sh" fills $0 and they become
    // $1. With the format '%s', percent signs, backslashes and quotes in them reach the terminal
    // as they are.
    return Program("/bin/sh", {"-c", "printf '%s' \"$1\"", "sh", bytes});
}

// Starts the program and waits for its end; the screen then holds all it wrote.
void RunToEnd(Session& session, const LaunchOptions& options) {
    // A failed ASSERT returns from this helper alone; the calling test goes on to its own
    // expectations.
    ASSERT_TRUE(Start(session, options)) << session.error;
    ExitStatus status = WaitForExit(session);
    ASSERT_TRUE(status.ended);
    ASSERT_EQ(status.code, 0) << ScreenText(session);
}

// PC numbering swaps the red and blue bits of the SGR order: SGR 31 (red) comes back as 4 and SGR
// 34 (blue) as 1. The bright codes 90 to 97 add 8, so 93 is 6 + 8 = 14. Bold is reported apart and
// leaves the foreground at 7, and a colour from the 256-colour palette such as 200 reads as -1.
TEST(HarnessScreen, TerminalColoursComeBackAsPcColourNumbers) {
    struct ColourCase {
        std::string sgr;
        int foreground;
        int background;
        bool blink;
        bool bold;
    };
    const std::vector<ColourCase> cases = {
        {"0", 7, 0, false, false},         {"30", 0, 0, false, false},
        {"34", 1, 0, false, false},        {"32", 2, 0, false, false},
        {"36", 3, 0, false, false},        {"31", 4, 0, false, false},
        {"35", 5, 0, false, false},        {"33", 6, 0, false, false},
        {"37", 7, 0, false, false},        {"90", 8, 0, false, false},
        {"94", 9, 0, false, false},        {"96", 11, 0, false, false},
        {"91", 12, 0, false, false},       {"93", 14, 0, false, false},
        {"97", 15, 0, false, false},       {"44", 7, 1, false, false},
        {"41", 7, 4, false, false},        {"46", 7, 3, false, false},
        {"43", 7, 6, false, false},        {"47;30", 0, 7, false, false},
        {"5;93;41", 14, 4, true, false},   {"1", 7, 0, false, true},
        {"38;5;200", -1, 0, false, false},
    };
    std::string bytes;
    // The leading 0 resets the pen, so no case inherits colours or blink from the one before. One
    // X per case puts case i in column i + 1, which holds as long as the cases fit in the 80
    // columns of row 1.
    for (const ColourCase& test : cases) bytes += "\x1b[0;" + test.sgr + "mX";
    Session session;
    RunToEnd(session, Print(bytes));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("SGR " + cases[i].sgr);
        ScreenCell cell = CellAt(session, static_cast<int>(i) + 1, 1);
        EXPECT_EQ(cell.character, "X");
        EXPECT_EQ(cell.foreground, cases[i].foreground);
        EXPECT_EQ(cell.background, cases[i].background);
        EXPECT_EQ(cell.blink, cases[i].blink);
        EXPECT_EQ(cell.bold, cases[i].bold);
    }
}

TEST(HarnessScreen, RowsGlyphsCursorAndBells) {
    Session session;
    // The final sequence names row 2 before column 4, while CursorPosition takes the column first,
    // hence {4, 2} below. The two-byte letter fills a single column, so the shade glyph stands in
    // column 7.
    RunToEnd(session, Print("hello\r\nw\xc3\xb6rld \xe2\x96\x91\a\r\n\r\n  x   \x1b[2;4H"));
    EXPECT_EQ(RowText(session, 1), "hello");
    EXPECT_EQ(RowText(session, 2), "w\xc3\xb6rld \xe2\x96\x91");
    EXPECT_EQ(RowText(session, 3), "");
    EXPECT_EQ(RowText(session, 4), "  x");
    // The blank third row stays because a filled row follows it; the blank rows after the fourth
    // are dropped, and the last row kept still ends in a newline.
    EXPECT_EQ(ScreenText(session), "hello\nw\xc3\xb6rld \xe2\x96\x91\n\n  x\n");
    EXPECT_EQ(CellAt(session, 7, 2), (ScreenCell{"\xe2\x96\x91", U'\u2591', 7, 0, false, false}));
    EXPECT_EQ(CellAt(session, 80, 25).character, " ");
    EXPECT_EQ(Cursor(session), (CursorPosition{4, 2}));
    EXPECT_EQ(session.bells, 1);
    EXPECT_EQ(session.received.substr(0, 5), "hello");
}

TEST(HarnessKeys, TypedLineReachesTheProgram) {
    Session session;
    ASSERT_TRUE(Start(session, Shell("printf 'name? '; read answer; printf 'got [%s]\\n' "
                                     "\"$answer\"")))
        << session.error;
    ASSERT_TRUE(WaitForText(session, "name?")) << ScreenText(session);
    TypeKeys(session, "abc\r");
    // The terminal's echo can already show "abc" beside the prompt, so the brackets are what prove
    // that the program read the line.
    ASSERT_TRUE(WaitForText(session, "got [abc]")) << ScreenText(session);
    EXPECT_EQ(WaitForExit(session).code, 0);
}

TEST(HarnessKeys, RawKeyBytesAndTerminalRepliesArriveUnchanged) {
    Session session;
    // The modes change before "ready" is printed, so keys typed after it arrive without waiting
    // for Enter and without echo. The first head takes the three bytes of Up. The script then
    // moves to row 6, column 7 and asks for the position; the second head takes the six bytes of
    // the answer, ESC [ 6 ; 7 R.
    ASSERT_TRUE(Start(session, Shell("stty raw -echo; printf 'ready\\r\\n'; head -c 3 | od -An "
                                     "-tx1; printf '\\033[6;7H\\033[6n'; head -c 6 | od -An -tx1; "
                                     "stty sane")))
        << session.error;
    ASSERT_TRUE(WaitForText(session, "ready"));
    TypeKeys(session, "\x1b[A");
    ASSERT_TRUE(WaitForText(session, "1b 5b 41")) << ScreenText(session);
    // The cursor position report that the screen answered to the query.
    ASSERT_TRUE(WaitForText(session, "1b 5b 36 3b 37 52")) << ScreenText(session);
    EXPECT_EQ(WaitForExit(session).code, 0);
}

TEST(HarnessKeys, InputPipeEndsWhenClosed) {
    Session session;
    LaunchOptions options = Shell("cat; echo \"end $?\"");
    options.inputPipe = true;
    ASSERT_TRUE(Start(session, options)) << session.error;
    TypeKeys(session, "one\ntwo\n");
    // cat ends at end of file, so the pipe has to be closed before the wait for the exit.
    CloseInput(session);
    ExitStatus status = WaitForExit(session);
    EXPECT_EQ(status.code, 0);
    // Input from a pipe is not echoed by the terminal, so the lines appear once, from cat.
    EXPECT_EQ(ScreenText(session), "one\ntwo\nend 0\n");
}

TEST(HarnessKeys, OutputAndErrorPipesAreCollectedApartFromTheScreen) {
    Session session;
    // /dev/tty names the controlling terminal whatever the standard descriptors are, so this text
    // reaches the screen while both pipes are in use.
    LaunchOptions options = Shell("printf out; printf err >&2; printf tty >/dev/tty");
    options.outputPipe = true;
    options.errorPipe = true;
    RunToEnd(session, options);
    EXPECT_EQ(session.pipedOutput, "out");
    EXPECT_EQ(session.pipedErrors, "err");
    EXPECT_EQ(ScreenText(session), "tty\n");
}

TEST(HarnessRun, ExitCodesAndSignals) {
    struct ExitCase {
        std::string script;
        int code;
        int signal;
    };
    // $$ is the shell's own process, so the last script dies of the signal and never exits
    // normally: the code keeps its initial -1.
    const std::vector<ExitCase> cases = {
        {"exit 0", 0, 0},
        {"exit 3", 3, 0},
        {"kill -TERM $$", -1, SIGTERM},
    };
    for (const ExitCase& test : cases) {
        SCOPED_TRACE(test.script);
        Session session;
        ASSERT_TRUE(Start(session, Shell(test.script))) << session.error;
        ExitStatus status = WaitForExit(session);
        EXPECT_TRUE(status.ended);
        EXPECT_EQ(status.code, test.code);
        EXPECT_EQ(status.signal, test.signal);
    }
}

TEST(HarnessRun, SendSignalReachesTheProgram) {
    Session session;
    // exec puts sleep in the shell's own process, so the signal hits sleep itself and leaves no
    // child behind. Its 60 seconds outlast the 15-second guard, so a lost signal cannot pass for a
    // normal end.
    ASSERT_TRUE(Start(session, Shell("printf ready; exec sleep 60"))) << session.error;
    ASSERT_TRUE(WaitForText(session, "ready"));
    SendSignal(session, SIGHUP);
    EXPECT_EQ(WaitForExit(session).signal, SIGHUP);
}

TEST(HarnessRun, ProgramThatCannotStartIsReported) {
    Session session;
    // A program that cannot be executed must fail in Start with the system's error text, not show
    // up later as an exit code.
    EXPECT_FALSE(Start(session, Program("/nonexistent/tack-program")));
    EXPECT_NE(session.error.find("No such file"), std::string::npos) << session.error;
}

TEST(HarnessRun, WorkingDirectoryAndEnvironment) {
    Session session;
    // ${HOME-none} gives "none" when HOME is unset but nothing when it is set and empty, so this
    // tells removal from emptying. TERM is not in the options and shows the default.
    LaunchOptions options = Shell(
        "pwd; printf '%s|%s|%s\\n' \"$TACK_E2E_X\" \"${HOME-none}\" "
        "\"$TERM\"");
    options.workingDirectory = "/";
    options.environment = {"TACK_E2E_X=set", "HOME"};
    RunToEnd(session, options);
    EXPECT_EQ(ScreenText(session), "/\nset|none|xterm\n");
}

TEST(HarnessRun, WaitForTextFailsWhenTheTextNeverComes) {
    Session ended;
    ASSERT_TRUE(Start(ended, Print("other")));
    // The program ends without the text; what it did write has still been read into the screen, as
    // the next line checks.
    EXPECT_FALSE(WaitForText(ended, "missing"));
    EXPECT_EQ(RowText(ended, 1), "other");

    Session running;
    ASSERT_TRUE(Start(running, Shell("printf other; exec sleep 60")));
    // This program stays alive, so the short timeout is what ends the wait; the session's
    // destructor then kills it.
    EXPECT_FALSE(WaitForText(running, "missing", std::chrono::milliseconds(300)));
}

TEST(HarnessRun, ResizeChangesTheScreenAndTellsTheProgram) {
    Session session;
    // The trap is set before "ready", so the resize cannot come too early. A shell runs a trap
    // once its current command has ended, hence the short sleeps. stty prints rows before columns,
    // "30 100", and the 90 zeros stay in one row only if the screen itself has grown past 80
    // columns.
    ASSERT_TRUE(Start(session, Shell("trap 'stty size; printf \"%090d\\n\" 0; exit 0' WINCH; "
                                     "printf 'ready\\n'; while :; do sleep 0.05; done")))
        << session.error;
    ASSERT_TRUE(WaitForText(session, "ready"));
    Resize(session, 100, 30);
    ASSERT_TRUE(WaitForText(session, "30 100")) << ScreenText(session);
    EXPECT_EQ(WaitForExit(session).code, 0);
    EXPECT_EQ(RowText(session, 3), std::string(90, '0'));
}

TEST(HarnessTerminal, ModesAndScreenStateLeftBehind) {
    struct StateCase {
        std::string name;
        std::string script;
        std::vector<std::string> modeChanges;  // words ModeDifferences must name
        TerminalState state;
    };
    // Hides the cursor, turns autowrap off, limits scrolling to rows 2 to 10 and leaves a red,
    // blinking pen. The script that gives the state back undoes these four one by one.
    const std::string leftOver = "printf '\\033[?25l\\033[?7l\\033[2;10r\\033[31;5m'";
    const std::vector<StateCase> cases = {
        {"nothing changed", "printf x", {}, {true, true, false, 1, 25, true}},
        {"raw mode left", "stty raw -echo; printf x", {"ICANON", "ECHO", "c_lflag"}, {}},
        {"screen state left", leftOver, {}, {false, false, false, 2, 10, false}},
        {"screen state given back",
         leftOver + "; printf '\\033[?25h\\033[?7h\\033[r\\033[0m'",
         {},
         {true, true, false, 1, 25, true}},
        {"alternate screen left", "printf '\\033[?1049h'", {}, {true, true, true, 1, 25, true}},
    };
    for (const StateCase& test : cases) {
        SCOPED_TRACE(test.name);
        Session session;
        RunToEnd(session, Shell(test.script));
        std::string differences = ModeDifferences(session.modesBefore, session.modesAfter);
        // The screen state is compared only for cases that expect no mode change, so the {} of the
        // raw mode case is never looked at.
        if (test.modeChanges.empty()) {
            EXPECT_EQ(differences, "");
            EXPECT_EQ(StateOf(session), test.state);
        }
        for (const std::string& word : test.modeChanges) {
            EXPECT_NE(differences.find(word), std::string::npos) << differences;
        }
    }
}

TEST(HarnessTerminal, ControlSequencesAreListedWhole) {
    struct SequenceCase {
        std::string bytes;
        std::vector<std::string> sequences;
    };
    const std::vector<SequenceCase> cases = {
        {"abc \xc3\xa9 \xe2\x96\x91", {}},
        {"a\x1b[1;2Hb\x1b[0m\x1b[?25l", {"\x1b[1;2H", "\x1b[0m", "\x1b[?25l"}},
        {"\ax\r\n\x7f\x01", {"\a", "\r", "\n", "\x7f", "\x01"}},
        {"\x1b]0;title\az\x1b]2;t\x1b\\", {"\x1b]0;title\a", "\x1b]2;t\x1b\\"}},
        {"a\xc2\x9b"
         "1m\xc2\xa0",
         {"\xc2\x9b"}},
        {"\x1b(B\x1b"
         "c\x1b",
         {"\x1b(B",
          "\x1b"
          "c",
          "\x1b"}},
        {"\x1b[12\r", {"\x1b[12", "\r"}},
    };
    for (const SequenceCase& test : cases) {
        // PrintToString writes the control bytes as escapes, so a failure message does not send
        // them raw to the reader's terminal.
        SCOPED_TRACE(testing::PrintToString(test.bytes));
        EXPECT_EQ(ControlSequences(test.bytes), test.sequences);
    }
}

}  // namespace
}  // namespace tack::e2e
