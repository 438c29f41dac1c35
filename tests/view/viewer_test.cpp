#include "view/viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack {
namespace {

const std::string kUpArrow("\0\x48", 2);

// A screen file in the test's temporary directory, written as given.
std::string WriteScreenFile(const std::string& name, const std::string& bytes) {
    std::string path = ProcessTempDir().File("viewer_" + name);
    WriteFile(path, bytes);
    return path;
}

// "@CLS@" and then bodyLines numbered lines, as the generator starts a file.
std::vector<std::string> GeneratedLines(int bodyLines) {
    std::vector<std::string> lines = {"@CLS@"};
    for (int i = 1; i <= bodyLines; ++i) lines.push_back("@1E@Line " + std::to_string(i));
    return lines;
}

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

struct OpenFile {
    TextReader reader;
    explicit OpenFile(const std::string& path) {
        EXPECT_EQ(OpenTextReader(reader, path), 0) << path;
    }
};

// The console as a screen-file line finds it: "previous" on row 1, the cursor
// at the start of row 2.
Console ConsoleAtRowTwo() {
    Console console;
    WriteLine(console, "previous");
    return console;
}

TEST(ShowScreenLine, CodesActAndCharactersStopBeforeColumn80) {
    struct LineCase {
        std::string line;
        std::string row1;
        std::string row2;
        int column;  // cursor after the line end
        int row;
        std::uint8_t attribute;
    };
    const std::string x79(79, 'x');
    const std::string x85(85, 'x');
    const LineCase cases[] = {
        {"plain text", "previous", "plain text", 1, 3, 0x07},
        {"", "previous", "", 1, 3, 0x07},
        {"@1E@yellow", "previous", "yellow", 1, 3, 0x1E},
        {"@ABCD", "previous", "@ABCD", 1, 3, 0x07},
        {"a@xyz@", "previous", "a@xyz@", 1, 3, 0x07},
        {"@CL@blinks", "previous", "blinks", 1, 3, 0x8C},
        {"@CLS@top", "top", "", 1, 2, 0x07},
        {"old@cls@new", "new", "", 1, 2, 0x07},
        {"two@12@@CLS@codes", "codes", "", 1, 2, 0x12},
        {"ab\fcd", "cd", "", 1, 2, 0x07},
        {"abc\rX", "previous", "Xbc", 1, 3, 0x07},
        {"ab\bX", "previous", "aX", 1, 3, 0x07},
        {std::string(78, 'x') + "\by" + "z", "previous", std::string(77, 'x') + "yz", 1, 3, 0x07},
        // Nothing is shown from column 80 on, and the row never wraps.
        {x85, "previous", x79, 1, 3, 0x07},
        {x79 + "@", "previous", x79, 1, 3, 0x07},
        // Codes still act there: a clear starts showing again at the top.
        {x85 + "@CLS@again", "again", "", 1, 2, 0x07},
        {x85 + "@12@", "previous", x79, 1, 3, 0x12},
        // A form feed or a carriage return at column 80 is dropped.
        {x79 + "\fy", "previous", x79, 1, 3, 0x07},
        {x79 + "\ry", "previous", x79, 1, 3, 0x07},
        // An "@" among the last three characters is ordinary.
        {"ab@", "previous", "ab@", 1, 3, 0x07},
        {"ab@CL", "previous", "ab@CL", 1, 3, 0x07},
        {"ab@12", "previous", "ab@12", 1, 3, 0x07},
        // A clear with its full window clears even when its fifth character is missing.
        {"ab@CLS", "", "", 1, 2, 0x07},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        Console console = ConsoleAtRowTwo();
        ShowScreenLine(console, c.line);
        EXPECT_EQ(RowText(console, 1), Padded(c.row1));
        EXPECT_EQ(RowText(console, 2), Padded(c.row2));
        EXPECT_EQ(CursorColumn(console), c.column);
        EXPECT_EQ(CursorRow(console), c.row);
        EXPECT_EQ(ColourAttribute(console), c.attribute);
    }
}

// A code that acts, a form feed or a screen code anywhere in a long run of
// letters acts just there: the letters before it and after it land as the
// console itself would put them.
TEST(ShowScreenLine, ARunEndAnywhereInALongLineActsWhereItStands) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct Case {
        const char* what;
        std::string end;
    } cases[] = {{"bell", "\a"},         {"backspace", "\b"}, {"line feed", "\n"},
                 {"return", "\r"},       {"form feed", "\f"}, {"colour code", "@1F@"},
                 {"clear code", "@CLS@"}};
    for (const Case& c : cases) {
        for (std::size_t before = 0; before <= 50; ++before) {
            SCOPED_TRACE(std::string(c.what) + " after " + std::to_string(before) + " letters");
            const std::string head = letters.substr(0, before);
            const std::string tail = letters.substr(before % 7, 12);
            Console shown = ConsoleAtRowTwo();
            ShowScreenLine(shown, head + c.end + tail);
            // The same line through the console, the end done by hand.
            Console expected = ConsoleAtRowTwo();
            Write(expected, head);
            if (c.end == "\f" || c.end == "@CLS@") {
                ClearScreen(expected);
            } else if (c.end == "@1F@") {
                SetColourAttribute(expected, 0x1F);
            } else {
                Write(expected, c.end);
            }
            Write(expected, tail);
            WriteLine(expected);
            EXPECT_TRUE(CellsOf(shown) == CellsOf(expected));
            EXPECT_EQ(RowText(shown, 2), RowText(expected, 2));
            EXPECT_EQ(CursorColumn(shown), CursorColumn(expected));
            EXPECT_EQ(CursorRow(shown), CursorRow(expected));
            EXPECT_EQ(shown.bellsSinceRender, expected.bellsSinceRender);
        }
    }
}

