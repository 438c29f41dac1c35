// Helpers of the import tests: art played as tackimport plays it, the rows of
// a canvas as text, the viewer's own pages of a screen file, and the pages
// that tackimport's screen files are made to show.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/pages.h"
#include "import/importer.h"
#include "rowpages.h"
#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack::testing_import {

// Art played and written as tackimport does it, all in memory.
struct Imported {
    PlayedArt played;
    ImportReport report;
    ScreenLines screen;
    const Canvas& canvas() const { return played.player.canvas; }
    const Player& player() const { return played.player; }
    std::uint64_t Count(ReportKind kind) const { return EntryOf(report, kind).count; }
};

inline std::unique_ptr<Imported> Import(std::string_view bytes, const ImportOptions& options = {}) {
    auto imported = std::make_unique<Imported>();
    PlayBytesAsArt(bytes, options, imported->played, imported->report);
    imported->screen = ScreenLinesOf(imported->played.player.canvas, imported->report);
    return imported;
}

inline ImportOptions Reading(ArtForm form, WrapRule wrap, int width = 80) {
    ImportOptions options;
    options.from = form;
    options.wrap = wrap;
    options.width = width;
    return options;
}

inline Cell CanvasCell(const Canvas& canvas, int column, int row) {
    const Cell* cells = CanvasRow(canvas, row);
    return cells ? cells[column - 1] : Cell{};
}

// A canvas row's characters without the blanks at its end.
inline std::string CanvasText(const Canvas& canvas, int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
        text += static_cast<char>(CanvasCell(canvas, column, row).character);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The rows that belong to the art, as text.
inline std::vector<std::string> CanvasTexts(const Canvas& canvas) {
    std::vector<std::string> rows;
    for (int row = 1; row <= canvas.usedRows; ++row) rows.push_back(CanvasText(canvas, row));
    return rows;
}

// The viewer's pages of the screen file at path, taken by running the viewer
// itself (each page at a pause with its prompt row blank, and the last screen).
inline Pages PagesOfFile(const std::string& path) {
    TextReader reader;
    EXPECT_EQ(OpenTextReader(reader, path), 0) << path;
    Pages pages;
    EXPECT_FALSE(TakePages(reader, PageOptions{}, pages)) << path;
    return pages;
}

// The viewer's pages of a screen file with these lines.
inline Pages ViewerPages(const std::vector<std::string>& lines) {
    static int files = 0;
    std::string path = ProcessTempDir().File("import_" + std::to_string(++files) + ".scr");
    WriteFile(path, CrLfLines(lines));
    return PagesOfFile(path);
}

inline std::string CellText(const Cell& cell) {
    return "character " + std::to_string(cell.character) + " attribute " +
           std::to_string(cell.attribute);
}

// Every cell equal (or, with look, looking the same), the first difference reported.
inline ::testing::AssertionResult SamePages(const Pages& actual, const Pages& expected,
                                            bool look = false) {
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " pages where " << expected.size() << " were expected";
    }
    for (std::size_t page = 0; page < expected.size(); ++page) {
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                const Cell& a = CellAt(actual[page], column, row);
                const Cell& e = CellAt(expected[page], column, row);
                bool same = look ? LookTheSame(a, e) : a == e;
                if (!same) {
                    return ::testing::AssertionFailure()
                           << "page " << page + 1 << ", column " << column << ", row " << row
                           << ": " << CellText(a) << ", expected " << CellText(e);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tack::testing_import
