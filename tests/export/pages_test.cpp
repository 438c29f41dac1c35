#include "export/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "pagecheck.h"
#include "view/viewer.h"

namespace tack {
namespace {

using testing_export::ExpectSamePages;
using testing_export::FixturePath;
using testing_export::NumberedLines;
using testing_export::PagesOfFile;
using testing_export::WriteScreenFile;

// A page built from a blank screen in one attribute, with texts put on it.
struct PageText {
    int column;
    int row;
    std::string text;
    std::uint8_t attribute;
};

ScreenCells MakePage(std::uint8_t fill, const std::vector<PageText>& texts) {
    ScreenCells page;
    page.fill(Cell{' ', fill});
    for (const PageText& text : texts) {
        for (std::size_t i = 0; i < text.text.size(); ++i) {
            CellAt(page, text.column + static_cast<int>(i), text.row) =
                Cell{static_cast<std::uint8_t>(text.text[i]), text.attribute};
        }
    }
    return page;
}

// A row's cells from column 1 to 80 set to one attribute, blank.
void FillRow(ScreenCells& page, int row, std::uint8_t attribute) {
    for (int column = 1; column <= kScreenColumns; ++column) {
        CellAt(page, column, row) = Cell{' ', attribute};
    }
}

TEST(TakePages, PageBreakGivesTheScreenAtThePauseAndTheLastScreen) {
    std::string path = FixturePath("pagebreak.scr");
    ScreenCells first =
        MakePage(0x07, {{1, 2, "first page", 0x1E}, {1, 3, "still the first", 0x1F}});
    // The clear after the key fills the screen in the colours in force.
    ScreenCells second = MakePage(0x1F, {{1, 1, "second page", 0x2E}, {1, 2, "last line", 0x2E}});
    FillRow(second, 3, 0x07);  // the viewer's end clears the cursor's row
    ExpectSamePages(PagesOfFile(path), (Pages{first, second}));

    ScreenCells prompted = first;
    for (int column = 1; column <= 6; ++column) {
        CellAt(prompted, column, 4) = Cell{static_cast<std::uint8_t>("PAUSE "[column - 1]), 0x07};
    }
    ExpectSamePages(PagesOfFile(path, PageOptions{true}), (Pages{prompted, second}));
}

TEST(TakePages, PauseCodeInsideALineShowsThePromptRowCleared) {
    std::string path = WriteScreenFile("midline", {"@1E@abc@PAUSE@def"});
    // "abc" stood on row 1 until the prompt cleared it in light grey on black.
    ScreenCells atPause = MakePage(0x07, {});
    // After the key the row is cleared again, in the line's colours.
    ScreenCells atEnd = MakePage(0x07, {});
    FillRow(atEnd, 1, 0x1E);
    atEnd[0].character = 'd';
    atEnd[1].character = 'e';
    atEnd[2].character = 'f';
    ExpectSamePages(PagesOfFile(path), (Pages{atPause, atEnd}));
}

TEST(TakePages, ClearCodeAfterColumn80ActsAndCharactersThereAreDropped) {
    ScreenCells page = MakePage(0x4E, {{1, 1, "after the clear", 0x4E}, {1, 2, "next line", 0x1F}});
    FillRow(page, 3, 0x07);
    ExpectSamePages(PagesOfFile(FixturePath("clear80.scr")), Pages{page});
}

TEST(TakePages, PageCountFollowsTheTwentyFourLinePauses) {
    struct CountCase {
        int lines;
        bool withPrompt;
        std::size_t pages;
    };
    // The last screen of a file that ends with a pause equals the page at the
    // pause unless the prompt is kept on it.
    const CountCase cases[] = {
        {0, false, 1}, {1, false, 1},  {23, false, 1}, {24, false, 1},
        {24, true, 2}, {25, false, 2}, {48, false, 2}, {49, false, 3},
    };
    for (const CountCase& test : cases) {
        SCOPED_TRACE(std::to_string(test.lines) + " lines, prompt " +
                     std::to_string(test.withPrompt));
        std::vector<std::string> lines = NumberedLines(test.lines);
        if (test.lines == 0) lines.clear();
        std::string path = WriteScreenFile("count", lines);
        Pages pages = PagesOfFile(path, PageOptions{test.withPrompt});
        EXPECT_EQ(pages.size(), test.pages);
        if (test.lines >= 24) {
            // The first pause: "@CLS@" and 23 lines on rows 2 to 24, the prompt on row 25.
            EXPECT_EQ(testing_export::RowOf(pages[0], 24).substr(0, 8), "line 23 ");
            EXPECT_EQ(CellAt(pages[0], 1, 25).character, test.withPrompt ? 'P' : ' ');
        }
    }
}

TEST(TakePages, LastPageIsTheViewersLastScreen) {
    const char* fixtures[] = {"news.scr",   "colours.scr",   "blink.scr",
                              "glyphs.scr", "pagebreak.scr", "clear80.scr"};
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        Pages pages = PagesOfFile(FixturePath(fixture));
        ASSERT_FALSE(pages.empty());
        Console console;
        PushKeys(console, std::string(16, ' '));
        TextReader reader;
        ASSERT_EQ(OpenTextReader(reader, FixturePath(fixture)), 0);
        ASSERT_EQ(ViewScreenFile(console, reader), 0);
        EXPECT_TRUE(CellsOf(console) == pages.back());
    }
}

}  // namespace
}  // namespace tack