TEST(ShowScreenLine, CharactersTakeTheColoursInForceWhenShown) {
    Console console;
    ShowScreenLine(console, "a@1E@b@00@c@CL@d");
    EXPECT_EQ(RowText(console, 1), Padded("abcd"));
    EXPECT_EQ(CellAt(console, 1, 1).attribute, 0x07);
    EXPECT_EQ(CellAt(console, 2, 1).attribute, 0x1E);
    EXPECT_EQ(CellAt(console, 3, 1).attribute, 0x00);
    EXPECT_EQ(CellAt(console, 4, 1).attribute, 0x8C);
    // A clear blanks the screen in the colours in force.
    ShowScreenLine(console, "@47@@CLS@");
    EXPECT_EQ(CellAt(console, 80, 25), (Cell{' ', 0x47}));
}

TEST(ShowScreenLine, PauseCodeMidLineClearsItsRowForThePromptAndAfterTheKey) {
    Console console = ConsoleAtRowTwo();
    PushKeys(console, "k");
    ShowScreenLine(console, "@1E@shown before@PAUSE@after");
    EXPECT_TRUE(console.pendingKeys.empty());
    EXPECT_EQ(RowText(console, 1), Padded("previous"));
    EXPECT_EQ(RowText(console, 2), Padded("after"));
    // The row was cleared in the restored colours.
    EXPECT_EQ(CellAt(console, 1, 2).attribute, 0x1E);
    EXPECT_EQ(CellAt(console, 80, 2), (Cell{' ', 0x1E}));
    EXPECT_EQ(ColourAttribute(console), 0x1E);
    EXPECT_EQ(CursorRow(console), 3);
}

TEST(ShowScreenLine, PausePromptWaitsInLightGreyOnBlackAtColumnOne) {
    // With no key to come the wait ends as Ctrl+Break does, so the prompt is
    // still on its row, followed by "^C".
    Console console = ConsoleAtRowTwo();
    EXPECT_THROW(ShowScreenLine(console, "@1E@shown before@pause@ never"), ProgramEnd);
    EXPECT_EQ(RowText(console, 2), Padded("PAUSE ^C"));
    for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(CellAt(console, column, 2).attribute, 0x07);
    }
}

TEST(ShowScreenLine, ExtendedKeyAtAPauseIsTakenWhole) {
    Console console;
    PushKeys(console, kUpArrow + "q");
    ShowScreenLine(console, "@PAUSE@one@PAUSE@two");
    EXPECT_TRUE(console.pendingKeys.empty());
    EXPECT_EQ(RowText(console, 1), Padded("two"));

    Console single;
    PushKeys(single, kUpArrow);
    ShowScreenLine(single, "@PAUSE@one");
    EXPECT_TRUE(single.pendingKeys.empty());
}

