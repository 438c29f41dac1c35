// Helpers of the export tests: fixture files, pages taken from them, and an
// ANSI driver that reads ANSI art back into cells.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/pages.h"
#include "export/textforms.h"
#include "support/colours.h"
#include "support/files.h"
#include "support/requiredfile.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack::testing_export {

inline std::string FixturePath(const std::string& name) {
    return std::string(TACK_TEST_DATA) + "/export/" + name;
}

// A screen file of the lines (CR LF after each) in the test's temporary folder.
inline std::string WriteScreenFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string path = ProcessTempDir().File("export_" + name);
    WriteFile(path, CrLfLines(lines));
    return path;
}

// "@CLS@" and then "line 1" to "line N-1": N lines, a 24-line pause after
// every 24.
inline std::vector<std::string> NumberedLines(int count) {
    std::vector<std::string> lines = {"@CLS@"};
    for (int i = 1; i < count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

inline Pages PagesOfFile(const std::string& path, PageOptions options = {}) {
    TextReader reader;
    EXPECT_EQ(OpenTextReader(reader, path), 0) << path;
    Pages pages;
    EXPECT_FALSE(TakePages(reader, options, pages)) << path;
    return pages;
}

// Row text of a page, columns 1 to 80.
inline std::string RowOf(const ScreenCells& page, int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
        text += static_cast<char>(CellAt(page, column, row).character);
    }
    return text;
}

// What a cell shows: its glyph, its background and blink, and its foreground
// unless the glyph is blank.
inline bool SameLook(const Cell& a, const Cell& b) {
    if (IsBlankGlyph(a.character) && IsBlankGlyph(b.character)) {
        return (a.attribute & 0xF0) == (b.attribute & 0xF0);
    }
    return a == b;
}

// Every cell equal, the first difference reported.
inline void ExpectSamePages(const Pages& actual, const Pages& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t page = 0; page < expected.size(); ++page) {
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                const Cell& a = CellAt(actual[page], column, row);
                const Cell& e = CellAt(expected[page], column, row);
                ASSERT_TRUE(a == e) << "page " << page + 1 << ", column " << column << ", row "
                                    << row << ": character " << int(a.character) << " attribute "
                                    << int(a.attribute) << ", expected character "
                                    << int(e.character) << " attribute " << int(e.attribute);
            }
        }
    }
}

inline void ExpectSameLook(const Pages& actual, const Pages& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t page = 0; page < expected.size(); ++page) {
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                const Cell& a = CellAt(actual[page], column, row);
                const Cell& e = CellAt(expected[page], column, row);
                ASSERT_TRUE(SameLook(a, e))
                    << "page " << page + 1 << ", column " << column << ", row " << row
                    << ": character " << int(a.character) << " attribute " << int(a.attribute)
                    << ", expected character " << int(e.character) << " attribute "
                    << int(e.attribute);
            }
        }
    }
}

// Plays ANSI art as the PC's ANSI driver does on an endless screen of 80
// columns: SGR 0, 1, 5, 30-37, 40-47; the cursor saved (s) and restored (u);
// private modes (?Nh, ?Nl) ignored; CR, LF; wrapping at once after column
// 80. Every 25 rows make one page. Fails the test on any other control.
inline Pages PlayAnsi(std::string_view art) {
    std::vector<Cell> cells;
    int column = 0;
    int row = 0;
    std::uint8_t attribute = kStartAttribute;
    int savedColumn = 0;
    int savedRow = 0;
    auto put = [&](std::uint8_t character) {
        std::size_t at = static_cast<std::size_t>(row) * kScreenColumns + column;
        if (cells.size() <= at) cells.resize((at / kScreenColumns + 1) * kScreenColumns);
        cells[at] = Cell{character, attribute};
        if (++column == kScreenColumns) {
            column = 0;
            ++row;
        }
    };
    for (std::size_t i = 0; i < art.size(); ++i) {
        auto byte = static_cast<std::uint8_t>(art[i]);
        if (byte == 27) {
            EXPECT_EQ(art.substr(i + 1, 1), "[") << "at byte " << i;
            std::size_t end = art.find_first_of("msuhl", i);
            EXPECT_NE(end, std::string_view::npos);
            if (art[end] == 'h' || art[end] == 'l') {
                EXPECT_EQ(art[i + 2], '?') << "at byte " << i;
                i = end;
                continue;
            }
            if (art[end] != 'm') {
                EXPECT_EQ(end, i + 2) << "at byte " << i;
                if (art[end] == 's') {
                    savedColumn = column;
                    savedRow = row;
                } else {
                    column = savedColumn;
                    row = savedRow;
                }
                i = end;
                continue;
            }
            std::string parameters(art.substr(i + 2, end - i - 2));
            std::size_t start = 0;
            while (start <= parameters.size()) {
                std::size_t semicolon = parameters.find(';', start);
                if (semicolon == std::string::npos) semicolon = parameters.size();
                int value = std::stoi(parameters.substr(start, semicolon - start));
                if (value == 0)
                    attribute = kStartAttribute;
                else if (value == 1)
                    attribute |= 0x08;
                else if (value == 5)
                    attribute |= 0x80;
                else if (value >= 30 && value <= 37)
                    attribute = (attribute & 0xF8) | PcColourOfSgr(value - 30);
                else if (value >= 40 && value <= 47)
                    attribute = (attribute & 0x8F) | (PcColourOfSgr(value - 40) << 4);
                else
                    ADD_FAILURE() << "SGR " << value;
                start = semicolon + 1;
            }
            i = end;
        } else if (byte == 13) {
            column = 0;
        } else if (byte == 10) {
            ++row;
        } else {
            EXPECT_TRUE(byte != 7 && byte != 8 && byte != 9 && byte != 26) << "byte " << int(byte);
            put(byte);
        }
    }
    std::size_t rows =
        std::max<std::size_t>(row + (column > 0 ? 1 : 0), cells.size() / kScreenColumns);
    Pages pages((rows + kScreenRows - 1) / kScreenRows);
    for (ScreenCells& page : pages) page.fill(Cell{});
    for (std::size_t i = 0; i < cells.size(); ++i) {
        pages[i / (kScreenColumns * kScreenRows)][i % (kScreenColumns * kScreenRows)] = cells[i];
    }
    return pages;
}

}  // namespace tack::testing_export
