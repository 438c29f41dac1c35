/*
 * Checks how pages of character cells become ANSI art and UTF-8 text, how a title is read off a
 * page, and how a SAUCE record and its date are built. Small pages are made cell by cell and their
 * output is compared byte for byte with literals, while pages of fixture files are compared with
 * stored results. The ANSI form of the same fixtures is also played back into cells, so it is
 * tested by its effect as well as by its bytes. The date test changes the TZ variable of the whole
 * process and restores it before it ends.
 */
#include "export/textforms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pagecheck.h"
#include "support/requiredfile.h"
#include "support/text.h"

namespace tack {
namespace {

using testing_export::ExpectSameLook;
using testing_export::FixturePath;
using testing_export::PagesOfFile;
using testing_export::PlayAnsi;

// Column and row count from 1. Each byte of the text becomes one cell, as a PC character code.
struct CellText {
    int column;
    int row;
    std::string text;
    // Blink in the top bit, background in the next three, foreground in the low four. 0x1E is
    // background 1, blue, written as 44, and foreground 14, bright yellow, written as 1;33 in ANSI
    // art and as 93 in UTF-8.
    std::uint8_t attribute;
};

ScreenCells BlankPage() {
    ScreenCells page;
    page.fill(Cell{});
    return page;
}

// Texts are laid down in order, so a later one overwrites the cells it shares with an earlier one.
// Nothing is wrapped or clipped here: column and length together must stay within the row.
ScreenCells PageWith(const std::vector<CellText>& texts) {
    ScreenCells page = BlankPage();
    for (const CellText& text : texts) {
        for (std::size_t i = 0; i < text.text.size(); ++i) {
            CellAt(page, text.column + static_cast<int>(i), text.row) =
                Cell{static_cast<std::uint8_t>(text.text[i]), text.attribute};
        }
    }
    return page;
}

struct FormCase {
    const char* name;
    ScreenCells page;
    std::string ansi;  // after the leading reset, the first row and its end
    std::string utf8;  // the first row and its LF
};

// Rows after the first are blank here: CR LF each in ANSI, LF each in UTF-8.
// A row that reaches column 80 writes its last character between a saved and
// a restored cursor before its CR LF.
TEST(TextForms, RowsAsAnsiArtAndAsUtf8) {
    // Attribute 0x07 is the state after a reset, so text in it needs no code. ANSI art leaves
    // bright or blink only by a reset, after which the colours still wanted are set again: from
    // 0x1F to 0x13 it writes 0;36;44. UTF-8 switches the one property off and names only what
    // changed, here 22;36, because the blue background stays in force. The string of control codes
    // is given its length, 9, because it starts with a zero byte.
    const FormCase cases[] = {
        {"blank page", BlankPage(), "\r\n", "\n"},
        {"bright on blue, reset before the line end", PageWith({{1, 1, "Hi", 0x1E}}),
         "\x1b[1;33;44mHi\x1b[0m\r\n", "\x1b[93;44mHi\x1b[0m\n"},
        {"trailing blanks on black left out, inner ones kept",
         PageWith({{3, 1, "a", 0x02}, {6, 1, "b", 0x02}}), "  \x1b[32ma  b\r\n",
         "  \x1b[32ma  b\x1b[0m\n"},
        {"blanks on colour are kept to column 80, the last one with the cursor kept",
         PageWith({{1, 1, std::string(80, ' '), 0x40}}),
         "\x1b[41m" + std::string(79, ' ') + "\x1b[?1048h\x1b[s\x1b[?1048l \x1b[u\x1b[0m\r\n",
         "\x1b[41m" + std::string(80, ' ') + "\x1b[0m\n"},
        {"a new colour in column 80 is set before the cursor is saved",
         PageWith({{1, 1, std::string(79, 'x'), 0x07}, {80, 1, "y", 0x0E}}),
         std::string(79, 'x') + "\x1b[1;33m\x1b[?1048h\x1b[s\x1b[?1048ly\x1b[u\r\n",
         std::string(79, 'x') + "\x1b[93my\x1b[0m\n"},
        {"bright to normal says so in UTF-8",
         PageWith({{1, 1, "a", 0x0E}, {2, 1, "b", 0x07}, {3, 1, "c", 0x1F}, {4, 1, "d", 0x13}}),
         "\x1b[1;33ma\x1b[0mb\x1b[1;44mc\x1b[0;36;44md\x1b[0m\r\n",
         "\x1b[93ma\x1b[22;37mb\x1b[97;44mc\x1b[22;36md\x1b[0m\n"},
        {"a blank keeps the foreground in force",
         PageWith({{1, 1, "a", 0x0E}, {2, 1, " ", 0x0A}, {3, 1, "b", 0x0E}}), "\x1b[1;33ma b\r\n",
         "\x1b[93ma b\x1b[0m\n"},
        {"blink and bright switched off",
         PageWith({{1, 1, "a", 0x8C}, {2, 1, "b", 0x04}, {3, 1, "c", 0x07}}),
         "\x1b[1;5;31ma\x1b[0;31mb\x1b[37mc\r\n", "\x1b[5;91ma\x1b[25;22;31mb\x1b[37mc\n"},
        {"blink on a blank shows", PageWith({{1, 1, " ", 0x87}}), "\x1b[5m \x1b[0m\r\n",
         "\x1b[5m \x1b[0m\n"},
        {"codes an ANSI reader acts on become glyphs it shows",
         PageWith({{1, 1, std::string("\x00\x07\x08\x09\x0a\x0d\x1a\x1b.", 9), 0x07}}),
         " \xf9\xdbo\xdb\x0e\x10\x11.\r\n", " •◘○◙♪→←.\n"},
        {"glyphs", PageWith({{1, 1, "\x01\xb0\xc9\xcd\xe0\xff|", 0x07}}),
         "\x01\xb0\xc9\xcd\xe0\xff|\r\n", "☺░╔═α\u00a0|\n"},
    };
    for (const FormCase& test : cases) {
        SCOPED_TRACE(test.name);
        // The case covers row 1 and the 24 line ends are the other rows of a 25-row page. Only the
        // ANSI form opens with a reset.
        EXPECT_EQ(AnsiForm({test.page}), "\x1b[0m" + test.ansi + Repeat("\r\n", 24));
        EXPECT_EQ(Utf8Form({test.page}), test.utf8 + Repeat("\n", 24));
    }
}

TEST(TextForms, PagesFollowOneAnother) {
    Pages pages = {PageWith({{1, 25, "one", 0x1F}}), PageWith({{1, 1, "two", 0x07}})};
    // No page separator and no second reset are expected: row 25 of the first page ends like any
    // other row and the second page's first row follows at once.
    EXPECT_EQ(AnsiForm(pages), "\x1b[0m" + Repeat("\r\n", 24) + "\x1b[1;44mone\x1b[0m\r\n" +
                                   "two\r\n" + Repeat("\r\n", 24));
    EXPECT_EQ(Utf8Form(pages),
              Repeat("\n", 24) + "\x1b[97;44mone\x1b[0m\n" + "two\n" + Repeat("\n", 24));
}

// Each name needs three fixture files: .scr as the source, .ans and .txt as the expected output.
const char* const kFixtures[] = {"news",      "colours", "blink", "glyphs",
                                 "pagebreak", "clear80", "fade"};

TEST(TextForms, FixturesGiveTheExpectedFiles) {
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        Pages pages = PagesOfFile(FixturePath(std::string(fixture) + ".scr"));
        EXPECT_EQ(AnsiForm(pages), ReadRequiredFile(FixturePath(std::string(fixture) + ".ans")));
        EXPECT_EQ(Utf8Form(pages), ReadRequiredFile(FixturePath(std::string(fixture) + ".txt")));
    }
}

// An ANSI driver playing the art shows every page as the viewer did; only the
// glyphs it cannot show stand in for themselves.
TEST(TextForms, AnsiArtPlaysBackAsThePages) {
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        Pages pages = PagesOfFile(FixturePath(std::string(fixture) + ".scr"));
        Pages expected = pages;
        for (ScreenCells& page : expected) {
            for (Cell& cell : page) {
                // The same substitutions as in the table of control codes above: 9 is a tab,
                // written as the letter o, and 27 is the escape character, written as 17 (0x11),
                // another arrow.
                if (cell.character == 9) cell.character = 'o';
                if (cell.character == 27) cell.character = 17;
            }
        }
        ExpectSameLook(PlayAnsi(AnsiForm(pages)), expected);
    }
}