// Runs the viewer over a file with exactly the keys given.
int ViewWithKeys(Console& console, const std::string& path, const std::string& keys) {
    OpenFile file(path);
    PushKeys(console, keys);
    return ViewScreenFile(console, file.reader);
}

TEST(ViewScreenFile, PausesAfterEvery24LinesAndAtEachPauseCode) {
    struct PauseCase {
        std::string name;
        std::vector<std::string> lines;
        int pauses;
    };
    std::vector<std::string> withCodes = GeneratedLines(22);
    withCodes[3] = "a\fb@CLS@c";
    withCodes[5] = "@PAUSE@mid";
    const PauseCase cases[] = {
        {"empty", {}, 0},
        {"23 lines", GeneratedLines(22), 0},
        {"24 lines", GeneratedLines(23), 1},
        {"25 lines", GeneratedLines(24), 1},
        {"47 lines", GeneratedLines(46), 1},
        {"48 lines", GeneratedLines(47), 2},
        {"24 empty lines", std::vector<std::string>(24, ""), 1},
        // Clears, form feeds and pause codes leave the line count alone.
        {"codes among 23 lines", withCodes, 1},
        {"page break in 24 lines",
         [] {
             std::vector<std::string> lines = GeneratedLines(23);
             lines[10] = "@PAUSE@@CLS@" + lines[10];
             return lines;
         }(),
         2},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteScreenFile("pauses", CrLfLines(c.lines));
        Console enough;
        EXPECT_EQ(ViewWithKeys(enough, path, std::string(c.pauses, ' ')), 0);
        EXPECT_TRUE(enough.pendingKeys.empty());
        if (c.pauses > 0) {
            Console shortOfOne;
            try {
                ViewWithKeys(shortOfOne, path, std::string(c.pauses - 1, ' '));
                ADD_FAILURE() << "ended without waiting for the last pause";
            } catch (const ProgramEnd& end) {
                EXPECT_EQ(end.exitCode, 255);
            }
        }
    }
}

TEST(ViewScreenFile, GeneratedFileFirstPausesOnRow25After23BulletinLines) {
    OpenFile file(TACK_TEST_DATA "/view/news.scr");
    Console console;
    WriteLine(console, "left by the shell");
    ViewerState state;
    Failure failure;
    ASSERT_EQ(ShowToNextPause(console, file.reader, state, failure), ViewStop::kPageFull);
    // Row 1 holds what the clear line showed: nothing.
    EXPECT_EQ(RowText(console, 1), Padded(""));
    std::string top = "\xC9" + std::string(77, '\xCD') + "\xBB";
    EXPECT_EQ(RowText(console, 2), Padded(top));
    EXPECT_EQ(CellAt(console, 1, 2).attribute, 0x1E);
    std::string line01 = RowText(console, 3);
    EXPECT_EQ(line01.substr(0, 1), "\xBA");
    EXPECT_NE(line01.find("01 Welcome to the board"), std::string::npos);
    EXPECT_EQ(line01.substr(78, 2), "\xBA ");
    EXPECT_EQ(CellAt(console, 2, 3).attribute, 0x1F);
    EXPECT_EQ(CellAt(console, 79, 3).attribute, 0x1E);
    EXPECT_NE(RowText(console, 24).find("22 Meeting on Friday"), std::string::npos);
    EXPECT_EQ(RowText(console, 25), Padded(""));
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 25);

    // The prompt goes on row 25: with no key the break's line end scrolls it up one.
    Console waiting = console;
    EXPECT_THROW(ShowPausePrompt(waiting), ProgramEnd);
    EXPECT_EQ(RowText(waiting, 24), Padded("PAUSE ^C"));

    // After the key the next line takes the prompt's row and the screen scrolls.
    PushKeys(console, "\r");
    ShowPausePrompt(console);
    EXPECT_EQ(RowText(console, 25), Padded(""));
    EXPECT_EQ(ColourAttribute(console), 0x1E);
    ASSERT_EQ(ShowToNextPause(console, file.reader, state, failure), ViewStop::kEnd);
    EXPECT_NE(RowText(console, 23).find("30 Keep your messages"), std::string::npos);
    std::string bottom = "\xC8" + std::string(77, '\xCD') + "\xBC";
    EXPECT_EQ(RowText(console, 24), Padded(bottom));
    EXPECT_NE(RowText(console, 1).find("08 New files"), std::string::npos);
}

