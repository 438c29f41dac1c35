// UTF-8 art wrapping on the next character, as terminals read it: random art
// imported, the rows its screen file shows in the viewer, cell for cell against the
// screen that libvterm (a terminal emulator) makes of the art itself, with a
// line feed that starts a new line (as a terminal's output processing has it).
//
// The art stays on the terminal's 80 x 25 screen without scrolling; CSI 2J
// is followed by a cursor home (a terminal does not home there); erases come
// with reverse video off (terminals differ on the colours erased with it);
// the cursor is saved with ESC 7 only (libvterm takes CSI s for margins);
// no wide characters (terminals differ on what is left of one drawn over).
// The terminal's colours and attributes are made console colours by the
// importer's own rule (ResolvePen): what is compared is how the art was read.
// Column 80, which the viewer never shows, is not compared; blanks compare
// by their background.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "import/characters.h"
#include "importcheck.h"
#include "randomart.h"
#include "support/vtermscreen.h"

namespace tack {
namespace {

constexpr int kSeeds = 120;

PenColour PenColourOf(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return PenColour{};
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        return PenColour{PenColour::Kind::kIndexed, colour.indexed.idx, {}};
    }
    return PenColour{PenColour::Kind::kRgb, 0,
                     Rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue}};
}

struct Terminal {
    EmulatedTerminal emulated{kScreenColumns, kScreenRows};
    Terminal() { Write("\x1b[20h"); }  // a line feed starts a new line
    void Write(std::string_view bytes) { emulated.Write(bytes); }
    // The terminal's cell as a console cell, read by the importer's rules;
    // the second half of a wide character is a blank in its colours.
    Cell CellAt(int column, int row, bool& secondHalf) {
        VTermScreenCell cell;
        vterm_screen_get_cell(emulated.screen, VTermPos{row - 1, column - (secondHalf ? 2 : 1)},
                              &cell);
        Pen pen;
        pen.foreground = PenColourOf(cell.fg, true);
        pen.background = PenColourOf(cell.bg, false);
        pen.intensity = cell.attrs.bold ? Pen::Intensity::kBold : Pen::Intensity::kNormal;
        pen.blink = cell.attrs.blink;
        pen.reverse = cell.attrs.reverse;
        NearestColourCache cache;
        std::uint8_t attribute = ResolvePen(pen, false, cache).attribute;
        std::uint8_t code = ' ';
        if (secondHalf) {
            secondHalf = false;
        } else if (cell.chars[0] != 0) {
            code = ArtCharacterOf(cell.chars[0]).code;
            secondHalf = cell.width == 2;
        }
        return Cell{code, attribute};
    }
};

TEST(AgainstLibvterm, ImportedArtShowsAsATerminalShowsIt) {
    testing_import::ArtDialect dialect;
    dialect.utf8 = true;
    dialect.rows = kScreenRows;
    dialect.lineErases = true;
    dialect.allColours = true;
    dialect.rowMoves = true;
    dialect.csiSaves = false;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string art = testing_import::RandomArt(seed, dialect);
        ImportOptions options;
        options.from = ArtForm::kUtf8;
        auto imported = testing_import::Import(art, options);
        EXPECT_EQ(imported->report.wrap, WrapRule::kNext);
        // The viewer shows the rows the writer keeps; those are compared.
        const std::vector<RowCells>& shown = imported->screen.kept;
        int rows = static_cast<int>(shown.size());
        ASSERT_TRUE(testing_import::SamePages(testing_import::ViewerPages(imported->screen.lines),
                                              testing_import::PagesOfRows(shown)));
        auto terminal = std::make_unique<Terminal>();
        terminal->Write(art);
        for (int row = 1; row <= kScreenRows; ++row) {
            bool secondHalf = false;
            for (int column = 1; column < kScreenColumns; ++column) {
                Cell expected = terminal->CellAt(column, row, secondHalf);
                Cell actual = row <= rows ? shown[static_cast<std::size_t>(row - 1)]
                                                 [static_cast<std::size_t>(column - 1)]
                                          : Cell{};
                auto isBlank = [](std::uint8_t code) {
                    return code == ' ' || code == 0 || code == 255;
                };
                bool blank = expected.character == actual.character && isBlank(actual.character);
                bool same = blank ? (expected.attribute & 0x70) == (actual.attribute & 0x70)
                                  : expected == actual;
                ASSERT_TRUE(same) << "column " << column << ", row " << row << ": character "
                                  << int(actual.character) << " attribute " << int(actual.attribute)
                                  << ", the terminal's " << int(expected.character) << " attribute "
                                  << int(expected.attribute) << "\n"
                                  << testing::PrintToString(art);
            }
        }
    }
}

}  // namespace
}  // namespace tack
