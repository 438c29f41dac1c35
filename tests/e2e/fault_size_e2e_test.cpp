// Terminals too small for the screen (80 x 25 for the creator and the editor,
// 80 x 24 for the viewer): each interactive program shows what size it needs
// and has, waits, and once the terminal is 80 x 25 shows exactly the screen
// it would have shown at that size, then goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

struct Scenario {
    const char* what;
    const char* program;
    std::vector<std::string> arguments;
    std::string prompt;          // the text of its first screen that waits for a key
    e2e::CursorPosition cursor;  // where the cursor stands on that screen
    int rowsNeeded;
};

struct Size {
    int columns;
    int rows;
    bool shrunkWhileRunning;  // otherwise the program starts at this size
};

std::string SizeMessage(int columns, int rows, int rowsNeeded = 25) {
    return "This program needs a terminal of 80 x " + std::to_string(rowsNeeded) +
           "; this one is " + std::to_string(columns) + " x " + std::to_string(rows) +
           ". Please make it larger.";
}

// The screen's rows joined by blanks: the size message as one line.
std::string MessageText(const e2e::Session& session) {
    std::string text = e2e::ScreenText(session);
    if (!text.empty() && text.back() == '\n') text.pop_back();  // the last row's line end
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

TEST(SmallTerminal, SizeMessageThenTheRightScreenOnceLargeEnough) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.DAT", ReadFile(std::string(TACK_E2E_DATA) + "/edit/news.dat"));
    WriteFile(scratch / "P.SCR", "@CLS@\r\n@1E@shown in colour\r\n@PAUSE@\r\nafter\r\n");
    const Scenario scenarios[] = {
        {"viewer", "tackvue", {"P.SCR"}, "PAUSE", {7, 3}, 24},
        {"creator", "tackmake", {}, "Batch File Name you Wish to Create", {1, 12}, 25},
        {"editor", "tackedit", {"NEWS"}, "Change what Item?", {55, 14}, 25},
    };
    for (const Scenario& scenario : scenarios) {
        const Size sizes[] = {{79, 25, false},
                              {80, scenario.rowsNeeded - 1, false},
                              {79, scenario.rowsNeeded - 1, true}};
        // The screen at the right size, to compare with.
        e2e::Session reference;
        e2e::LaunchOptions options = e2e::Program(Program(scenario.program), scenario.arguments);
        options.workingDirectory = scratch.path.string();
        ASSERT_TRUE(e2e::Start(reference, options)) << reference.error;
        // The whole screen has arrived once the cursor stands at the prompt:
        // the text alone may come in a read before the cursor's last move.
        ASSERT_TRUE(e2e::WaitForScreen(reference, [&](const e2e::Session& s) {
            return e2e::ScreenText(s).find(scenario.prompt) != std::string::npos &&
                   e2e::Cursor(s) == scenario.cursor;
        })) << e2e::ScreenText(reference);
        const std::string screen = e2e::ScreenText(reference);
        const e2e::CursorPosition cursor = e2e::Cursor(reference);
        const e2e::ScreenCell colouredCell = e2e::CellAt(reference, 1, 2);

        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(scenario.what) + " at " + std::to_string(size.columns) +
                         " x " + std::to_string(size.rows) +
                         (size.shrunkWhileRunning ? " while running" : " from the start"));
            e2e::Session session;
            e2e::LaunchOptions small = options;
            if (!size.shrunkWhileRunning) {
                small.columns = size.columns;
                small.rows = size.rows;
            }
            ASSERT_TRUE(e2e::Start(session, small)) << session.error;
            if (size.shrunkWhileRunning) {
                ASSERT_TRUE(e2e::WaitForText(session, scenario.prompt));
                e2e::Resize(session, size.columns, size.rows);
            }
            // The message is broken between words to the terminal's width.
            const std::string message = SizeMessage(size.columns, size.rows, scenario.rowsNeeded);
            ASSERT_TRUE(e2e::WaitForScreen(session, [&](const e2e::Session& s) {
                return MessageText(s) == message;
            })) << e2e::ScreenText(session);
            e2e::Resize(session, 80, 25);
            EXPECT_TRUE(e2e::WaitForScreen(session, [&](const e2e::Session& s) {
                return e2e::ScreenText(s) == screen && e2e::Cursor(s) == cursor;
            })) << e2e::ScreenText(session);
            EXPECT_EQ(e2e::CellAt(session, 1, 2), colouredCell);
            // It goes on: the viewer to its end, the others until Ctrl+C.
            if (std::string(scenario.program) == "tackvue") {
                e2e::TypeKeys(session, "x");
                EXPECT_EQ(e2e::WaitForExit(session).code, 0);
                EXPECT_EQ(e2e::RowText(session, 4), "after");
            } else {
                e2e::TypeKeys(session, "\x03");
                EXPECT_EQ(e2e::WaitForExit(session).code, 255);
            }
            EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
        }
    }
}

// The message follows every resize with the size the terminal has then,
// broken between words to its width, and keys typed while it stands never
// reach the prompt it hides.
TEST(SmallTerminal, TheMessageFollowsEveryResizeAndKeysTypedMeanwhileAreDropped) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.DAT", ReadFile(std::string(TACK_E2E_DATA) + "/edit/news.dat"));
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackedit"), {"NEWS"});
    options.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    ASSERT_TRUE(e2e::WaitForText(session, "Change what Item?"));
    const std::string prompt = e2e::ScreenText(session);
    const Size sizes[] = {{79, 25, true}, {50, 15, true}, {20, 8, true}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        e2e::Resize(session, size.columns, size.rows);
        const std::string message = SizeMessage(size.columns, size.rows);
        ASSERT_TRUE(e2e::WaitForScreen(session, [&](const e2e::Session& s) {
            return MessageText(s) == message;
        })) << e2e::ScreenText(session);
        for (int row = 1; row <= size.rows; ++row) {
            EXPECT_LE(e2e::RowText(session, row).size(), static_cast<std::size_t>(size.columns));
        }
        // Q would end the editor at its item prompt.
        e2e::TypeKeys(session, "q");
    }
    e2e::Resize(session, 80, 25);
    ASSERT_TRUE(e2e::WaitForScreen(session, [&](const e2e::Session& s) {
        return e2e::ScreenText(s) == prompt;
    })) << e2e::ScreenText(session);
    // Had a "q" reached the prompt, the editor would have ended before this item.
    e2e::TypeKeys(session, "c");
    EXPECT_TRUE(e2e::WaitForText(session, "Is this a Questionaire?")) << e2e::ScreenText(session);
    e2e::TypeKeys(session, "\x03");
    EXPECT_EQ(e2e::WaitForExit(session).code, 255);
}

}  // namespace
}  // namespace tack::fault
