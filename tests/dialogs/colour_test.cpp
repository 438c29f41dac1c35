/*
 * Drives the colour dialogs with scripted keys and checks the resulting colour code, the text on
 * screen and the attribute of each cell. AskColour reads a foreground digit, shows that colour on
 * the eight backgrounds, then reads a background digit; ChangeColour puts a yes or no question in
 * front. An attribute byte holds the background in its high four bits and the foreground in its
 * low four, and the code between the @ signs has the same order, the reverse of the order of the
 * keys.
 */
#include "dialogs/colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys_ran_out.h"

namespace tack {
namespace {

// The second byte, 0x41, is the letter A, so F7 followed by 2 gives @2A@.
const std::string kF7("\0\x41", 2);

// Eight entries of nine characters, 72 in all. The blanks after each = sign matter, since they are
// the patch that shows the colour.
const std::string kTableRow1 =
    "0 =      1 =      2 =      3 =      4 =      5 =      6 =      7 =      ";
const std::string kTableRow2 =
    "8 =      9 =      A =      B =      C =      D =      E =      F =      ";
const std::string kBorderForeground =
    "Please Enter the Color you Wish the Border/Line 1 Color to Be: [0-F] ";
const std::string kBorderBackground =
    " Please Now Enter the Border/Line 1 BackGround Color: [0..7] ";
const std::string kTextForeground =
    "Please Enter the Color you Wish the Text/Line 2 Color to Be: [0-F] ";
const std::string kTextBackground = " Please Now Enter the Text/Line 2 BackGround Color: [0..7] ";

TEST(AskColour, KeysGiveTheCode) {
    struct Case {
        const char* name;
        std::string keys;
        std::string code;
    };
    // In the fifth case g, Z, -, Enter and Esc are passed over, 9 becomes the foreground and 3 the
    // background. In the sixth, 8, f and 9 are refused after a because backgrounds end at 7. The
    // strings are split after \x1b because a following 9 would be read as part of the escape.
    const Case cases[] = {
        {"yellow on blue, lower case", "e1", "@1E@"},
        {"light grey on black", "70", "@07@"},
        {"white on light grey", "F7", "@7F@"},
        {"black on black", "00", "@00@"},
        {"wrong foreground keys ignored",
         "gZ-\r\x1b"
         "9"
         "3",
         "@39@"},
        {"wrong background keys ignored",
         "a"
         "G8f9"
         "5",
         "@5A@"},
        {"F7 counts as A", kF7 + "2", "@2A@"},
    };
    // The key rules are the same for both targets, so each case runs once for the border and once
    // for the text.
    for (ColourTarget target : {ColourTarget::kBorder, ColourTarget::kText}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) +
                         (target == ColourTarget::kBorder ? " (border)" : " (text)"));
            Console console;
            PushKeys(console, test.keys);
            // Both results start with values that no case expects, so the dialog has to set them.
            bool colourOn = false;
            std::string code = "old";
            AskColour(console, target, colourOn, code);
            EXPECT_TRUE(colourOn);
            EXPECT_EQ(code, test.code);
            // The drawing colours used for the table must not leak out: the current colour is
            // light grey on black again at the end.
            EXPECT_EQ(ColourAttribute(console), 0x07);
            EXPECT_TRUE(console.pendingKeys.empty());
        }
    }
}

// A run of cells in one colour: row, first and last column, attribute.
struct ColourRun {
    int row;
    int first;
    int last;
    std::uint8_t attribute;
};

// The attribute runs of a row of eight entries of nine columns: the entry
// for 0 as "0 = " then five blanks, the others whole.
std::vector<ColourRun> BackgroundRow(int row, std::uint8_t label, std::uint8_t blanks,
                                     int foreground) {
    // Entry 0 is split because its label and its blanks can differ in colour: columns 1 to 4 hold
    // "0 = " and 5 to 9 the patch.
    std::vector<ColourRun> runs = {{row, 1, 4, label}, {row, 5, 9, blanks}};
    for (int background = 1; background <= 7; ++background) {
        // Entry 3, for example, covers columns 28 to 36. The shift binds tighter than the |, so
        // background 1 with foreground 15 gives 0x1F.
        runs.push_back({row, 9 * background + 1, 9 * background + 9,
                        static_cast<std::uint8_t>(background << 4 | foreground)});
    }
    return runs;
}

void ExpectColours(const Console& console, const std::vector<ColourRun>& runs) {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // Cells outside the runs must be plain light grey on black; where runs overlap, the
            // later one wins.
            std::uint8_t expected = 0x07;
            for (const ColourRun& run : runs) {
                if (run.row == row && column >= run.first && column <= run.last) {
                    expected = run.attribute;
                }
            }
            // A failed ASSERT leaves just this helper, so one wrong cell is reported instead of up
            // to 2000, and the calling test goes on.
            ASSERT_EQ(CellAt(console, column, row).attribute, expected)
                << "column " << column << ", row " << row;
        }
    }
}

