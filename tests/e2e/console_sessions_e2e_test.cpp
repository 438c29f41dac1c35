// The console in sessions that are not a local shell, and the PC keys that a
// terminal sends in its own way: Ctrl+Z where nobody can resume the program,
// Ctrl+\, Alt+key, and a locale that names another character set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

const std::string kItemPrompt = "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits):";
const std::string kQuestionnaireQuestion = " Is this a Questionaire? (Y or N)";

class ConsoleSession : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(scratch.path / "NEWS.DAT",
                  ReadFile(std::string(TACK_E2E_DATA) + "/edit/news.dat"));
        WriteFile(scratch.path / "P.SCR", "@CLS@\r\nshown\r\n@PAUSE@\r\nafter\r\n");
    }
    e2e::LaunchOptions Options(const std::string& program, std::vector<std::string> arguments) {
        e2e::LaunchOptions options = e2e::Program(Program(program), std::move(arguments));
        options.workingDirectory = scratch.path.string();
        return options;
    }
    // Makes the locale en_US.ISO-8859-1 in the folder locales (for LOCPATH);
    // "" or why it cannot be made here.
    std::string MakeLatin1Locale(const fs::path& locales) {
        fs::create_directory(locales);
        RunResult made = RunProgram(
            "/usr/bin/localedef",
            {{"-i", "en_US", "-f", "ISO-8859-1", (locales / "en_US.ISO-8859-1").string()},
             scratch.path,
             "",
             true});
        if (made.exitCode == 0) return "";
        return "no ISO-8859-1 locale can be made here (package locales?): " + made.err;
    }
    // An interactive bash with job control on the session's terminal; false
    // (the reason in shell.error) when it cannot start.
    bool StartJobShell(e2e::Session& shell) {
        e2e::LaunchOptions options = e2e::Program("bash", {"--norc", "--noprofile", "-i"});
        options.workingDirectory = scratch.path.string();
        options.environment = {"PS1=$ ", "PATH=" + std::string(TACK_BIN_DIR) + ":/usr/bin:/bin",
                               "HISTFILE=/dev/null"};
        return e2e::Start(shell, options);
    }
    // The viewer started at the shell's prompt, stopped by Ctrl+Z at its
    // pause; screen is what it showed there.
    void StopViewerAtPause(e2e::Session& shell, std::string& screen) {
        ASSERT_TRUE(e2e::WaitForText(shell, "$")) << e2e::ScreenText(shell);
        e2e::TypeKeys(shell, "tackvue P.SCR\r");
        ASSERT_TRUE(e2e::WaitForText(shell, "PAUSE")) << e2e::ScreenText(shell);
        screen = e2e::ScreenText(shell);
        e2e::TypeKeys(shell, "\x1a");
        ASSERT_TRUE(e2e::WaitForText(shell, "Stopped")) << e2e::ScreenText(shell);
    }
    // A key takes the viewer on from its pause to its end with exit code 0;
    // then the shell ends.
    void FinishViewerAndShell(e2e::Session& shell) {
        e2e::TypeKeys(shell, "x");
        ASSERT_TRUE(e2e::WaitForText(shell, "after")) << e2e::ScreenText(shell);
        e2e::TypeKeys(shell, "echo viewer ended $?\r");
        EXPECT_TRUE(e2e::WaitForText(shell, "viewer ended 0")) << e2e::ScreenText(shell);
        e2e::TypeKeys(shell, "exit\r");
        EXPECT_EQ(e2e::WaitForExit(shell).code, 0);
    }
    ScratchDirectory scratch;
};

// Started as the first process of its session (as by ssh or a login), the
// program has no shell that could resume it: Ctrl+Z and Ctrl+\ are keys, and
// so are Alt+key presses, which the prompts take as any extended key. The
// next key is answered as if they had not been typed.
TEST_F(ConsoleSession, KeysThatTerminalsTurnIntoSignalsOrEscapesAreKeysAtEveryPrompt) {
    struct Case {
        const char* what;
        const char* keys;
    };
    const Case cases[] = {
        // clang-format off
        {"Ctrl+Z", "\x1a"}, {"Ctrl+\\", "\x1c"}, {"Alt+1", "\x1b" "1"},
        {"Alt+Q", "\x1bq"}, {"Alt+0", "\x1b" "0"}, {"Alt+=", "\x1b="},
        // clang-format on
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        e2e::Session session;
        ASSERT_TRUE(e2e::Start(session, Options("tackedit", {"NEWS"}))) << session.error;
        ASSERT_TRUE(e2e::WaitForText(session, kItemPrompt)) << e2e::ScreenText(session);
        const std::string prompt = e2e::ScreenText(session);
        e2e::TypeKeys(session, entry.keys);
        // Q, 0 and Esc would quit here: the prompt still takes the next key.
        e2e::TypeKeys(session, "c");
        EXPECT_TRUE(e2e::WaitForText(session, kQuestionnaireQuestion)) << e2e::ScreenText(session);
        e2e::TypeKeys(session, "\x03");
        e2e::ExitStatus status = e2e::WaitForExit(session);
        EXPECT_EQ(status.signal, 0);
        EXPECT_EQ(status.code, 255) << e2e::ScreenText(session);
        EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
    }
}