TEST(PageTitle, TakesTheTitleBoxUnderTheClearCode) {
    // The box is 79 columns wide on rows 2 to 4, all in one attribute. The title comes last in the
    // list because it overwrites blanks of row 3.
    ScreenCells boxed = PageWith({{1, 2, std::string(79, ' '), 0x1F},
                                  {1, 3, std::string(79, ' '), 0x1F},
                                  {1, 4, std::string(79, ' '), 0x1F},
                                  {20, 3, "Winter News", 0x1F}});
    ScreenCells otherColour = boxed;
    // Only the foreground of a blank cell changes, which nobody would see, yet the box no longer
    // counts as one: the whole attribute is compared.
    CellAt(otherColour, 11, 4).attribute = 0x1E;
    ScreenCells textOutside = boxed;
    // Column 78 is still inside the box and keeps its colour, so it is the character alone that
    // rules the title out.
    CellAt(textOutside, 78, 3).character = '*';
    ScreenCells emptyBox = PageWith({{1, 2, std::string(79, ' '), 0x1F},
                                     {1, 3, std::string(79, ' '), 0x1F},
                                     {1, 4, std::string(79, ' '), 0x1F}});
    struct TitleCase {
        const char* name;
        ScreenCells page;
        std::string title;
    };
    const TitleCase cases[] = {
        {"box", boxed, "Winter News"},
        {"a cell of another colour", otherColour, ""},
        {"text beside the box's text columns", textOutside, ""},
        {"box without text", emptyBox, ""},
        {"no box", PageWith({{1, 2, "  ╔═══", 0x1E}}), ""},
        {"the example bulletin", PagesOfFile(FixturePath("news.scr")).front(),
         "Maple Street Community News"},
    };
    for (const TitleCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(PageTitle(test.page), test.title);
    }
}

