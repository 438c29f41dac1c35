/*
 * Checks how ANSI art is played onto an 80-column canvas of characters and colour attributes, and
 * what the report says about things that could not be kept. Art written as literals goes through
 * Import, often with a Reading that fixes form, wrap rule and width, and the canvas is compared as
 * row texts or single cells. Table cases each import afresh, so no cursor, colour or mode carries
 * over between them. The last test drives StartPlaying, PlayArt and FinishPlaying itself, a byte
 * at a time, and holds the outcome against a whole import. Columns and rows count from 1.
 */
#include "import/player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importcheck.h"
#include "support/text.h"

namespace tack {
namespace {

using testing_import::CanvasCell;
using testing_import::CanvasTexts;
using testing_import::Import;
using testing_import::Reading;

// The count must not be negative: the cast would turn it into a huge size.
std::string Spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The defaults let a case stop after its rows. Values go by position, so a case that sets the
// width has to give the form and the wrap rule too.
struct RowsCase {
    const char* name;
    std::string art;
    std::vector<std::string> rows;  // the art's rows, blanks at their ends left out
    ArtForm form = ArtForm::kCp437;
    WrapRule wrap = WrapRule::kAtOnce;
    int width = 80;
};

// The trace names the failing case, and EXPECT lets the remaining cases run after a failure.
void ExpectRows(const std::vector<RowsCase>& cases) {
    for (const RowsCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto imported = Import(test.art, Reading(test.form, test.wrap, test.width));
        EXPECT_EQ(CanvasTexts(imported->canvas()), test.rows);
    }
}

// At once, the 80th character already puts the cursor in column 1 of the next row, so a CR LF
// after it leaves an empty row. On the next, the cursor waits at column 80 and the line end uses
// up the wait, so no row is lost.
TEST(PlayArt, WrapsAtColumn80AsItsConventionSays) {
    const std::string full = Repeat("A", 80);
    // ESC[79C puts # in column 80. At once, the cursor is then in column 1 of row 2 and ESC[73C
    // takes X to column 74. On the next, the move right stays at column 80 and ends the wait, so X
    // replaces #. At width 160, the 170 characters fill one row of 160, cut to 80, and leave 10
    // for the second.
    ExpectRows({
        {"80 characters and CR LF, at once", full + "\r\nB", {full, "", "B"}},
        {"80 characters and CR LF, on the next",
         full + "\r\nB",
         {full, "B"},
         ArtForm::kCp437,
         WrapRule::kNext},
        {"80 characters and LF, UTF-8", full + "\nB", {full, "B"}, ArtForm::kUtf8, WrapRule::kNext},
        {"81 characters, on the next", full + "B", {full, "B"}, ArtForm::kCp437, WrapRule::kNext},
        {"ESC[79C#ESC[73CX, at once", "\x1b[79C#\x1b[73CX", {Spaces(79) + "#", Spaces(73) + "X"}},
        {"ESC[79C#ESC[73CX, on the next",
         "\x1b[79C#\x1b[73CX",
         {Spaces(79) + "X"},
         ArtForm::kCp437,
         WrapRule::kNext},
        {"autowrap off keeps writing column 80",
         "\x1b[?7l" + full + "BCD",
         {Repeat("A", 79) + "D"}},
        {"autowrap on again", "\x1b[?7l\x1b[?7h" + full + "B", {full, "B"}},
        {"a narrower width wraps there",
         Repeat("A", 45),
         {Repeat("A", 40), "AAAAA"},
         ArtForm::kCp437,
         WrapRule::kAtOnce,
         40},
        {"a wider width cuts at 80",
         Repeat("A", 170),
         {full, Repeat("A", 10)},
         ArtForm::kCp437,
         WrapRule::kAtOnce,
         160},
    });
    auto atOnce =
        Import(full + "\r\n" + full + "\r\n", Reading(ArtForm::kCp437, WrapRule::kAtOnce));
    EXPECT_EQ(atOnce->Count(ReportKind::kAmbiguousWrap), 2u);
    // The entry keeps the first place. The second full row is row 3 here, since the wrap and the
    // CR LF each move down one.
    EXPECT_EQ(EntryOf(atOnce->report, ReportKind::kAmbiguousWrap).row, 1);
    auto next = Import(full + "\n", Reading(ArtForm::kUtf8, WrapRule::kNext));
    EXPECT_EQ(next->Count(ReportKind::kAmbiguousWrap), 1u);
    // A move between the full row and the line end takes the doubt away.
    auto moved = Import(full + "\x1b[A\r\n", Reading(ArtForm::kCp437, WrapRule::kAtOnce));
    EXPECT_EQ(moved->Count(ReportKind::kAmbiguousWrap), 0u);
    auto cut = Import(Repeat("A", 100), Reading(ArtForm::kCp437, WrapRule::kAtOnce, 160));
    // All 100 characters fit in the 160 columns, but the canvas holds 80: columns 81 to 100 are
    // lost, and the first of them is the place reported.
    EXPECT_EQ(cut->Count(ReportKind::kColumnsCut), 20u);
    EXPECT_EQ(EntryOf(cut->report, ReportKind::kColumnsCut).column, 81);
}

TEST(PlayArt, MovesTheCursorAndClampsAtTheEdges) {
    // In "\n ESC[1A" the blank in row 2 moves the cursor to column 2, so Z lands there in row 1,
    // and row 2 stays as a used, empty row. In the restore cases Z returns to column 3 and
    // replaces c. The ESC 7 and ESC 8 literals are split because a hex escape takes in any hex
    // digits that follow it.
    ExpectRows({
        {"left", "abc\x1b[2DX", {"aXc"}},
        {"right", "\x1b[5CX", {"     X"}},
        {"down", "\x1b[3BX", {"", "", "", "X"}},
        {"up after CR LF", "ab\r\n\x1b[AZ", {"Zb"}},
        {"\\n ESC[1A", "\n \x1b[1AZ", {" Z", ""}},
        {"next line", "x\x1b[2EY", {"x", "", "Y"}},
        {"previous line", "\r\n\r\nab\x1b[2FY", {"Y", "", "ab"}},
        {"column", "abcdef\x1b[3GX", {"abXdef"}},
        {"position", "\x1b[3;5HX", {"", "", "    X"}},
        {"position with f and empty row", "\x1b[;5fX", {"    X"}},
        {"position 0;0 is home", "ab\x1b[0;0HX", {"Xb"}},
        {"home", "ab\r\ncd\x1b[HX", {"Xb", "cd"}},
        {"left past the edge", "abc\x1b[99DX", {"Xbc"}},
        {"right past the edge", "\x1b[99CX", {Spaces(79) + "X"}},
        {"up past the edge", "a\r\nb\x1b[99AX", {"aX", "b"}},
        {"down stops at row 25 of a short art", "\x1b[99BX", {"", "", "", "", "", "", "", "", "",
                                                              "", "", "", "", "", "", "", "", "",
                                                              "", "", "", "", "", "", "X"}},
        {"a count of 0 is 1", "abc\x1b[0DX", {"abX"}},
        {"save and restore", "ab\x1b[scd\x1b[3;5Hef\x1b[uZ", {"abZd", "", "    ef"}},
        {"ESC 7 and ESC 8",
         "ab\x1b"
         "7cd\x1b[3;5Hef\x1b"
         "8Z",
         {"abZd", "", "    ef"}},
        {"tab stops every 8 columns", "a\tb\t\tc", {"a       b               c"}},
        {"tab at the last column stays", Spaces(79) + "\tX", {Spaces(79) + "X"}},
        {"CR", "abc\rX", {"Xbc"}},
        {"LF starts the next row", "abc\ndef", {"abc", "def"}},
    });
    // Below row 25 the art's own rows are the limit.
    auto tall = Import(Repeat("\r\n", 30) + "\x1b[99BX\x1b[99;3HY");
    // The 30 line ends leave the cursor in row 31, so moving down 99 stays there, and row 99 of
    // the position is brought back to 31 while its column 3 is kept. CanvasCell takes the column
    // before the row.
    EXPECT_EQ(CanvasCell(tall->canvas(), 1, 31).character, 'X');
    EXPECT_EQ(CanvasCell(tall->canvas(), 3, 31).character, 'Y');
}

// Erasing includes the cursor's own cell: after abcdef and ESC[3D the cursor is on d in column 4,
// so ESC[1K blanks columns 1 to 4 and leaves ef. Rows that were used remain in the count when
// erased, hence the empty strings.
TEST(PlayArt, EraseFillsWithTheCurrentColours) {
    ExpectRows({
        {"to the end of the row", "abcdef\x1b[3D\x1b[K", {"abc"}},
        {"to the start of the row", "abcdef\x1b[3D\x1b[1K", {"    ef"}},
        {"the row", "abcdef\x1b[2K", {""}},
        {"to the end of the screen", "abc\r\ndef\x1b[1;2H\x1b[J", {"a", ""}},
        {"to the start of the screen", "abc\r\ndef\x1b[2D\x1b[1J", {"", "  f"}},
        {"the screen, cursor home", "abc\r\ndef\x1b[2JZ", {"Z", ""}},
    });
    auto blue = Import("abcdef\x1b[3D\x1b[44m\x1b[K");
    // Only cells from the cursor on take the blue background, up to column 80; c, just left of it,
    // keeps its colours. In 0x17 the high digit is the background, blue, and the low digit the
    // text's grey.
    EXPECT_EQ(CanvasCell(blue->canvas(), 3, 1), (Cell{'c', 0x07}));
    EXPECT_EQ(CanvasCell(blue->canvas(), 4, 1), (Cell{' ', 0x17}));
    EXPECT_EQ(CanvasCell(blue->canvas(), 80, 1), (Cell{' ', 0x17}));
    // Erasing in the start colours adds no rows; in a colour that shows, the screen's.
    EXPECT_EQ(Import("\x1b[2J")->canvas().usedRows, 0);
    auto screen = Import("\x1b[41m\x1b[2J");
    EXPECT_EQ(screen->canvas().usedRows, 25);
    EXPECT_EQ(CanvasCell(screen->canvas(), 80, 25), (Cell{' ', 0x47}));
    // The erase also used all 25 rows, yet the cursor is still in the first.
    EXPECT_EQ(screen->player().row, 1);
}

TEST(PlayArt, CodePage437ArtDrawsControlCodesAsGlyphs) {
    // The length is given because the art holds a NUL, at which a string made from the pointer
    // alone would end.
    auto imported = Import(std::string("\x01\x02\x07\x08\x0b\x0c\x1f\x7f\x00|", 10));
    EXPECT_EQ(CanvasTexts(imported->canvas()),
              std::vector<std::string>{std::string("\x01\x02\x07\x08\x0b\x0c\x1f\x7f\x00|", 10)});
    // Byte 0x1A ends the art, so neither def nor the next row is played. The literal is split
    // since d, e and f would be read as part of the hex escape.
    auto ended = Import(
        "abc\x1a"
        "def\r\nghi");
    EXPECT_EQ(CanvasTexts(ended->canvas()), std::vector<std::string>{"abc"});
}

TEST(PlayArt, Utf8ArtMovesBackOnBackspaceAndSkipsOtherControls) {
    auto imported = Import(
        "ab\x08"
        "c\x07"
        "d\x01"
        "e\x7f"
        "f",
        Reading(ArtForm::kUtf8, WrapRule::kNext));
    // The backspace moves onto b without erasing it, and c then replaces it.
    EXPECT_EQ(CanvasTexts(imported->canvas()), std::vector<std::string>{"acdef"});
    // Bytes 0x07, 0x01 and 0x7F are the three counted; the backspace was obeyed, so it is not.
    EXPECT_EQ(imported->Count(ReportKind::kControlSkipped), 3u);
    // At the last column waiting to wrap, backspace goes back one column.
    auto pending = Import(Repeat("A", 80) + "\x08X", Reading(ArtForm::kUtf8, WrapRule::kNext));
    // Backspace goes from column 80 to 79, so X replaces the 79th A and the 80th remains.
    EXPECT_EQ(CanvasTexts(pending->canvas()), std::vector<std::string>{Repeat("A", 78) + "XA"});
}

TEST(PlayArt, Utf8CharactersBecomeTheirCodes) {
    // Each case looks at one kind of report entry: how often it was counted, and the example it
    // keeps, which is that of the first character concerned. ŁódźĀ counts 3, as ó has a glyph of
    // its own, and its example is U+0141.
    struct Case {
        const char* name;
        std::string art;
        std::string row;
        ReportKind kind;
        std::uint64_t count;
        std::string example;
    };
    // Row texts are code page 437 bytes. A wide character without a glyph gives a question mark
    // and a blank, but counts once. In the invalid bytes, 0xC3 begins a pair that z cannot
    // complete, so it becomes a question mark and z is still drawn.
    const Case cases[] = {
        {"exact glyphs", "█▀▄░ÇéΣ☺♪⌂", "\xDB\xDF\xDC\xB0\x80\x82\xE4\x01\x0D\x7F",
         ReportKind::kLookAlike, 0, ""},
        {"heavy frame lines as double ones", "┏━┓┃", "\xC9\xCD\xBB\xBA", ReportKind::kLookAlike, 4,
         "U+250F as ╔"},
        {"rounded corners", "╭╮╰╯", "\xDA\xBF\xC0\xD9", ReportKind::kLookAlike, 4, "U+256D as ┌"},
        {"accented letters", "ŁódźĀ",
         "L\xA2"
         "dzA",
         ReportKind::kLookAlike, 3, "U+0141 as L"},
        {"a wide character takes two cells", "中x", "? x", ReportKind::kQuestionMark, 1, "U+4E2D"},
        {"full-width letters", "ＡＢ", "A B", ReportKind::kLookAlike, 2, "U+FF21 as A"},
        {"a combining mark is left out", "e\xCC\x81x", "ex", ReportKind::kZeroWidth, 1, "U+0301"},
        {"a byte order mark is no part of it", "\xEF\xBB\xBFok", "ok", ReportKind::kZeroWidth, 0,
         ""},
        {"bytes that are not UTF-8", "a\xFF\xC3z", "a??z", ReportKind::kInvalidUtf8, 2, ""},
        {"braille as shades", "⣿⠁", "\xB2\xB0", ReportKind::kLookAlike, 2, "U+28FF as ▓"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto imported = Import(test.art, Reading(ArtForm::kUtf8, WrapRule::kNext));
        EXPECT_EQ(CanvasTexts(imported->canvas()), std::vector<std::string>{test.row});
        EXPECT_EQ(imported->Count(test.kind), test.count);
        EXPECT_EQ(EntryOf(imported->report, test.kind).example, test.example);
    }
    // A wide character that does not fit in the last column wraps whole.
    auto wide = Import(Repeat("x", 79) + "中", Reading(ArtForm::kUtf8, WrapRule::kNext));
    EXPECT_EQ(CanvasTexts(wide->canvas()), (std::vector<std::string>{Repeat("x", 79), "?"}));
    // Row texts leave out blanks at their ends, so the cell left free in column 80 is looked at
    // directly.
    EXPECT_EQ(CanvasCell(wide->canvas(), 80, 1).character, ' ');
}

TEST(PlayArt, SgrSetsTheCellsColours) {
    struct Case {
        const char* sgr;
        // Bits 0 to 2 are the text colour, 0x08 its brightness, 0x70 the background and 0x80
        // blink. Blink with a blue background is 0x80 + 0x10 + 0x07 = 0x97.
        std::uint8_t attribute;
        ReportKind loss = ReportKind::kFont;  // kFont: none of the colour losses
    };
    // SGR numbers red as 1 and blue as 4, the attribute the other way round, so 31 gives 0x04 and
    // 44 gives 0x10. A 256-colour or 24-bit value that equals a console colour is no loss; others
    // take a near one and are reported. Backgrounds have no bright bit, so 104 becomes plain blue.
    // After ESC[?33h SGR 5 asks for a bright background instead of blink, which is lost in the
    // same way.
    const Case cases[] = {
        {"", 0x07},
        {"\x1b[31m", 0x04},
        {"\x1b[1;31m", 0x0C},
        {"\x1b[1;31;22m", 0x04},
        {"\x1b[2m", 0x08},
        {"\x1b[2;91m", 0x04},
        {"\x1b[34;43m", 0x61},
        {"\x1b[5;44m", 0x97},
        {"\x1b[5;44;25m", 0x17},
        {"\x1b[6m", 0x87},
        {"\x1b[7m", 0x70},
        {"\x1b[7;27m", 0x07},
        {"\x1b[1;31;44;7m", 0x49},  // bold stays with the text, as on the PC
        {"\x1b[8;44m", 0x11},
        {"\x1b[8;28;44m", 0x17},
        {"\x1b[31;44;39;49m", 0x07},
        {"\x1b[31;44;0m", 0x07},
        {"\x1b[31;44m\x1b[m", 0x07},
        {"\x1b[92m", 0x0A},
        {"\x1b[38;5;9m", 0x0C},
        {"\x1b[38;5;4;48;5;3m", 0x61},
        {"\x1b[38;5;16m", 0x00},
        {"\x1b[38;2;170;0;0m", 0x04},
        {"\x1b[38:2::255:255:85m", 0x0E},
        {"\x1b[38:2:255:255:85m", 0x0E},
        {"\x1b[38:5:12m", 0x09},
        {"\x1b[48;2;0;0;170m", 0x17},
        {"\x1b[38;2;255;255;255;38;2;85;85;85;48;2;170;0;170;48;2;0;0;170m", 0x18},
        {"\x1b[38;5;196m", 0x04, ReportKind::kColour256},
        {"\x1b[38;2;250;10;10m", 0x04, ReportKind::kColour24Bit},
        {"\x1b[48;2;0;0;250m", 0x17, ReportKind::kColour24Bit},
        {"\x1b[104m", 0x17, ReportKind::kBrightBackground},
        {"\x1b[48;5;12m", 0x17, ReportKind::kBrightBackground},
        {"\x1b[?33h\x1b[5;43m", 0x27, ReportKind::kBrightBackground},
        {"\x1b[?33h\x1b[?33l\x1b[5;43m", 0xE7},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(test.sgr)));
        auto imported = Import(std::string(test.sgr) + "X");
        // The casts make a failure print numbers; a std::uint8_t would print as a character.
        EXPECT_EQ(int(CanvasCell(imported->canvas(), 1, 1).attribute), int(test.attribute));
        for (ReportKind kind : {ReportKind::kColour256, ReportKind::kColour24Bit,
                                ReportKind::kBrightBackground, ReportKind::kUnknownAttribute}) {
            // Kinds other than the expected one must be 0, so a case also fails when a loss is
            // reported under the wrong kind.
            EXPECT_EQ(imported->Count(kind), kind == test.loss ? 1u : 0u);
        }
    }
}

// A part of an SGR that cannot be shown does not void the rest: 4 is reported and the 31 after it
// still applies.
TEST(PlayArt, AttributesTheScreenHasNotAreReportedAndTheRestKept) {
    auto underline = Import("\x1b[4;31mX");
    EXPECT_EQ(CanvasCell(underline->canvas(), 1, 1).attribute, 0x04);
    EXPECT_EQ(underline->Count(ReportKind::kUnknownAttribute), 1u);
    EXPECT_EQ(EntryOf(underline->report, ReportKind::kUnknownAttribute).example, "SGR 4");
    // The 38;5 lacks its colour number, so it is reported once and the red set before it stays.
    auto noColour = Import("\x1b[31;38;5mX");
    EXPECT_EQ(CanvasCell(noColour->canvas(), 1, 1).attribute, 0x04);
    EXPECT_EQ(noColour->Count(ReportKind::kUnknownAttribute), 1u);
}

TEST(PlayArt, UnknownSequencesAreSkippedWholeAndCounted) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[?25l", "ESC[?25l"},
        {"\x1b[?1049h", "ESC[?1049h"},
        {"\x1b]0;title\x07", "ESC]0;title"},
        {"\x1b]0;title\x1b\\", "ESC]0;title"},
        {"\x1bPq#0;2\x1b\\", "ESCPq#0;2"},
        {"\x1b(B", "ESC(B"},
        {"\x1b"
         "c",
         "ESCc"},
        {"\x1b[3J", "ESC[3J"},
        {"\x1b[1;2x", "ESC[1;2x"},
        {"\x1b[>4;2m", "ESC[>4;2m"},
        {"\x1b[2:3H", "ESC[2:3H"},
        {"\x1b[5s", "ESC[5s"},
    };
    for (const auto& [sequence, example] : cases) {
        SCOPED_TRACE(testing::PrintToString(sequence));
        // X directly after a shows that the sequence neither drew anything nor moved the cursor.
        // The reported column is 2, where the sequence began.
        auto imported = Import("a" + sequence + "X");
        EXPECT_EQ(CanvasTexts(imported->canvas()), std::vector<std::string>{"aX"});
        EXPECT_EQ(imported->Count(ReportKind::kUnknownSequence), 1u);
        EXPECT_EQ(EntryOf(imported->report, ReportKind::kUnknownSequence).example, example);
        EXPECT_EQ(EntryOf(imported->report, ReportKind::kUnknownSequence).column, 2);
    }
    // Cut short by a control or the end of the art.
    auto cut = Import("\x1b[12\rX\x1b[3");
    EXPECT_EQ(CanvasTexts(cut->canvas()), std::vector<std::string>{"X"});
    // The CR breaks off the first sequence and the end of the art the second; both count, so one
    // still open at the end must not be dropped.
    EXPECT_EQ(cut->Count(ReportKind::kUnknownSequence), 2u);
}

TEST(PlayArt, PiecesCutAnywhereGiveTheSameCanvas) {
    // These arts mix long sequences, string sequences, save and restore, characters of several
    // bytes and a bad byte, so that single-byte pieces cut inside each of them.
    const std::pair<std::string, ArtForm> arts[] = {
        {"\x1b[1;31mab\x1b[44;5m\x1b[3;4Hcd\x1b[s\x1b[38;2;1;2;3mxy\x1b[u\x1b[K\r\n\x1b]0;t\x07z",
         ArtForm::kCp437},
        {"┏━┓\x1b[38:2::10:200:30m█▀中\xCC\x81\xFF\r\n\x1b[?7l" + Repeat("é", 90), ArtForm::kUtf8},
    };
    for (const auto& [art, form] : arts) {
        SCOPED_TRACE(art);
        auto whole = Import(art, Reading(form, WrapRule::kNext));
        ImportReport report;
        Player player;
        // The settings come from the whole import, so both runs play by the same ones. The report
        // is handed over only here but filled in by the later calls, so it has to outlive the
        // playing.
        StartPlaying(player, whole->played.reading.play, report);
        // The view points at the loop's own variable, which the next byte overwrites. Whatever the
        // player needs of an unfinished sequence or character it must hold itself.
        for (char byte : art) PlayArt(player, std::string_view(&byte, 1));
        FinishPlaying(player);
        // ASSERT rather than EXPECT: the loops below rely on equal row counts, and one early
        // difference could otherwise fail in thousands of cells.
        ASSERT_EQ(player.canvas.usedRows, whole->canvas().usedRows);
        for (int row = 1; row <= player.canvas.usedRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                ASSERT_EQ(CanvasCell(player.canvas, column, row),
                          CanvasCell(whole->canvas(), column, row))
                    << "column " << column << ", row " << row;
            }
        }
        // The kinds of playing (not those of writing the screen file).
        for (ReportKind kind :
             {ReportKind::kLookAlike, ReportKind::kQuestionMark, ReportKind::kInvalidUtf8,
              ReportKind::kZeroWidth, ReportKind::kUnknownSequence, ReportKind::kColour24Bit,
              ReportKind::kAmbiguousWrap, ReportKind::kControlSkipped}) {
            EXPECT_EQ(EntryOf(report, kind).count, whole->Count(kind)) << int(kind);
        }
    }
}

}  // namespace
}  // namespace tack