// At the editor's first prompt, Alt+B was read as Esc and B and halted it.
TEST_F(ConsoleSession, AltKeyAtTheNamePromptDoesNotHalt) {
    e2e::Session session;
    ASSERT_TRUE(e2e::Start(session, Options("tackedit", {}))) << session.error;
    ASSERT_TRUE(e2e::WaitForScreen(session, [](const e2e::Session& s) {
        return e2e::Cursor(s) == e2e::CursorPosition{1, 13};
    })) << e2e::ScreenText(session);
    // clang-format off
    e2e::TypeKeys(session, "\x1b" "b");
    // clang-format on
    e2e::TypeKeys(session, "NEWS\r");
    EXPECT_TRUE(e2e::WaitForText(session, " Batch File Being Scrutinized is NEWS"))
        << e2e::ScreenText(session);
    e2e::TypeKeys(session, "\x1b");
    EXPECT_EQ(e2e::WaitForExit(session).code, 0);
}

// At the viewer's pause any key goes on, Ctrl+Z among them when nobody could
// bring the program back after a stop.
TEST_F(ConsoleSession, CtrlZGoesOnAtThePauseOfAViewerThatLeadsItsSession) {
    e2e::Session session;
    ASSERT_TRUE(e2e::Start(session, Options("tackvue", {"P.SCR"}))) << session.error;
    ASSERT_TRUE(e2e::WaitForText(session, "PAUSE"));
    e2e::TypeKeys(session, "\x1a");
    e2e::ExitStatus status = e2e::WaitForExit(session);
    ASSERT_TRUE(status.ended) << "stopped for ever: " << e2e::ScreenText(session);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(e2e::RowText(session, 4), "after");
}

// Under an interactive shell with job control, Ctrl+Z suspends the program
// with the terminal given back, and fg brings back the screen it showed.
TEST_F(ConsoleSession, UnderAJobControlShellCtrlZSuspendsAndFgRedraws) {
    e2e::Session shell;
    if (!StartJobShell(shell)) GTEST_SKIP() << "no shell to start: " << shell.error;
    std::string screen;
    ASSERT_NO_FATAL_FAILURE(StopViewerAtPause(shell, screen));
    EXPECT_TRUE(e2e::StateOf(shell).cursorVisible);
    EXPECT_FALSE(e2e::StateOf(shell).altScreen);
    e2e::TypeKeys(shell, "fg\r");
    ASSERT_TRUE(e2e::WaitForScreen(shell, [&](const e2e::Session& s) {
        return e2e::ScreenText(s) == screen;
    })) << e2e::ScreenText(shell);
    FinishViewerAndShell(shell);
}

// A resize while the program is stopped goes to the shell, not to the
// program: after fg the program measures the terminal again, so the size
// message stands, and the screen comes back once the terminal is large enough.
TEST_F(ConsoleSession, AResizeWhileStoppedIsSeenAfterFg) {
    e2e::Session shell;
    if (!StartJobShell(shell)) GTEST_SKIP() << "no shell to start: " << shell.error;
    std::string screen;
    ASSERT_NO_FATAL_FAILURE(StopViewerAtPause(shell, screen));
    e2e::Resize(shell, 79, 25);
    e2e::TypeKeys(shell, "fg\r");
    ASSERT_TRUE(e2e::WaitForText(shell, "this one is 79 x 25")) << e2e::ScreenText(shell);
    e2e::Resize(shell, 80, 25);
    ASSERT_TRUE(e2e::WaitForScreen(shell, [&](const e2e::Session& s) {
        return e2e::ScreenText(s) == screen;
    })) << e2e::ScreenText(shell);
    FinishViewerAndShell(shell);
}

