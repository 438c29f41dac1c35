/*
 * Feeds scripted keys to the border dialogs on a simulated Console and checks the chosen border,
 * the screen text and the cursor. A script that answers everything lets the dialog return, so its
 * results can be read. A script that stops early makes it throw ProgramEnd, and
 * ScreenWhenKeysRanOut then gives the screen as it stood while waiting for a key. The list of
 * legal characters is rebuilt here from the character codes and compared with what F1 shows.
 */
#include "dialogs/border.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys_ran_out.h"

namespace tack {
namespace {

// An extended key is two bytes, a zero and then a scan code. The explicit length 2 is needed
// because a plain C string would end at the leading zero.
const std::string kF1("\0\x3b", 2);
const std::string kF2("\0\x3c", 2);
const std::string kF5("\0\x3f", 2);
// The second byte, 0x42, is also the letter B, which is what the case "F8 counts as B" turns on.
const std::string kF8("\0\x42", 2);
const std::string kUp("\0\x48", 2);

// The trailing blank of a prompt counts towards the cursor position: this question has 40
// characters, so the dialog waits in column 41.
const std::string kQuestion = " Do You Want to Have a Border? (Y or N) ";
const std::string kKinds = " D = Double, S = Single, B = Block, C = Char, L = Line, P = Paper";
const std::string kKindPrompt = " Please Enter Border type, [D, S, B, C, L, P: ";
const std::string kHint = " Press the F1 key for List of Legal Characters.";
const std::string kCharPrompt = "Enter the Special Character that you wish to use for the Border: ";

std::string Confirmation(char character) {
    return std::string(" This is the BorderType you Choose ") + character + " Are You Sure? ";
}

// Expects the screen rows as given (row number, text) and every other row blank.
void ExpectScreen(const std::vector<std::string>& screen,
                  const std::vector<std::pair<int, std::string>>& rows) {
    // Screen rows are numbered from 1, so the index is the row number itself.
    for (int row = 1; row <= 25; ++row) {
        std::string expected = Row("");
        for (const auto& [number, text] : rows) {
            // A row number outside 1 to 25 would match nothing here and its text would go
            // unchecked.
            if (number == row) expected = Row(text);
        }
        EXPECT_EQ(screen[row], expected) << "row " << row;
    }
}

// Wants the cursor back in the top left corner as well as blank text; colours are not looked at.
bool ScreenIsClear(const Console& console) {
    for (int row = 1; row <= 25; ++row) {
        if (RowText(console, row) != Row("")) return false;
    }
    return CursorColumn(console) == 1 && CursorRow(console) == 1;
}

TEST(AskBorder, KeysGiveTheBorder) {
    struct Case {
        const char* name;
        std::string keys;
        bool hasBorder;
        char borderStyle;
    };
    // The style field holds either a kind letter or the special character itself, so D, S, B, L
    // and P are refused as characters, while C is free. In "N asks again", + is offered and turned
    // down with n, then - is offered and confirmed with y. After F1 the next key just closes the
    // list: q is swallowed and x becomes the character.
    const Case cases[] = {
        {"declined", "xN", false, '\0'},
        {"double, lower case", "yd", true, 'D'},
        {"digits and x ignored at the kind prompt", "Yx1s", true, 'S'},
        {"F8 counts as B", "Y" + kF8, true, 'B'},
        {"paper", "yp", true, 'P'},
        {"x stored as X",
         "yc"
         "x"
         "y",
         true, 'X'},
        {"C itself is a border character",
         "yc"
         "c"
         "y",
         true, 'C'},
        {"question mark",
         "yc"
         "?"
         "y",
         true, '?'},
        {"kind letters refused in both cases",
         "yc"
         "bdlpsBDLPS"
         "z"
         "y",
         true, 'Z'},
        {"semicolon and control codes refused",
         "yc"
         ";\r\t\b\x1b\x01\x1a"
         "#"
         "y",
         true, '#'},
        {"codes from 128 up taken",
         "yc"
         "\x82"
         "y",
         true, '\x82'},
        {"code 255 taken",
         "yc"
         "\xff"
         "y",
         true, '\xff'},
        {"extended keys give no character", "yc" + kUp + kF2 + "!y", true, '!'},
        {"N asks again",
         "yc"
         "+n"
         "-"
         "y",
         true, '-'},
        {"F1 list, then the next key is read at the prompt",
         "yc" + kF1 +
             "q"
             "x"
             "y",
         true, 'X'},
        {"F1 list left with an extended key",
         "yc" + kF1 + kF5 +
             "x"
             "y",
         true, 'X'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        PushKeys(console, test.keys);
        BorderChoice choice = AskBorder(console);
        EXPECT_EQ(choice.hasBorder, test.hasBorder);
        EXPECT_EQ(choice.borderStyle, test.borderStyle);
        // With too few keys the dialog would have thrown, so an empty queue shows that it read
        // exactly the scripted number.
        EXPECT_TRUE(console.pendingKeys.empty());
        if (test.hasBorder) {
            EXPECT_TRUE(ScreenIsClear(console));
        } else {
            EXPECT_EQ(RowText(console, 12), Row(kQuestion));  // the creator clears it next
        }
    }
}

// The keys stop in the middle of the dialog, so the expected rows show what is on screen while it
// waits for the next answer.
TEST(AskBorder, ScreensOfEachStep) {
    struct Case {
        const char* name;
        std::string keys;
        std::vector<std::pair<int, std::string>> rows;
        int breakColumn;  // where the cursor waited for the next key
        int breakRow;
    };
    const Case cases[] = {
        {"border question", "", {{12, kQuestion}}, 41, 12},
        {"kind prompt", "Y", {{11, kKinds}, {12, kKindPrompt}}, 47, 12},
        {"special character prompt", "YC", {{11, kHint}, {12, kCharPrompt}}, 66, 12},
        {"refused letter shows nothing", "YCs", {{11, kHint}, {12, kCharPrompt}}, 66, 12},
        {"confirmation", "YCx", {{11, kHint}, {12, kCharPrompt}, {13, Confirmation('X')}}, 52, 13},
        {"N clears row 13 only", "YCxn", {{11, kHint}, {12, kCharPrompt}}, 66, 12},
        {"back from the list", "YC" + kF1 + "q", {{11, kHint}, {12, kCharPrompt}}, 66, 12},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        PushKeys(console, test.keys);
        EXPECT_THROW(AskBorder(console), ProgramEnd);
        int column = 0;
        std::vector<std::string> screen = ScreenWhenKeysRanOut(console, &column);
        ExpectScreen(screen, test.rows);
        EXPECT_EQ(column, test.breakColumn);
        // When the keys run out the live cursor ends up one row below the row where the dialog
        // waited, hence the + 1; the waiting column comes back through the pointer instead.
        EXPECT_EQ(CursorRow(console), test.breakRow + 1);
    }
}

// Rows 1 to 19 of the list, built from the codes as the screen describes them.
std::vector<std::string> LegalCharacterRows() {
    std::vector<std::string> rows;
    // Steps of 7 from 131 to 250 give 18 rows. The bound of 254 cuts the last one to five entries,
    // 250 to 254.
    for (int first = 131; first <= 250; first += 7) {
        std::string row = "     ";
        for (int code = first; code < first + 7 && code <= 254; ++code) {
            if (code > first) row += "   ";
            row += std::to_string(code) + " = " + static_cast<char>(code);
        }
        rows.push_back(row);
    }
    // This must come before the next push_back, while back() is still the row that starts with
    // 250.
    rows.back() += "  \"ALT + NUMBER = Char\"";
    rows.push_back("     These Plus all Keyboard keys are Legal for character.");
    return rows;
}

// The literal rows and sizes check the helper first, so that an error in it can't pass as the
// expected screen.
TEST(ShowLegalCharacters, ListsCodes131To254) {
    std::vector<std::string> rows = LegalCharacterRows();
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows[0],
              "     131 = \x83   132 = \x84   133 = \x85   134 = \x86   135 = \x87   "
              "136 = \x88   137 = \x89");
    // Five leading blanks, seven entries of 7 characters and six gaps of 3 make 5 + 49 + 18 = 72.
    EXPECT_EQ(rows[16].size(), 72u);
    EXPECT_EQ(rows[17],
              "     250 = \xfa   251 = \xfb   252 = \xfc   253 = \xfd   254 = \xfe  "
              "\"ALT + NUMBER = Char\"");
    // Five entries and four gaps after the indent make 52, and the quoted note with its two blanks
    // adds 23.
    EXPECT_EQ(rows[17].size(), 75u);

    Console console;
    PushKeys(console, "YC" + kF1);
    EXPECT_THROW(AskBorder(console), ProgramEnd);
    int column = 0;
    std::vector<std::string> screen = ScreenWhenKeysRanOut(console, &column);
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // The condition also keeps the index within the 19 rows built above.
        EXPECT_EQ(screen[row], row <= 19 ? Row(rows[row - 1]) : Row(""));
    }
    // The closing sentence on row 19 is 58 characters long, and the cursor waits right behind it.
    EXPECT_EQ(column, 59);
}

// Colours and cursor come back after the list; colours set meanwhile stay.
TEST(ShowLegalCharacters, PutsTheScreenBack) {
    Console console;
    for (int row = 1; row <= 25; ++row) {
        // A different letter and colour in each row make a row restored to the wrong place show
        // up; the largest value, 25 * 5 = 125, still fits the byte.
        SetColourAttribute(console, static_cast<std::uint8_t>(row * 5));
        MoveCursor(console, 1, row);
        // Row 25 gets 79 characters and its last cell is set directly below, so that no text is
        // written into the bottom right corner.
        Write(console, std::string(row == 25 ? 79 : 80, static_cast<char>('a' + row)));
    }
    CellAt(console, 80, 25) = Cell{'!', 0x9C};
    ScreenCells before = CellsOf(console);
    // Position and colour are changed after the copy was taken, so they differ from what the
    // filling left and have to be brought back separately.
    MoveCursor(console, 33, 7);
    SetColourAttribute(console, 0x3B);
    PushKeys(console, "x");
    ShowLegalCharacters(console);
    EXPECT_TRUE(CellsOf(console) == before);
    EXPECT_EQ(CursorColumn(console), 33);
    EXPECT_EQ(CursorRow(console), 7);
    EXPECT_EQ(ColourAttribute(console), 0x3B);
}

TEST(ChangeBorder, EditorItemOneHasNoList) {
    struct Case {
        const char* name;
        std::string keys;
        bool hasBorder;
        char borderStyle;
    };
    const Case cases[] = {
        {"declined", "n", false, '\0'},
        {"line", "yl", true, 'L'},
        {"F1 and other extended keys ignored", "yc" + kF1 + kF2 + "xy", true, 'X'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        // Starts as the opposite of the expected answer, and the style as a letter that no case
        // expects, so a value left untouched fails.
        bool hasBorder = !test.hasBorder;
        char borderStyle = 'D';
        PushKeys(console, test.keys);
        ChangeBorder(console, hasBorder, borderStyle);
        EXPECT_EQ(hasBorder, test.hasBorder);
        EXPECT_EQ(borderStyle, test.borderStyle);
        EXPECT_TRUE(ScreenIsClear(console));
        EXPECT_TRUE(console.pendingKeys.empty());
    }

    Console console;
    bool hasBorder = false;
    char borderStyle = '\0';
    // F1 is ignored here, so the keys run out at the character prompt. Row 11 stays blank too:
    // unlike AskBorder, this dialog shows no F1 hint.
    PushKeys(console, "YC" + kF1);
    EXPECT_THROW(ChangeBorder(console, hasBorder, borderStyle), ProgramEnd);
    int column = 0;
    ExpectScreen(ScreenWhenKeysRanOut(console, &column), {{12, kCharPrompt}});
    EXPECT_EQ(column, 66);
}

TEST(ChangeBorderKind, EditorItemTwoAsksOnlyWithABorder) {
    Console without;
    // The waiting D must stay in the queue: without a border the call resets the style and clears
    // the screen without reading a key.
    PushKeys(without, "D");
    MoveCursor(without, 5, 5);
    Write(without, "listing");
    char borderStyle = 'S';
    ChangeBorderKind(without, false, borderStyle);
    EXPECT_EQ(borderStyle, '\0');
    EXPECT_TRUE(ScreenIsClear(without));
    EXPECT_EQ(without.pendingKeys.size(), 1u);  // nothing was asked

    Console with;
    // F1 opens the list, the blank closes it, @ is the character and y confirms it. The style
    // still holds '\0' from the call above, so '@' can only come from this one.
    PushKeys(with, "c" + kF1 + " " + "@y");
    ChangeBorderKind(with, true, borderStyle);
    EXPECT_EQ(borderStyle, '@');
    EXPECT_TRUE(ScreenIsClear(with));

    Console list;
    PushKeys(list, "c" + kF1);
    EXPECT_THROW(ChangeBorderKind(list, true, borderStyle), ProgramEnd);
    EXPECT_EQ(ScreenWhenKeysRanOut(list)[1], Row(LegalCharacterRows()[0]));
}

}  // namespace
}  // namespace tack