TEST(ViewScreenFile, NextPauseComes24LinesAfterTheLast) {
    std::string path = WriteScreenFile("second", CrLfLines(GeneratedLines(50)));
    OpenFile file(path);
    Console console;
    ViewerState state;
    Failure failure;
    ASSERT_EQ(ShowToNextPause(console, file.reader, state, failure), ViewStop::kPageFull);
    PushKeys(console, " ");
    ShowPausePrompt(console);
    ASSERT_EQ(ShowToNextPause(console, file.reader, state, failure), ViewStop::kPageFull);
    for (int row = 1; row <= 24; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RowText(console, row), Padded("Line " + std::to_string(row + 23)));
    }
    EXPECT_EQ(CursorRow(console), 25);
}

TEST(ViewScreenFile, PageBreakPausesClearsAndShowsTheLineAtTheTop) {
    std::vector<std::string> lines = GeneratedLines(30);
    lines[11] = "@PAUSE@@CLS@" + lines[11];  // the 12th line of the file
    std::string path = WriteScreenFile("pagebreak", CrLfLines(lines));
    OpenFile file(path);
    Console console;
    ViewerState state;
    Failure failure;
    ASSERT_EQ(ShowToNextPause(console, file.reader, state, failure), ViewStop::kPauseCode);
    EXPECT_EQ(RowText(console, 11), Padded("Line 10"));
    EXPECT_EQ(CursorRow(console), 12);
    PushKeys(console, " ");
    ShowPausePrompt(console);
    // The count runs on: 12 more lines fill the 24 of the file's first page.
    ASSERT_EQ(ShowToNextPause(console, file.reader, state, failure), ViewStop::kPageFull);
    EXPECT_EQ(RowText(console, 1), Padded("Line 11"));
    EXPECT_EQ(RowText(console, 13), Padded("Line 23"));
    EXPECT_EQ(RowText(console, 14), Padded(""));
    EXPECT_EQ(CursorRow(console), 14);
}

TEST(ViewScreenFile, EndsInLightGreyOnBlackOnABlankRowBelowTheLastLine) {
    std::vector<std::string> lines(26, "@47@red on grey");
    lines.back() = "@17@last";
    std::string path = WriteScreenFile("end", CrLfLines(lines));
    Console console;
    EXPECT_EQ(ViewWithKeys(console, path, " "), 0);
    EXPECT_EQ(RowText(console, 24), Padded("last"));
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 25);
    EXPECT_EQ(ColourAttribute(console), 0x07);
    // The scroll filled row 25 in the file's last colours; the end clears it plain.
    for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(CellAt(console, column, 25), (Cell{' ', 0x07}));
    }
}

TEST(ViewScreenFile, StartsInLightGreyOnBlackWithoutClearing) {
    std::string path = WriteScreenFile("start", CrLfLines({"shown"}));
    Console console;
    SetColourAttribute(console, 0x4E);
    WriteLine(console, "kept");
    EXPECT_EQ(ViewWithKeys(console, path, ""), 0);
    EXPECT_EQ(RowText(console, 1), Padded("kept"));
    EXPECT_EQ(RowText(console, 2), Padded("shown"));
    EXPECT_EQ(CellAt(console, 1, 2).attribute, 0x07);
}

TEST(ViewScreenFile, ReadFailureIsReportedAsARuntimeError) {
    // A directory opens for reading on this system but cannot be read.
    int fd = open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    TextReader reader;
    AttachTextReader(reader, fd);
    Console console;
    SetColourAttribute(console, 0x00);
    EXPECT_EQ(ViewScreenFile(console, reader), 5);
    EXPECT_EQ(RowText(console, 1), Padded("Runtime error 005 at 0004:0031."));
    EXPECT_EQ(CellAt(console, 1, 1).attribute, 0x07);
    close(fd);
}

}  // namespace
}  // namespace tack