TEST(SauceRecord, FieldsAtTheirPlaces) {
    std::string record = SauceRecord(
        SauceFields{std::string(40, 'T'), std::string(25, 'A'), "Group", "20261224"}, 0x012345, 50);
    // One end-of-file character, 0x1A, then the 128 bytes of the record proper. The offsets below
    // are counted without that first byte.
    ASSERT_EQ(record.size(), 129u);
    EXPECT_EQ(record[0], '\x1a');
    std::string sauce = record.substr(1);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    EXPECT_EQ(sauce.substr(7, 35), std::string(35, 'T'));   // title, cut
    EXPECT_EQ(sauce.substr(42, 20), std::string(20, 'A'));  // author, cut
    EXPECT_EQ(sauce.substr(62, 20), "Group" + std::string(15, ' '));
    EXPECT_EQ(sauce.substr(82, 8), "20261224");
    // The lowest byte comes first: 0x012345 is stored as 45 23 01 00.
    EXPECT_EQ(sauce.substr(90, 4), std::string("\x45\x23\x01\x00", 4));  // size
    EXPECT_EQ(sauce.substr(94, 2), "\x01\x01");                          // character data, ANSi
    EXPECT_EQ(sauce.substr(96, 4), std::string("\x50\x00\x32\x00", 4));  // 80 x 50
    EXPECT_EQ(sauce.substr(100, 4), std::string(4, '\0'));
    EXPECT_EQ(sauce.substr(104, 2), std::string("\x00\x02", 2));  // no comments; flags
    EXPECT_EQ(sauce.substr(106), "IBM VGA" + std::string(15, '\0'));

    // Offset 8 counts the leading 0x1A. The 75 characters are title, author and group together, 35
    // + 20 + 20, so empty fields must be filled with blanks and not with zero bytes.
    EXPECT_EQ(SauceRecord(SauceFields{"Short", "", "", "20260101"}, 1, 25).substr(8, 75),
              "Short" + std::string(70, ' '));
}

// The date is the local one of the moment, as DOS dates are.
TEST(SauceDate, LocalDateOfTheMoment) {
    const char* old = std::getenv("TZ");
    // A copy, since the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    std::string kept = old != nullptr ? old : "";
    // 05:14 UTC on 26 December 2026.
    const std::time_t when = 1798262040;
    struct ZoneCase {
        const char* zone;
        const char* date;
    };
    // In a POSIX zone string the number is what must be added to local time to reach UTC, so a
    // positive one lies west. YST11 makes it 18:14 on the 25th.
    const ZoneCase cases[] = {
        {"UTC0", "20261226"},
        {"PST8", "20261225"},    // 21:14 on the 25th, eight hours west
        {"XST-10", "20261226"},  // 15:14, ten hours east
        {"YST11", "20261225"},
    };
    for (const ZoneCase& test : cases) {
        SCOPED_TRACE(test.zone);
        setenv("TZ", test.zone, 1);
        // Makes the C library read the changed TZ before the date is worked out.
        tzset();
        EXPECT_EQ(SauceDate(when), test.date);
    }
    // An unset TZ and an empty one are different settings, so the variable is removed again if it
    // was not there. The checks in the loop do not stop the test on failure, so this is still
    // reached.
    if (old != nullptr) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
}  // namespace tack
