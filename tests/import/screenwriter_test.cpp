#include "import/screenwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulletin/screencodes.h"
#include "importcheck.h"
#include "support/text.h"

namespace tack {
namespace {

using testing_import::CanvasCell;
using testing_import::Import;
using testing_import::Imported;
using testing_import::PagesOfRows;
using testing_import::SamePages;
using testing_import::ViewerPages;

// The viewer shows exactly the rows the writer says it keeps, and no line is too long.
void ExpectViewerShowsKeptRows(const Imported& imported) {
    for (const std::string& line : imported.screen.lines) {
        EXPECT_LE(line.size(), kMaxTextLength) << line;
        EXPECT_EQ(line.find_first_of(std::string("\r\n\x1a", 3)), std::string::npos) << line;
    }
    EXPECT_TRUE(SamePages(ViewerPages(imported.screen.lines), PagesOfRows(imported.screen.kept)));
}

// Cells whose look the screen file does not keep.
int CellsNotKept(const Imported& imported) {
    int cells = 0;
    for (std::size_t row = 0; row < imported.screen.kept.size(); ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            Cell drawn = CanvasCell(imported.canvas(), column, static_cast<int>(row) + 1);
            if (!LookTheSame(drawn, imported.screen.kept[row][column - 1])) ++cells;
        }
    }
    return cells;
}

TEST(ColourCodeOf, EveryAttributeReadsBackAsItself) {
    for (int attribute = 0; attribute < 256; ++attribute) {
        SCOPED_TRACE(attribute);
        std::string code = ColourCodeOf(static_cast<std::uint8_t>(attribute));
        ScreenCode read = RecogniseScreenCode(code);
        EXPECT_EQ(read.kind, ScreenCodeKind::kColour);
        EXPECT_EQ(read.length, 4u);
        EXPECT_EQ(int(read.attribute), attribute);
        // After an "@" of the art, the code makes no window of another code.
        EXPECT_EQ(RecogniseScreenCode("@" + code).kind, ScreenCodeKind::kNone);
    }
    EXPECT_EQ(ColourCodeOf(0x1E), "@1E@");
    EXPECT_EQ(ColourCodeOf(0x07), "@07@");
    EXPECT_EQ(ColourCodeOf(0x80), "@0P@");
}

TEST(WriteRowLine, AtSignsShowAsDrawnWhateverFollowsThem) {
    const char* arts[] = {
        "@@@@",
        "@CLS@ and @cls",
        "@PAUSE@ @pau",
        "@ab@",
        "@@x@",
        "x@y@z@",
        "@12@@1E@",
        "@@@",
        "a@",
        "@\x1b[31m@\x1b[32m@@",
        "@x\x1b[44my@",
        "@@\x1b[5m@@",
        "\x1b[1;33m@@@@@@@@\x1b[0m @ @",
    };
    for (const char* art : arts) {
        SCOPED_TRACE(art);
        auto imported = Import(std::string("\x1b[H") + art + "\r\n" + art);
        ExpectViewerShowsKeptRows(*imported);
        EXPECT_EQ(CellsNotKept(*imported), 0);
        EXPECT_EQ(imported->Count(ReportKind::kReservedCode), 0u);
    }
    // A whole row of them, in two colours by turns, still fits a line.
    std::string row;
    for (int i = 0; i < 79; ++i) row += i % 2 ? "\x1b[31m@" : "\x1b[32m@";
    for (const std::string& art : {Repeat("@", 79), row, Repeat("@ab", 26)}) {
        auto imported = Import(art + "\r\n" + art);
        ExpectViewerShowsKeptRows(*imported);
        EXPECT_EQ(imported->Count(ReportKind::kReservedCode), 0u);
    }
}

TEST(WriteRowLine, ARowWithTooManyColourChangesHasItsNearestColoursMerged) {
    // 44 changes after a glyph in the colours already in force: 79 glyphs and
    // 44 codes of 4 characters make 255.
    auto changes = [](int count) {
        std::string art = "\r\nx";
        for (int i = 0; i < 78; ++i) {
            art += i < count ? (i % 2 ? "\x1b[0;33m" : "\x1b[0;1;36m") : "";
            art += "y";
        }
        return art;
    };
    auto fits = Import(changes(44));
    EXPECT_EQ(fits->screen.lines[1].size(), 255u);
    EXPECT_EQ(fits->Count(ReportKind::kMergedColours), 0u);
    EXPECT_EQ(CellsNotKept(*fits), 0);
    ExpectViewerShowsKeptRows(*fits);

    auto merged = Import(changes(45));
    EXPECT_LE(merged->screen.lines[1].size(), 255u);
    EXPECT_EQ(merged->Count(ReportKind::kMergedColours), 1u);
    const ReportEntry& entry = EntryOf(merged->report, ReportKind::kMergedColours);
    EXPECT_EQ(entry.row, 2);
    EXPECT_GE(entry.cells, 1u);
    EXPECT_EQ(static_cast<int>(entry.cells), CellsNotKept(*merged));
    ExpectViewerShowsKeptRows(*merged);

    // A first run in the colours in force before the row cannot lose a code.
    std::string leading = "\x1b[1;37mX\r\n\x1b[0m ;;;;";
    for (int i = 0; i < 74; ++i) leading += i % 2 ? "\x1b[0;33mx" : "\x1b[0;32mx";
    auto blankFirst = Import(leading);
    EXPECT_LE(blankFirst->screen.lines[1].size(), 255u);
    ExpectViewerShowsKeptRows(*blankFirst);

    // 79 cells each in a colour of their own.
    std::string rainbow;
    for (int i = 0; i < 79; ++i) {
        rainbow += "\x1b[38;5;" + std::to_string(i % 16) + ";48;5;" + std::to_string(i / 16) + "m#";
    }
    auto many = Import(rainbow);
    EXPECT_LE(many->screen.lines[0].size(), 255u);
    EXPECT_EQ(many->Count(ReportKind::kMergedColours), 1u);
    ExpectViewerShowsKeptRows(*many);
}

TEST(WriteRowLine, ColumnEightyIsKeptWhereTheLineBeforeCanColourIt) {
    // Rows 3 and 30 end in blue: on the first page the viewer shows column 80
    // as the clear left it, from row 26 on in the colours the line before ends in.
    std::string art;
    for (int row = 1; row <= 40; ++row) {
        // A full row wraps by itself.
        if (row == 3 || row == 30) {
            art += "\x1b[44m" + Repeat(" ", 80) + "\x1b[0m";
        } else if (row == 31) {
            art += Repeat("z", 80);
        } else {
            art += "row " + std::to_string(row) + "\r\n";
        }
    }
    auto imported = Import(art);
    ASSERT_EQ(imported->screen.kept.size(), 40u);
    EXPECT_EQ(imported->screen.kept[2][79], (Cell{' ', 0x07}));
    EXPECT_EQ(imported->screen.kept[29][79].attribute & 0xF0, 0x10);
    EXPECT_EQ(imported->screen.kept[29][78].attribute & 0xF0, 0x10);
    EXPECT_EQ(imported->Count(ReportKind::kColumn80), 2u);  // row 3's blue, row 31's glyph
    EXPECT_EQ(EntryOf(imported->report, ReportKind::kColumn80).row, 3);
    EXPECT_EQ(CellsNotKept(*imported), 2);
    ExpectViewerShowsKeptRows(*imported);
}

TEST(WriteRowLine, CodesTheScreenFileReservesShowTheirNearestGlyph) {
    struct Case {
        std::string art;
        Cell kept;
        std::uint64_t reported;
    };
    const Case cases[] = {
        {"\x07", Cell{249, 0x07}, 1},
        {"\x08", Cell{219, 0x07}, 1},
        {"\x0c", Cell{11, 0x07}, 1},
        {"\x1b[31;44m\xe2\x97\x99", Cell{9, 0x41}, 0},  // ◙ is ○ in swapped colours
        {"\x1b[91;44m\xe2\x97\x99", Cell{219, 0x1C}, 1},
        {"\x1b[5;31m\xe2\x97\x99", Cell{219, 0x84}, 1},
        {"\xe2\x99\xaa", Cell{14, 0x07}, 1},    // ♪, code 13
        {"\xe2\x86\x92", Cell{16, 0x07}, 1},    // →, code 26
        {"\xe2\x86\x90\t", Cell{27, 0x07}, 0},  // ←, code 27, shows
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.art));
        ImportOptions options;
        if (test.art.find('\xe2') != std::string::npos) options.from = ArtForm::kUtf8;
        auto imported = Import(test.art, options);
        EXPECT_EQ(imported->screen.kept[0][0], test.kept);
        EXPECT_EQ(imported->Count(ReportKind::kReservedCode), test.reported);
        ExpectViewerShowsKeptRows(*imported);
    }
}

TEST(WriteRowLine, PagesFollowTheViewersPausesAndItsLastScreen) {
    for (int rows : {1, 23, 24, 25, 47, 48, 49, 100}) {
        SCOPED_TRACE(rows);
        std::string art;
        for (int row = 1; row <= rows; ++row) {
            art +=
                "\x1b[" + std::to_string(30 + row % 8) + ";" + std::to_string(40 + row % 5) + "m";
            art += "row " + std::to_string(row) + "\x1b[" + std::to_string(row % 7 + 1) + "C|";
            art += row % 3 ? "\x1b[0m\r\n" : "\r\n";
        }
        auto imported = Import(art);
        EXPECT_EQ(static_cast<int>(imported->screen.lines.size()), rows);
        EXPECT_EQ(imported->report.pages,
                  static_cast<int>(PagesOfRows(imported->screen.kept).size()));
        ExpectViewerShowsKeptRows(*imported);
        EXPECT_EQ(CellsNotKept(*imported), 0);
    }
    // An empty art is one blank row.
    auto empty = Import("");
    EXPECT_EQ(empty->screen.lines, std::vector<std::string>{"@CLS@"});
    ExpectViewerShowsKeptRows(*empty);
}

}  // namespace
}  // namespace tack
