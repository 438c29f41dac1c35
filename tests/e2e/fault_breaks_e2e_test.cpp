// Breaking off the interactive programs at every kind of prompt: Ctrl+C,
// SIGTERM, SIGHUP and the end of key input end the run with exit code 255 and
// give the terminal back exactly as it was; Ctrl+Z gives it back while the
// program is stopped, and SIGCONT brings the program back with its screen
// drawn again.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

struct Step {
    std::string waitFor;  // text on the screen before the keys are typed
    std::string keys;
};

// How to reach one prompt: the program, its argument and the steps; the
// prompt's own text is the last step's waitFor (with no keys).
struct Prompt {
    const char* what;
    const char* program;
    std::vector<std::string> arguments;
    std::vector<Step> steps;
};

const std::vector<Step> kMakeNames = {{"Batch File Name you Wish to Create", "NEWS\r"},
                                      {"File you wish to read in", "NEWS.TXT\r"},
                                      {"File you wish to Create", "NEWS.SCR\r"}};

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::vector<Prompt> Prompts() {
    return {
        {"creator: file name entry", "tackmake", {}, {{"Batch File Name you Wish to Create", ""}}},
        {"creator: listing question",
         "tackmake",
         {},
         {{"Batch File Name you Wish to Create", "\x1bOQ"}, {"View Default Directory", ""}}},
        {"creator: listing page",
         "tackmake",
         {},
         {{"Batch File Name you Wish to Create", "\x1bOQ"},
          {"View Default Directory", "Y"},
          {"Press any Key to Return to File Input Line", ""}}},
        {"creator: yes or no", "tackmake", {}, Then(kMakeNames, {{"Have a Border?", ""}})},
        {"creator: border kind",
         "tackmake",
         {},
         Then(kMakeNames, {{"Have a Border?", "Y"}, {"Please Enter Border type", ""}})},
        {"creator: special character",
         "tackmake",
         {},
         Then(kMakeNames, {{"Have a Border?", "Y"},
                           {"Please Enter Border type", "C"},
                           {"Special Character", ""}})},
        {"creator: colour table",
         "tackmake",
         {},
         Then(kMakeNames, {{"Have a Border?", "Y"},
                           {"Please Enter Border type", "D"},
                           {"Border/Line 1 Color to Be", ""}})},
        {"creator: title text",
         "tackmake",
         {},
         Then(kMakeNames, {{"Have a Border?", "N"},
                           {"Center or Right Margin", "N"},
                           {"Have a Title", "Y"},
                           {"Title:", ""}})},
        {"editor: batch name entry",
         "tackedit",
         {},
         {{"Batch Filename you wish to View or Change", ""}}},
        {"editor: item prompt", "tackedit", {"NEWS"}, {{"Change what Item?", ""}}},
        {"editor: item dialog",
         "tackedit",
         {"NEWS"},
         {{"Change what Item?", "c"}, {"Is this a Questionaire?", ""}}},
        {"editor: save question",
         "tackedit",
         {"NEWS"},
         {{"Change what Item?", "c"},
          {"Is this a Questionaire?", "N"},
          {"Change what Item?", "q"},
          {"Do you wish to Save them?", ""}}},
        {"viewer: pause", "tackvue", {"P.SCR"}, {{"PAUSE", ""}}},
    };
}

enum class Break { kCtrlC, kTerm, kHangUp, kInputClosed, kSuspend };

struct BreakCase {
    const char* what;
    Break kind;
};

const BreakCase kBreaks[] = {{"Ctrl+C", Break::kCtrlC},
                             {"SIGTERM", Break::kTerm},
                             {"SIGHUP", Break::kHangUp},
                             {"end of key input", Break::kInputClosed},
                             {"Ctrl+Z, then SIGCONT", Break::kSuspend}};

// The state letter of a process in /proc ('T' stopped), or '?' once it is gone.
char ProcessState(pid_t pid) {
    std::string all = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = all.rfind(')');
    return close == std::string::npos || close + 2 >= all.size() ? '?' : all[close + 2];
}

bool WaitUntilStopped(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + e2e::kWaitGuard;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ProcessState(pid) == 'T') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class BreakAtPrompt : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(scratch / "NEWS.DAT", ReadFile(std::string(TACK_E2E_DATA) + "/edit/news.dat"));
        WriteFile(scratch / "P.SCR", "@CLS@\r\nshown\r\n@PAUSE@\r\nnever shown\r\n");
    }
    ScratchDirectory scratch;
};

