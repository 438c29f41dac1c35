/*
 * Checks that a screen saved into a console's snapshot comes back with its cells and cursor, and
 * that two string helpers change only the characters they should. The snapshot tests draw on a
 * bare Console with no terminal attached, call SaveScreen, disturb the model, then call
 * RestoreScreen. The string tests run tables of input and expected text through helpers that edit
 * in place.
 */
#include "platform/screenutil.h"

#include <gtest/gtest.h>

#include <string>

namespace tack {
namespace {

// Every cell gets its own character and colour, the bottom-right one included.
void PaintEveryCell(Console& console) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            // The index runs from 1 at the top left; cell 300 gets character 44 and attribute 2100
            // % 256 = 52. The pair repeats after 256 cells, so neighbours in a row or column still
            // differ.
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
    // As many lines as the screen has rows make the model scroll, so the restore has to undo more
    // than overwritten cells.
    for (int row = 1; row <= kScreenRows; ++row) WriteLine(console, std::string(80, '#'));
    MoveCursor(console, 2, 24);
    ClearScreen(console);
    RestoreScreen(console);

    EXPECT_TRUE(CellsOf(console) == before);
    EXPECT_EQ(CellAt(console, 80, 25), (Cell{'Z', 0xCE}));
    EXPECT_EQ(CursorColumn(console), 37);
    EXPECT_EQ(CursorRow(console), 13);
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
    // Foreground 12 and background 3 give 3 * 16 + 12 = 0x3C, while the restored cells keep 0x1E.
    EXPECT_EQ(ColourAttribute(console), 0x3C);
    EXPECT_EQ(CellAt(console, 1, 1), (Cell{'b', 0x1E}));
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
    SaveScreen(console);
    ClearScreen(console);
    RestoreScreen(console);
    EXPECT_EQ(RowText(console, 1).substr(0, 5), "first");
    EXPECT_EQ(RowText(console, 2).substr(0, 6), "second");
    // Six letters from column 1 leave the cursor in column 7 of row 2; a stale first snapshot
    // would put it back on row 1.
    EXPECT_EQ(CursorColumn(console), 7);
    EXPECT_EQ(CursorRow(console), 2);
}

TEST(UpcaseInPlace, OnlyLettersAToZChange) {
    struct Case {
        std::string text;
        std::string upcased;
    };
    // The backquote and the brace stand directly before 'a' and after 'z' in ASCII, so they catch
    // a range that is one too wide.
    const Case cases[] = {
        {"a:\\fun\\x1.dat", "A:\\FUN\\X1.DAT"},
        {"", ""},
        {"\x82", "\x82"},
        {"`az{", "`AZ{"},
        {"News.Dat", "NEWS.DAT"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        std::string text = test.text;
        UpcaseInPlace(text);
        EXPECT_EQ(text, test.upcased);
    }
}

TEST(StripLeading, DeletesLeadingBlanksAndLineCodesOnly) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    // Deletion stops at the first other character: in " \v x" only the first blank goes, since the
    // one after \v is no longer leading.
    const Case cases[] = {
        {"  \r\fText  ", "Text  "},
        {"   ", ""},
        {"", ""},
        {"\tText", "\tText"},
        {"\b\n\r\f x y", "x y"},
        {" \v x", "\v x"},
        {" \x1a x", "\x1a x"},
        {"Text \r", "Text \r"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        std::string text = test.text;
        StripLeading(text);
        EXPECT_EQ(text, test.stripped);
    }
}

}  // namespace
}  // namespace tack
