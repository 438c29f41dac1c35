/*
 * Drives the text console through its free functions and reads the outcome back from the cells,
 * the cursor, the colour attribute and the counters for bells and scrolls. A typical test builds a
 * blank or lettered Console, moves the cursor, acts, then compares with a table entry or with a
 * second model: another console, rows of plain strings, or cells copied beforehand. Positions are
 * 1-based and given column first, while strings from RowText are indexed from 0, so column 78 is
 * index 77. State lives in the Console value passed to the functions, so tests share nothing and
 * the order of calls inside one matters.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace tack {
namespace {

// A console with every cell holding its row's letter in attribute 0x1E, so
// that scrolling and clearing show where each row went.
Console LetteredConsole() {
    Console console;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // The cells are set directly rather than with Write, which would wrap, scroll after
            // the last cell and move the cursor. Row 1 gets 'A' and row 25 gets 'A' + 24 = 'Y'.
            CellAt(console, column, row) = Cell{static_cast<std::uint8_t>('A' + row - 1), 0x1E};
        }
    }
    return console;
}

TEST(ConsoleOutput, CodesActAndEverythingElseShowsItsGlyph) {
    struct Case {
        const char* name;
        int column;
        int row;
        std::string text;
        int endColumn;
        int endRow;
        std::string rowAfter;  // the start of the starting row afterwards
        int bells;
    };
    // In "x\by" from column 5, x lands in 5, the backspace returns there from 6, and y overwrites
    // it, so the cursor ends at 6 and the row starts "BBBBy". The case with other control codes
    // gives its length of 4 explicitly, because a string built from the bare literal would stop at
    // the zero byte.
    const std::vector<Case> cases = {
        {"plain text", 1, 1, "abc", 4, 1, "abc", 0},
        {"backspace moves left", 5, 2, "x\by", 6, 2, "BBBBy", 0},
        {"backspace stops at column 1", 1, 2, "\b\bz", 2, 2, "zB", 0},
        {"carriage return goes to column 1", 5, 3, "ab\rX", 2, 3, "XCCCab", 0},
        {"line feed goes one row down, same column", 3, 3, "a\nb", 5, 4, "CCa", 0},
        {"bell beeps and moves nothing", 2, 5, "\a\a", 2, 5, "EE", 2},
        {"other control codes show their glyph", 1, 6, std::string("\x01\x1b\x0c\x00", 4), 5, 6,
         std::string("\x01\x1b\x0c\x00", 4), 0},
        {"column 80 wraps to the next row", 79, 7, "xy", 1, 8, std::string(78, 'G') + "xy", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console = LetteredConsole();
        MoveCursor(console, test.column, test.row);
        Write(console, test.text);
        EXPECT_EQ(CursorColumn(console), test.endColumn);
        EXPECT_EQ(CursorRow(console), test.endRow);
        // Just the prefix named in the case is compared. It includes the letters left of the
        // starting column, so a write that strays leftwards shows up as well.
        EXPECT_EQ(RowText(console, test.row).substr(0, test.rowAfter.size()), test.rowAfter);
        EXPECT_EQ(console.bellsSinceRender, test.bells);
    }
}

TEST(ConsoleOutput, WriteGlyphsShowsTheActingCodesAsGlyphsToo) {
    Console console = LetteredConsole();
    MoveCursor(console, 78, 3);
    const std::string text("\a\b\n\rz", 5);
    WriteGlyphs(console, text);
    // Columns 78 to 80 take the glyphs of \a, \b and \n. The wrap then puts \r and z in columns 1
    // and 2 of row 4, which leaves the D of column 3 untouched and the cursor on it.
    EXPECT_EQ(RowText(console, 3).substr(77), text.substr(0, 3));  // then the wrap
    EXPECT_EQ(RowText(console, 4).substr(0, 3), "\rzD");
    EXPECT_EQ(CursorColumn(console), 3);
    EXPECT_EQ(CursorRow(console), 4);
    EXPECT_EQ(console.bellsSinceRender, 0);
}

// Written in one piece or one character at a time, text lands the same, from
// any column and of any length: across the wrap at column 80, the scroll
// below row 25, and for Write the codes that act wherever they stand.
TEST(ConsoleOutput, TextInOnePieceLandsAsOneCharacterAtATime) {
    std::string text;
    // The characters run from '!' to 'z', so none is a control code or a blank. The pattern
    // repeats after 90, not 80, so text landing one row off differs from what belongs there.
    for (int at = 0; at < 200; ++at) text.push_back(static_cast<char>('!' + at % 90));
    for (bool glyphs : {true, false}) {
        for (int column : {1, 2, 9, 17, 40, 63, 64, 65, 72, 79, 80}) {
            for (std::size_t length = 1; length <= text.size(); ++length) {
                SCOPED_TRACE((glyphs ? "WriteGlyphs from column " : "Write from column ") +
                             std::to_string(column) + ", " + std::to_string(length) +
                             " characters");
                std::string piece = text.substr(0, length);
                // The return replaces a character, so the length stays the same. With 21
                // characters from column 1, ten land, the return goes back to column 1, and the
                // last ten overwrite them, leaving the cursor at column 11.
                if (!glyphs && length > 20) piece[length / 2] = '\r';  // Write acts on it
                Console whole = LetteredConsole();
                Console single = LetteredConsole();
                for (Console* console : {&whole, &single}) {
                    // Starting in row 24 brings both the wrap and the scroll within reach of 200
                    // characters. From column 1 the screen scrolls once, at character 160; from
                    // column 80 it scrolls at characters 81 and 161.
                    MoveCursor(*console, column, 24);
                    SetColourAttribute(*console, 0x5E);
                }
                if (glyphs) {
                    WriteGlyphs(whole, piece);
                    // The view covers one character of the loop variable, so it is valid just for
                    // this call. The Write half below takes its single steps through WriteChar,
                    // which ties that function to the same behaviour.
                    for (char c : piece) WriteGlyphs(single, std::string_view(&c, 1));
                } else {
                    Write(whole, piece);
                    for (char c : piece) WriteChar(single, static_cast<std::uint8_t>(c));
                }
                // Fatal assertions end the test at the first mismatch. There are 2 * 11 * 200 =
                // 4400 combinations, and one fault could otherwise be reported thousands of times.
                ASSERT_TRUE(CellsOf(whole) == CellsOf(single));
                ASSERT_EQ(CursorColumn(whole), CursorColumn(single));
                ASSERT_EQ(CursorRow(whole), CursorRow(single));
                ASSERT_EQ(whole.scrollsSinceRender, single.scrollsSinceRender);
            }
        }
    }
}

// Cells put straight into the cursor's row land as they are, whatever the
// console's colours, from any column and after the rows have turned; the
// cursor moves past them, never beyond column 80, and nothing else changes.
TEST(ConsoleOutput, CellsPutAtTheCursorLandAsTheyAre) {
    for (int scrolls : {0, 7, 30}) {
        for (int column : {1, 2, 40, 79, 80}) {
            for (std::size_t count : {0, 1, 5, 80}) {
                SCOPED_TRACE(std::to_string(count) + " cells from column " +
                             std::to_string(column) + " after " + std::to_string(scrolls) +
                             " scrolls");
                Console console = LetteredConsole();
                for (int line = 0; line < scrolls; ++line) {
                    // From the bottom row each WriteLine scrolls exactly once, so the scroll count
                    // checked at the end equals the loop count. 30 is more than the 25 rows, so by
                    // then none of the lettered rows is left on screen.
                    MoveCursor(console, 1, kScreenRows);
                    WriteLine(console, "scrolled " + std::to_string(line));
                }
                MoveCursor(console, column, 12);
                // The attributes put below run from 0 to 79 at most. 0x5E is 94 and cannot be
                // among them, so a cell coloured by the console instead of the caller would be
                // noticed.
                SetColourAttribute(console, 0x5E);
                const ScreenCells before = CellsOf(console);
                // The span runs from the cursor to the end of its row: 80 cells from column 1, one
                // from column 80. The caller fills it directly, and the cursor moves when
                // EndCellsAtCursor is told how many cells were used.
                const std::span<Cell> cells = BeginCellsAtCursor(console);
                ASSERT_EQ(cells.size(), static_cast<std::size_t>(kScreenColumns - column + 1));
                // The count is clipped to the room in the row, since writing past the span would
                // be out of bounds. From column 79 a count of 5 becomes 2.
                const std::size_t put = std::min(count, cells.size());
                for (std::size_t at = 0; at < put; ++at) {
                    cells[at] = Cell{static_cast<std::uint8_t>('a' + at % 26),
                                     static_cast<std::uint8_t>(at)};
                }
                EndCellsAtCursor(console, put);
                // Unlike Write, a full row does not wrap. Two cells from column 79 would give 81,
                // and the cursor stops at 80 in the same row.
                EXPECT_EQ(CursorColumn(console),
                          std::min(column + static_cast<int>(put), kScreenColumns));
                EXPECT_EQ(CursorRow(console), 12);
                EXPECT_EQ(ColourAttribute(console), 0x5E);
                const ScreenCells after = CellsOf(console);
                for (int row = 1; row <= kScreenRows; ++row) {
                    for (int c = 1; c <= kScreenColumns; ++c) {
                        // Cells outside the written stretch are compared with the copy taken
                        // before, so a count of 0 has to leave the whole screen unchanged.
                        const bool written =
                            row == 12 && c >= column && c < column + static_cast<int>(put);
                        const Cell expected =
                            written ? Cell{static_cast<std::uint8_t>('a' + (c - column) % 26),
                                           static_cast<std::uint8_t>(c - column)}
                                    : CellAt(before, c, row);
                        ASSERT_EQ(CellAt(after, c, row), expected) << c << "," << row;
                    }
                }
                EXPECT_EQ(console.scrollsSinceRender, scrolls);
            }
        }
    }
}

TEST(ConsoleOutput, WritingIntoColumn80OfRow25ScrollsUpWithABlankRowInTheCurrentColours) {
    Console console = LetteredConsole();
    SetColourAttribute(console, 0x4F);
    MoveCursor(console, 80, 25);
    // Filling the last cell scrolls at once, without waiting for another character. The z
    // therefore ends up in row 24, behind the 79 remaining Ys of the old row 25, and the cursor
    // waits at column 1 of the new bottom row.
    Write(console, "z");
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 25);
    EXPECT_EQ(RowText(console, 1), std::string(80, 'B'));
    EXPECT_EQ(RowText(console, 24), std::string(79, 'Y') + "z");
    EXPECT_EQ(CellAt(console, 80, 24), (Cell{'z', 0x4F}));
    for (int column = 1; column <= kScreenColumns; ++column) {
        // The row scrolled in takes 0x4F, the attribute in force, and not the 0x1E of the rows
        // around it.
        ASSERT_EQ(CellAt(console, column, 25), (Cell{' ', 0x4F})) << column;
    }
    EXPECT_EQ(console.scrollsSinceRender, 1);
}

TEST(ConsoleOutput, WriteLineEndsWithCrLfAndScrollsBelowRow25) {
    Console console = LetteredConsole();
    MoveCursor(console, 10, 25);
    WriteLine(console, "end");
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 25);
    // Nine Ys stand before column 10, followed by the text. The line end then moves the row from
    // 25 up to 24.
    EXPECT_EQ(RowText(console, 24).substr(0, 12), "YYYYYYYYYend");
}

// Many scrolls, past every place where the rows can start: each row shows
// the line it should, the rows that left are kept in their order, and the
// whole screen read back, replaced or cleared is the screen as it stands.
TEST(ConsoleScrolling, ManyScrollsKeepEveryRowInItsPlace) {
    for (int lines : {1, 24, 25, 26, 49, 50, 51, 77}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        Console console;
        std::vector<RowCells> kept;
        // The console gets a pointer to a vector that the test owns, so the vector must exist for
        // as long as lines are written. Rows pushed off the top are added to it, oldest first.
        console.scrollback = &kept;
        // The same screen as rows of text: the cursor's row, and each line end
        // at the bottom dropping the top row.
        std::vector<std::string> rows(kScreenRows, std::string(kScreenColumns, ' '));
        std::vector<std::string> left;
        std::size_t cursorRow = 0;
        for (int line = 1; line <= lines; ++line) {
            const std::string text = "line " + std::to_string(line);
            SetColourAttribute(console, static_cast<std::uint8_t>(line));
            WriteLine(console, text);
            rows[cursorRow].replace(0, text.size(), text);
            // The first 24 line ends just move the cursor down; the 25th is the first to drop a
            // row. After 77 lines, 77 - 24 = 53 rows have left.
            if (cursorRow + 1 < rows.size()) {
                ++cursorRow;
            } else {
                left.push_back(rows.front());
                rows.erase(rows.begin());
                rows.push_back(std::string(kScreenColumns, ' '));
            }
        }
        for (int row = 1; row <= kScreenRows; ++row) {
            ASSERT_EQ(RowText(console, row), rows[static_cast<std::size_t>(row - 1)]) << row;
        }
        // Each line's colours stay with it; the blank rows scrolled in take the
        // colours in force when they came.
        if (lines >= kScreenRows) {
            // Once the screen scrolls, the newest line stands in row 24 above a blank row 25. Its
            // attribute is its own number, so after 77 lines it is 77.
            EXPECT_EQ(CellAt(console, 1, kScreenRows - 1).attribute, lines);
        }
        ASSERT_EQ(kept.size(), left.size());
        for (std::size_t at = 0; at < kept.size(); ++at) {
            std::string text;
            // The text is built from all the cells of the kept row and compared with a string of
            // 80 characters, so trailing blanks have to be kept too.
            for (const Cell& cell : kept[at]) text.push_back(static_cast<char>(cell.character));
            ASSERT_EQ(text, left[at]) << at;
        }
        const ScreenCells cells = CellsOf(console);
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                ASSERT_EQ(CellAt(cells, column, row), CellAt(console, column, row));
            }
        }
        Console other;
        // Thirty lines scroll this console 30 - 24 = 6 times, so the replacement is tried on a
        // screen whose rows have already moved, with other text in them.
        for (int line = 0; line < 30; ++line) WriteLine(other, "other");
        ReplaceScreen(other, cells);
        EXPECT_TRUE(CellsOf(other) == cells);
        EXPECT_EQ(RowText(other, 1), RowText(console, 1));
        ClearScreen(console);
        for (const Cell& cell : CellsOf(console))
            ASSERT_EQ(cell, (Cell{' ', ColourAttribute(console)}));
    }
}

TEST(ConsoleClearing, ClearToLineEndAtTheLastColumnClearsOneCell) {
    Console console = LetteredConsole();
    SetColourAttribute(console, 0x70);
    MoveCursor(console, 80, 4);
    // Clearing includes the cursor's own cell and runs to column 80, which here is the same cell.
    // The cursor stays put, and column 79 keeps its letter and colour.
    ClearToLineEnd(console);
    EXPECT_EQ(CellAt(console, 80, 4), (Cell{' ', 0x70}));
    EXPECT_EQ(CellAt(console, 79, 4), (Cell{'D', 0x1E}));
    EXPECT_EQ(CursorColumn(console), 80);
    EXPECT_EQ(CursorRow(console), 4);
}

TEST(ConsoleClearing, ClearScreenBlanksEveryCellInTheCurrentColoursAndHomesTheCursor) {
    Console console = LetteredConsole();
    // Background 1 and foreground 14 combine to 1 * 16 + 14 = 0x1E, the attribute expected in the
    // blanked cells.
    SetBackground(console, 1);
    SetForeground(console, 14);
    MoveCursor(console, 40, 12);
    ClearScreen(console);
    for (const Cell& cell : CellsOf(console)) ASSERT_EQ(cell, (Cell{' ', 0x1E}));
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 1);
}

TEST(ConsoleCursor, APositionOffTheScreenLeavesTheCursorWhereItIs) {
    Console console;
    MoveCursor(console, 7, 9);
    // Each pair has one coordinate just past an edge and one that is valid. The move is refused as
    // a whole: for (5, 26) the column must not change to 5 either.
    for (auto [column, row] : std::vector<std::pair<int, int>>{{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
        SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
        MoveCursor(console, column, row);
        EXPECT_EQ(CursorColumn(console), 7);
        EXPECT_EQ(CursorRow(console), 9);
    }
    MoveCursor(console, 80, 25);
    EXPECT_EQ(CursorColumn(console), 80);
    EXPECT_EQ(CursorRow(console), 25);
}

TEST(ConsoleColours, ForegroundBackgroundBlinkAndBright) {
    struct Case {
        const char* name;
        int foreground;
        int background;
        bool brighten;
        std::uint8_t attribute;
    };
    // Foreground 28 is 16 + 12: the colour is 12 and the part above 15 turns on blink. With
    // background 2 that makes 0x80 + 0x20 + 0x0C = 0xAC. Brightening adds 8 to the foreground, so
    // 4 becomes 12.
    const Case cases[] = {
        {"yellow on blue", 14, 1, false, 0x1E},
        {"background modulo 8", 7, 9, false, 0x17},
        {"foreground above 15 blinks", 17, 0, false, 0x81},
        {"foreground modulo 16 with blink", 28, 2, false, 0xAC},
        {"brighten sets bit 8", 4, 0, true, 0x0C},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        SetForeground(console, test.foreground);
        // The background is set after the foreground, so the blink bit from a foreground above 15
        // has to survive this call.
        SetBackground(console, test.background);
        if (test.brighten) BrightenForeground(console);
        EXPECT_EQ(ColourAttribute(console), test.attribute);
        RestoreStartColours(console);
        EXPECT_EQ(ColourAttribute(console), kStartAttribute);
    }
}

TEST(ConsoleKeys, GetKeyGivesExtendedKeysAsZeroThenTheScanCode) {
    Console console;
    // The explicit length keeps the zero byte and the scan code behind it. One extended key takes
    // two GetKey calls, so a caller that reads the zero must read once more, or the scan code
    // would pass for an ordinary character.
    PushKeys(console, std::string("a\0\x3b", 3));
    EXPECT_EQ(GetKey(console), 'a');
    EXPECT_EQ(GetKey(console), kKeyExtended);
    EXPECT_EQ(GetKey(console), kScanF1);
}

TEST(ConsoleKeys, TheEndOfKeyInputEndsTheProgramAsCtrlBreakDoes) {
    Console console;
    MoveCursor(console, 5, 3);
    try {
        // With no keys queued, GetKey throws instead of waiting or returning a value. It first
        // writes ^C at the cursor and ends the line, which is why the text stands in columns 5 and
        // 6 and the cursor moves to row 4.
        GetKey(console);
        FAIL() << "no key was there";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode, 255);
    }
    EXPECT_EQ(RowText(console, 3).substr(0, 7), "    ^C ");
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 4);
}

TEST(ConsoleLineInput, EchoesKeepsCodes32To255AndEditsWithBackspaceAndEsc) {
    struct Case {
        const char* name;
        std::string keys;
        std::string line;
    };
    // The extended key's second byte, 0x48, is also the letter H, so it would be kept if the zero
    // before it were not recognised. Its literal is split because the b is a hex digit and would
    // otherwise join the escape. With 130 characters the last four are dropped, and the return
    // still ends the line.
    const std::vector<Case> cases = {
        {"plain", "abc\r", "abc"},
        {"backspace removes the last", "abx\bc\r", "abc"},
        {"backspace on an empty line", "\b\bok\r", "ok"},
        {"esc removes all", "wrong\x1bright\r", "right"},
        {"control codes are not kept", "a\x01\tb\r", "ab"},
        {"extended keys are not kept",
         std::string("a\0\x48"
                     "b\r",
                     5),
         "ab"},
        {"high codes are kept", "\x82\xb0\xff\r", "\x82\xb0\xff"},
        {"at most 126 characters", std::string(130, 'q') + "\r", std::string(126, 'q')},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        MoveCursor(console, 1, 10);
        PushKeys(console, test.keys);
        EXPECT_EQ(ReadLine(console), test.line);
        EXPECT_EQ(CursorColumn(console), 1);
        EXPECT_TRUE(console.pendingKeys.empty());
        // Two rows are joined because the longest line wraps: 80 of its 126 characters stand in
        // row 10 and 46 in row 11.
        std::string shown = RowText(console, 10) + RowText(console, 11);
        EXPECT_EQ(shown.substr(0, test.line.size()), test.line);
        // Beyond the kept text there must be blanks alone. This shows that backspace and Esc wipe
        // what they remove from the screen, and that rejected keys echo nothing.
        EXPECT_EQ(shown.find_first_not_of(' ', test.line.size()), std::string::npos);
    }
}

TEST(ConsoleColours, EveryAttributeTakenApartAndPutBackTheSame) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        const auto attribute = static_cast<std::uint8_t>(value);
        const Colours colours = ColoursOf(attribute);
        EXPECT_EQ(AttributeOf(colours), attribute);
        // The low four bits are the foreground, the next three the background and the top bit
        // blink. 0xAC is 172, which gives foreground 12, background 10 % 8 = 2 and blink on.
        EXPECT_EQ(colours.foreground, value % 16);
        EXPECT_EQ(colours.background, (value / 16) % 8);
        EXPECT_EQ(colours.blink, value >= 128);
    }
}

// Every cell gets its own character and colour, the bottom-right one included.
void PaintEveryCell(Console& console) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // The index counts row by row from 1 to 2000, so the last cell gets character 2000 %
            // 256 = 208 and attribute 14000 % 256 = 176. Control codes among the characters do not
            // act, since the cells are set directly.
            int index = (row - 1) * kScreenColumns + column;
            CellAt(console, column, row) = Cell{static_cast<std::uint8_t>(index % 256),
                                                static_cast<std::uint8_t>(index * 7 % 256)};
        }
    }
}

TEST(ScreenSnapshot, RoundTripBringsBackEveryCellAndTheCursor) {
    Console console;
    PaintEveryCell(console);
    CellAt(console, 80, 25) = Cell{'Z', 0xCE};
    const ScreenCells before = CellsOf(console);
    MoveCursor(console, 37, 13);

    SaveScreen(console);
    EXPECT_TRUE(console.snapshot.taken);
    SetColourAttribute(console, 0x5A);
    ClearScreen(console);
    // The 80th # already wraps and the line end goes down once more, so each call takes two rows.
    // From the thirteenth call on the screen scrolls, and the restore has to cope with rows that
    // have moved.
    for (int row = 1; row <= kScreenRows; ++row) WriteLine(console, std::string(80, '#'));
    MoveCursor(console, 2, 24);
    ClearScreen(console);
    RestoreScreen(console);

    EXPECT_TRUE(CellsOf(console) == before);
    EXPECT_EQ(CellAt(console, 80, 25), (Cell{'Z', 0xCE}));
    EXPECT_EQ(CursorColumn(console), 37);
    EXPECT_EQ(CursorRow(console), 13);
    // Restoring uses the snapshot up: taken is true between the save and the restore, and false
    // afterwards.
    EXPECT_FALSE(console.snapshot.taken);
}

TEST(ScreenSnapshot, ColoursSetMeanwhileStay) {
    Console console;
    SetColourAttribute(console, 0x1E);
    Write(console, "before");
    SaveScreen(console);
    SetForeground(console, 12);
    SetBackground(console, 3);
    RestoreScreen(console);
    // The snapshot brings back cells and cursor but not the colours in force. Background 3 and
    // foreground 12 stay as 0x3C, while the restored text keeps its own 0x1E.
    EXPECT_EQ(ColourAttribute(console), 0x3C);
    EXPECT_EQ(CellAt(console, 1, 1), (Cell{'b', 0x1E}));
    // The six letters of "before" left the cursor at column 7. The restore returns it there, so
    // this character follows the text directly.
    Write(console, "!");
    EXPECT_EQ(CellAt(console, 7, 1), (Cell{'!', 0x3C}));
}

TEST(ScreenSnapshot, ASecondRoundTripTakesTheNewScreen) {
    Console console;
    Write(console, "first");
    SaveScreen(console);
    RestoreScreen(console);
    MoveCursor(console, 1, 2);
    Write(console, "second");
    // This save has to copy the screen afresh. Reusing the first snapshot would lose "second" and
    // put the cursor back in row 1.
    SaveScreen(console);
    ClearScreen(console);
    RestoreScreen(console);
    EXPECT_EQ(RowText(console, 1).substr(0, 5), "first");
    EXPECT_EQ(RowText(console, 2).substr(0, 6), "second");
    EXPECT_EQ(CursorColumn(console), 7);
    EXPECT_EQ(CursorRow(console), 2);
}

}  // namespace
}  // namespace tack