TEST_F(BreakAtPrompt, EndsWith255OrResumesAndGivesTheTerminalBack) {
    for (const Prompt& prompt : Prompts()) {
        for (const BreakCase& event : kBreaks) {
            SCOPED_TRACE(std::string(prompt.what) + ", " + event.what);
            e2e::Session session;
            e2e::LaunchOptions options = e2e::Program(Program(prompt.program), prompt.arguments);
            options.workingDirectory = scratch.path.string();
            options.inputPipe = event.kind == Break::kInputClosed;
            options.jobControl = event.kind == Break::kSuspend;  // someone to resume it
            ASSERT_TRUE(e2e::Start(session, options)) << session.error;
            for (const Step& step : prompt.steps) {
                ASSERT_TRUE(e2e::WaitForText(session, step.waitFor))
                    << "waiting for \"" << step.waitFor << "\"\n"
                    << e2e::ScreenText(session);
                e2e::TypeKeys(session, step.keys);
            }
            // The prompt stands: the program waits for a key.
            std::string screen = e2e::ScreenText(session);
            switch (event.kind) {
                case Break::kCtrlC:
                    e2e::TypeKeys(session, "\x03");
                    break;
                case Break::kTerm:
                    e2e::SendSignal(session, SIGTERM);
                    break;
                case Break::kHangUp:
                    e2e::SendSignal(session, SIGHUP);
                    break;
                case Break::kInputClosed:
                    e2e::CloseInput(session);
                    break;
                case Break::kSuspend: {
                    e2e::TypeKeys(session, "\x1a");
                    ASSERT_TRUE(WaitUntilStopped(session.programPid))
                        << ProcessState(session.programPid);
                    termios whileStopped{};
                    tcgetattr(session.slave, &whileStopped);
                    EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, whileStopped), "");
                    // Whatever stood on the screen meanwhile, the program draws its own again.
                    std::size_t resumedAt = session.received.size();
                    e2e::SendSignal(session, SIGCONT);
                    EXPECT_TRUE(e2e::WaitForScreen(session, [&](const e2e::Session& s) {
                        return s.received.size() > resumedAt + 100 && e2e::ScreenText(s) == screen;
                    })) << e2e::ScreenText(session);
                    e2e::TypeKeys(session, "\x03");
                    break;
                }
            }
            e2e::ExitStatus status = e2e::WaitForExit(session);
            ASSERT_TRUE(status.ended) << e2e::ScreenText(session);
            EXPECT_EQ(status.code, 255) << e2e::ScreenText(session);
            EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
            EXPECT_EQ(e2e::StateOf(session), e2e::kTerminalGivenBack);
        }
    }
}

// A careless user: thousands of keys at random, letters, digits, Enter, Esc,
// Backspace, Tab, function and cursor keys (nothing that names another
// directory, and not the keys the terminal turns into signals), typed into
// each interactive program without looking at the screen. Whatever the
// program makes of them, it never dies of a signal, ends with one of its
// exit codes (after a final Ctrl+C if it still runs) and gives the terminal
// back.
TEST_F(BreakAtPrompt, RandomKeysNeverBreakAProgram) {
    const std::vector<std::string> keys = {
        "a",      "b",      "c",      "n",       "y",       "q",        "Y",        "N",
        "C",      "D",      "S",      "B",       "L",       "P",        "R",        "T",
        "0",      "1",      "7",      "9",       "e",       "f",        "F",        " ",
        "\r",     "\r",     "\x1b",   "\x7f",    "\t",      "~",        "\x1bOP",   "\x1bOQ",
        "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[3~", "\x1b[6~", "\x1b[15~", "\x1b[1;5C"};
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::string firstScreen;
        std::string keysLeftOut;  // keys that would end the run at once
    };
    std::string pages;
    for (int number = 0; number < 3000; ++number) {
        pages += number % 50 == 0 ? "@PAUSE@@CLS@page\r\n" : "@1E@line\x0c@PAUSE@\r\n";
    }
    WriteFile(scratch / "PAGES.SCR", pages);
    const Case cases[] = {
        {"tackmake", {}, "Batch File Name you Wish to Create", ""},
        {"tackedit", {"NEWS"}, "Change what Item?", "q0\x1b"},
        {"tackvue", {"PAGES.SCR"}, "PAUSE", ""},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(c.program) + ", seed " + std::to_string(seed));
            std::mt19937 generator(seed);
            std::string typed;
            while (typed.size() < 6000) {
                const std::string& key = keys[generator() % keys.size()];
                if (c.keysLeftOut.find(key) == std::string::npos) typed += key;
            }
            e2e::Session session;
            e2e::LaunchOptions options = e2e::Program(Program(c.program), c.arguments);
            options.workingDirectory = scratch.path.string();
            ASSERT_TRUE(e2e::Start(session, options)) << session.error;
            ASSERT_TRUE(e2e::WaitForText(session, c.firstScreen)) << e2e::ScreenText(session);
            e2e::TypeKeys(session, typed);
            e2e::ExitStatus status = e2e::WaitForExit(session, std::chrono::seconds(2));
            if (!status.ended) {
                e2e::TypeKeys(session, "\x03");
                status = e2e::WaitForExit(session);
            }
            ASSERT_TRUE(status.ended) << e2e::ScreenText(session);
            EXPECT_EQ(status.signal, 0);
            EXPECT_TRUE(status.code == 0 || status.code == 1 || status.code == 255)
                << status.code << "\n"
                << e2e::ScreenText(session);
            EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
            EXPECT_EQ(e2e::StateOf(session), e2e::kTerminalGivenBack);
            // (What the terminal received is not judged here: keys left over
            // when a program ends are echoed by the terminal itself.)
            // The batch the editor opens is the fixture again for the next seed.
            WriteFile(scratch / "NEWS.DAT",
                      ReadFile(std::string(TACK_E2E_DATA) + "/edit/news.dat"));
        }
    }
}

}  // namespace
}  // namespace tack::fault