// A locale of another character set is told once, on standard error and
// before the screen, how the screen is sent; a UTF-8 locale hears nothing.
TEST_F(ConsoleSession, ALocaleOfAnotherCharacterSetIsToldOnceHowTheScreenIsSent) {
    const fs::path locales = scratch.path / "locales";
    if (std::string why = MakeLatin1Locale(locales); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        std::vector<std::string> environment;
        bool told;
    };
    const Case cases[] = {
        {{"LOCPATH=" + locales.string(), "LC_ALL=en_US.ISO-8859-1"}, true},
        {{"LC_ALL=C.UTF-8"}, false},
        {{"LC_ALL=C"}, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.environment.back());
        e2e::Session session;
        e2e::LaunchOptions options = Options("tackvue", {"P.SCR"});
        options.environment = entry.environment;
        options.errorPipe = true;
        ASSERT_TRUE(e2e::Start(session, options)) << session.error;
        ASSERT_TRUE(e2e::WaitForText(session, "PAUSE"));
        e2e::TypeKeys(session, "x");
        EXPECT_EQ(e2e::WaitForExit(session).code, 0);
        const std::string notice =
            "tackvue: the locale's character set is ISO-8859-1; the screen is sent as UTF-8 "
            "(TACK_CHARSET=cp437 sends code page 437)\n";
        EXPECT_EQ(session.pipedErrors, entry.told ? notice : "");
        // The screen itself is UTF-8 either way.
        EXPECT_EQ(e2e::RowText(session, 2), "shown");
    }
}

// Started by setsid from an interactive shell, the viewer's terminal is no
// longer its controlling one: Ctrl+C there would stop setsid, not the viewer.
// It arrives as the byte 3 and is the viewer's break; the shell gets the
// terminal back in its own modes, and the viewer follows a resize by asking
// for the size, since none is signalled to it.
TEST_F(ConsoleSession, UnderSetsidCtrlCEndsTheViewerAndTheShellGetsItsTerminalBack) {
    if (access("/usr/bin/setsid", X_OK) != 0) GTEST_SKIP() << "/usr/bin/setsid is not installed";
    e2e::Session shell;
    if (!StartJobShell(shell)) GTEST_SKIP() << "no shell to start: " << shell.error;
    ASSERT_TRUE(e2e::WaitForText(shell, "$")) << e2e::ScreenText(shell);
    e2e::TypeKeys(shell, "setsid -w tackvue P.SCR; echo viewer ended $?\r");
    ASSERT_TRUE(e2e::WaitForScreen(shell, [](const e2e::Session& s) {
        return e2e::RowText(s, 3) == "PAUSE" && e2e::Cursor(s) == e2e::CursorPosition{7, 3};
    })) << e2e::ScreenText(shell);
    e2e::Resize(shell, 79, 25);
    EXPECT_TRUE(e2e::WaitForText(shell, "this one is 79 x 25")) << e2e::ScreenText(shell);
    e2e::Resize(shell, 80, 25);
    ASSERT_TRUE(e2e::WaitForText(shell, "PAUSE")) << e2e::ScreenText(shell);
    e2e::TypeKeys(shell, "\x03");
    EXPECT_TRUE(e2e::WaitForText(shell, "viewer ended 255")) << e2e::ScreenText(shell);
    EXPECT_NE(e2e::ScreenText(shell).find("PAUSE ^C"), std::string::npos) << e2e::ScreenText(shell);
    // The shell reads its own keys again, echoed in its own modes.
    e2e::TypeKeys(shell, "echo back $((40 + 2))\r");
    EXPECT_TRUE(e2e::WaitForText(shell, "back 42")) << e2e::ScreenText(shell);
    e2e::TypeKeys(shell, "exit\r");
    EXPECT_EQ(e2e::WaitForExit(shell).code, 0);
    EXPECT_EQ(e2e::ModeDifferences(shell.modesBefore, shell.modesAfter), "");
}

// The locale notice, which the first screen takes from view at once, is
// written again once the program has given the terminal back.
TEST_F(ConsoleSession, TheLocaleNoticeStandsBelowTheLastScreen) {
    const fs::path locales = scratch.path / "locales";
    if (std::string why = MakeLatin1Locale(locales); !why.empty()) GTEST_SKIP() << why;
    e2e::Session session;
    e2e::LaunchOptions options = Options("tackvue", {"P.SCR"});
    options.environment = {"LOCPATH=" + locales.string(), "LC_ALL=en_US.ISO-8859-1"};
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    ASSERT_TRUE(e2e::WaitForText(session, "PAUSE"));
    e2e::TypeKeys(session, "x");
    EXPECT_EQ(e2e::WaitForExit(session).code, 0);
    EXPECT_EQ(e2e::RowText(session, 2), "shown");
    EXPECT_EQ(e2e::RowText(session, 4), "after");
    EXPECT_EQ(
        e2e::RowText(session, 5).rfind("tackvue: the locale's character set is ISO-8859-1", 0), 0u)
        << e2e::ScreenText(session);
}

}  // namespace
}  // namespace tack::fault