TEST(AskColour, TableAndPreviewCellByCell) {
    struct Case {
        ColourTarget target;
        std::string keys;
        int foreground;
        // The references are bound to the constants at the top, which outlive the table.
        const std::string& foregroundPrompt;
        const std::string& backgroundPrompt;
    };
    const Case cases[] = {
        {ColourTarget::kBorder, "e1", 14, kBorderForeground, kBorderBackground},
        {ColourTarget::kText, "03", 0, kTextForeground, kTextBackground},
        {ColourTarget::kText, "f6", 15, kTextForeground, kTextBackground},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keys);
        Console console;
        // Leftover text shows that the dialog clears the screen before it draws.
        MoveCursor(console, 40, 20);
        Write(console, "old screen");
        PushKeys(console, test.keys);
        bool colourOn = false;
        std::string code;
        AskColour(console, test.target, colourOn, code);
        for (int row = 1; row <= 25; ++row) {
            std::string expected = Row("");
            // Row 6 repeats the text of row 1; what differs is the colour, checked further down.
            if (row == 1 || row == 6) expected = Row(kTableRow1);
            if (row == 2) expected = Row(kTableRow2);
            if (row == 4) expected = Row(test.foregroundPrompt);
            if (row == 8) expected = Row(test.backgroundPrompt);
            EXPECT_EQ(RowText(console, row), expected) << "row " << row;
        }
        // Row 1 has white labels on the backgrounds 1 to 7, but the patch of entry 0 is 0x00,
        // black on black.
        std::vector<ColourRun> runs = BackgroundRow(1, 0x0F, 0x00, 15);
        for (int foreground = 8; foreground <= 15; ++foreground) {
            // Foreground 8 stands in columns 1 to 9 and foreground 15 in columns 64 to 72, each on
            // black.
            int first = 9 * (foreground - 8) + 1;
            runs.push_back({2, first, first + 8, static_cast<std::uint8_t>(foreground)});
        }
        // On background 0 the attribute equals the foreground number, so label and patch of entry
        // 0 share it. With foreground 14 the row runs from 0x0E through 0x1E to 0x7E.
        auto chosen = static_cast<std::uint8_t>(test.foreground);
        for (const ColourRun& run : BackgroundRow(6, chosen, chosen, test.foreground)) {
            runs.push_back(run);
        }
        ExpectColours(console, runs);
        // The cursor still stands right behind the prompt, so the background key is not echoed.
        EXPECT_EQ(CursorColumn(console), static_cast<int>(test.backgroundPrompt.size()) + 1);
        EXPECT_EQ(CursorRow(console), 8);
    }
}

// The preview row and the background prompt appear only once a foreground is chosen.
TEST(AskColour, ForegroundPromptWaitsOnRow4) {
    Console console;
    // x is no hexadecimal digit, so it is ignored and the keys run out at the first prompt.
    PushKeys(console, "x");
    bool colourOn = false;
    std::string code;
    EXPECT_THROW(AskColour(console, ColourTarget::kBorder, colourOn, code), ProgramEnd);
    int column = 0;
    std::vector<std::string> screen = ScreenWhenKeysRanOut(console, &column);
    for (int row = 1; row <= 25; ++row) {
        std::string expected = Row("");
        if (row == 1) expected = Row(kTableRow1);
        if (row == 2) expected = Row(kTableRow2);
        if (row == 4) expected = Row(kBorderForeground);
        EXPECT_EQ(screen[row], expected) << "row " << row;
    }
    EXPECT_EQ(column, static_cast<int>(kBorderForeground.size()) + 1);
    // Leaving through the exception must not have switched the colour on.
    EXPECT_FALSE(colourOn);
}

TEST(ChangeColour, EditorQuestionFirst) {
    struct Case {
        ColourTarget target;
        std::string keys;
        bool colourOn;
        std::string code;
        std::string question;
    };
    const std::string border = "Do you wish to Have Special Color for the border? (Y or N) ";
    const std::string text = "Do you wish to Have Special Color for the Text? (Y or N) ";
    // After n the old code is not kept but replaced by @00@. After y the next two keys go to the
    // colour table, so "ye1" ends as @1E@.
    const Case cases[] = {
        {ColourTarget::kBorder, "xn", false, "@00@", border},
        {ColourTarget::kText, "N", false, "@00@", text},
        {ColourTarget::kBorder, "ye1", true, "@1E@", border},
        {ColourTarget::kText,
         "Y"
         "b4",
         true, "@4B@", text},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.keys);
        Console console;
        MoveCursor(console, 1, 3);
        Write(console, "listing");
        PushKeys(console, test.keys);
        // The flag starts as the opposite of the expected value, and the old code differs from the
        // results of all four cases.
        bool colourOn = !test.colourOn;
        std::string code = "@1F@";
        ChangeColour(console, test.target, colourOn, code);
        EXPECT_EQ(colourOn, test.colourOn);
        EXPECT_EQ(code, test.code);
        EXPECT_TRUE(console.pendingKeys.empty());
        // A yes leaves the colour table on screen. A no leaves the question on row 12 and nothing
        // else, so the "listing" text must be gone from row 3.
        if (test.colourOn) {
            EXPECT_EQ(RowText(console, 1), Row(kTableRow1));
        } else {
            for (int row = 1; row <= 25; ++row) {
                EXPECT_EQ(RowText(console, row), Row(row == 12 ? test.question : ""))
                    << "row " << row;
            }
        }
    }
}

}  // namespace
}  // namespace tack