namespace tack {
namespace {

std::string TextOf(const RowCells& row) {
    std::string text;
    for (const Cell& cell : row) text += static_cast<char>(cell.character);
    std::size_t end = text.find_last_not_of(' ');
    return text.substr(0, end == std::string::npos ? 0 : end + 1);
}

std::vector<RowCells> RowsOfFile(const std::string& path) {
    TextReader reader;
    EXPECT_EQ(OpenTextReader(reader, path), 0) << path;
    std::vector<RowCells> rows;
    EXPECT_FALSE(TakeRows(reader, rows)) << path;
    return rows;
}

// The rows the viewer itself draws the lines on, taken at each of its stops:
// for a file with no clear after its first line and no pause code, the lines
// since the last stop stand right above the cursor.
std::vector<RowCells> RowsAtTheViewersStops(const std::string& path) {
    TextReader reader;
    EXPECT_EQ(OpenTextReader(reader, path), 0) << path;
    Console console;
    ViewerState state;
    Failure failure;
    std::vector<RowCells> rows;
    auto takeAboveCursor = [&](int lines) {
        for (int row = CursorRow(console) - lines; row < CursorRow(console); ++row) {
            RowCells& taken = rows.emplace_back();
            for (int column = 1; column <= kScreenColumns; ++column) {
                taken[column - 1] = CellAt(console, column, row);
            }
        }
    };
    for (;;) {
        ViewStop stop = ShowToNextPause(console, reader, state, failure);
        EXPECT_NE(stop, ViewStop::kPauseCode);
        if (stop == ViewStop::kPageFull) {
            takeAboveCursor(kLinesPerPause);
            PushKeys(console, " ");
            ShowPausePrompt(console);
            continue;
        }
        EXPECT_EQ(stop, ViewStop::kEnd);
        takeAboveCursor(state.lineCount);
        return rows;
    }
}

TEST(TakeRows, EachRowTheViewerDrewComesOnceInOrder) {
    const std::string files[] = {FixturePath("news.scr"), FixturePath("colours.scr"),
                                 FixturePath("glyphs.scr"),
                                 WriteScreenFile("rows100", NumberedLines(100))};
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::vector<RowCells> expected = RowsAtTheViewersStops(path);
        std::vector<RowCells> rows = RowsOfFile(path);
        ASSERT_EQ(rows.size(), expected.size());
        // Columns 1 to 79, where lines show: column 80 keeps what the screen
        // had there, which after a pause is the colour the prompt cleared in.
        for (std::size_t row = 0; row < rows.size(); ++row) {
            bool same = std::equal(rows[row].begin(), rows[row].end() - 1, expected[row].begin());
            ASSERT_TRUE(same) << "row " << row + 1 << ": \"" << TextOf(rows[row])
                              << "\", the viewer drew \"" << TextOf(expected[row]) << "\"";
        }
    }
}

TEST(TakeRows, ClearsPausesAndLineFeedsKeepWhatWasShown) {
    struct RowsCase {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> rows;
    };
    const std::string longLine(100, 'x');
    const RowsCase cases[] = {
        {"empty file", {}, {}},
        {"page break", {"one", "@PAUSE@@CLS@two", "three"}, {"one", "two", "three"}},
        {"clear inside a line", {"abc@CLS@def", "ghi"}, {"abc", "def", "ghi"}},
        {"form feed inside a line", {"ab\fcd"}, {"ab", "cd"}},
        {"clear at the start", {"@CLS@", "top"}, {"", "top"}},
        {"pause code inside a line: no prompt clears it", {"ab@PAUSE@cd"}, {"abcd"}},
        {"lone line feeds go down a row each", {"1\n2\n3", "4"}, {"1", " 2", "  3", "4"}},
        {"characters from column 80 are dropped", {longLine}, {longLine.substr(0, 79)}},
    };
    for (const RowsCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<RowCells> rows = RowsOfFile(WriteScreenFile("rows", test.lines));
        std::vector<std::string> texts;
        for (const RowCells& row : rows) texts.push_back(TextOf(row));
        EXPECT_EQ(texts, test.rows);
    }
    // A screen that scrolls within one line: every row leaves once.
    std::vector<std::string> lines(30, "r");
    lines.push_back(std::string(30, '\n') + "last");
    std::vector<RowCells> rows = RowsOfFile(WriteScreenFile("rows", lines));
    ASSERT_EQ(rows.size(), 61u);
    EXPECT_EQ(TextOf(rows[29]), "r");
    EXPECT_EQ(TextOf(rows[59]), "");
    EXPECT_EQ(TextOf(rows[60]), "last");
}

}  // namespace
}  // namespace tack
