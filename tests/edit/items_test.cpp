/*
 * Drives the dialog behind each menu item with a scripted string of keys and checks what it leaves
 * behind. The first test hands ChangeItem a settings value, then compares the whole value with the
 * expected one, along with the keys left unread and the number of beeps. The second test lets the
 * keys run out in the middle of a dialog, catches ProgramEnd and reads the question still standing
 * on the screen. Cases are written as differences from one full batch, and each runs on a new
 * console with its own copy of the settings.
 */
#include "edit/items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/batchfiles.h"

namespace tack {
namespace {

using testing::Describe;
using testing::Row;

// A batch with every setting on, so that a dialog touching another item's
// fields shows.
BatchSettings FullBatch() { return testing::NewsBatch("Daily News", "The End"); }

// Applies change to a new copy of the full batch and returns it, so a case states just how it
// differs. FullBatch returns by value, so one case cannot alter the starting point of another.
template <typename Change>
BatchSettings FullBatchWith(Change change) {
    BatchSettings settings = FullBatch();
    change(settings);
    return settings;
}

struct ItemCase {
    std::string name;
    char item;
    // The whole script, with the answer to the opening Y or N question where the item asks one.
    std::string keys;
    BatchSettings before;
    BatchSettings after;
    int bells = 0;  // the dialog's beeps for what it refused
};

TEST(ItemChanges, EachDialogStoresItsAnswerInItsOwnFieldsOnly) {
    // The length is passed because an extended key is two characters, a zero and a second code,
    // and a string built from the bare literal would end at the zero.
    const std::string f1("\0;", 2);
    const std::string f7("\0A", 2);
    // Four characters more than the 126 that the title case expects to be stored. The surplus is
    // dropped without a beep, since that case leaves bells at 0.
    const std::string longLine(130, 'x');
    const std::vector<ItemCase> cases = {
        {"1 declined keeps the colours", '1', "N", FullBatch(), FullBatchWith([](BatchSettings& s) {
             // Declining clears the style letter together with the flag, so no old letter stays
             // behind a border that is off.
             s.hasBorder = false;
             s.borderStyle = '\0';
         })},
        {"1 with a kind, lower case", '1', "Ys",
         FullBatchWith([](BatchSettings& s) { s.hasBorder = false; }),
         FullBatchWith([](BatchSettings& s) { s.borderStyle = 'S'; })},
        {"1 special character: F1 does nothing, s refused, X declined", '1', "YC" + f1 + "sxN?Y",
         FullBatch(), FullBatchWith([](BatchSettings& s) { s.borderStyle = '?'; })},
        {"2 without a border asks nothing", '2', "", FullBatchWith([](BatchSettings& s) {
             // The script is empty here, so a question from the dialog would run out of keys and
             // end in ProgramEnd instead of returning.
             s.hasBorder = false;
             s.borderStyle = '\0';
         }),
         FullBatchWith([](BatchSettings& s) {
             s.hasBorder = false;
             s.borderStyle = '\0';
         })},
        {"2 special character after the F1 list", '2', "C" + f1 + " #Y", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.borderStyle = '#'; })},
        {"2 kind by an extended key (F8 is B)", '2', std::string("\0B", 2), FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.borderStyle = 'B'; })},
        {"3 declined stores @00@", '3', "N", FullBatch(), FullBatchWith([](BatchSettings& s) {
             // A declined colour is stored as a code of its own, not as an empty string; the empty
             // string in the next cases stands for a colour that was not set.
             s.borderColorOn = false;
             s.borderColor = "@00@";
         })},
        {"3 accepted asks the colours", '3', "Ye4", FullBatchWith([](BatchSettings& s) {
             // After the Y, e is the foreground and 4 the background. The stored code puts the
             // background first and the letter in upper case, hence @4E@.
             s.borderColorOn = false;
             s.borderColor.clear();
         }),
         FullBatchWith([](BatchSettings& s) { s.borderColor = "@4E@"; })},
        {"4 switches an unset colour on without a question", '4', "70",
         FullBatchWith([](BatchSettings& s) {
             // Item 4 takes no Y or N: 7 is the foreground and 0 the background, which gives @07@.
             // The flag must come on as well, because the expected value is the full batch with
             // its colour on.
             s.borderColorOn = false;
             s.borderColor.clear();
         }),
         FullBatchWith([](BatchSettings& s) { s.borderColor = "@07@"; })},
        {"5 declined stores @00@", '5', "n", FullBatch(), FullBatchWith([](BatchSettings& s) {
             s.textColorOn = false;
             s.textColor = "@00@";
         })},
        {"6 foreground by F7 (A)", '6', f7 + "2", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.textColor = "@2A@"; })},
        {"7 repeats on Esc, an empty name and the output's name", '7',
         "\x1b"
         "NEWS.SCR\r\rnews.scr\r",
         FullBatch(), FullBatchWith([](BatchSettings& s) { s.inputFile = "news.scr"; })},
        {"8 repeats on the input's name", '8', "NEWS.TXT\rNEW.SCR\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.outputFile = "NEW.SCR"; })},
        // A code below 32 would stand in the settings file as it is, and a
        // Ctrl+Z (26) there ends the file for every reader.
        {"7 beeps at Ctrl+Z and asks again", '7', "NE\x1aWS.TXT\rIN.TXT\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.inputFile = "IN.TXT"; }), 1},
        {"8 beeps at codes 1 and 31", '8', "\x01.SCR\rA\x1f\rOUT.SCR\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.outputFile = "OUT.SCR"; }), 2},
        {"9 letter, wrong keys ignored", '9', "YxQr", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.justification = 'R'; })},
        {"9 declined clears the letter", '9', "N", FullBatch(), FullBatchWith([](BatchSettings& s) {
             s.justifyOn = false;
             s.justification = '\0';
         })},
        {"A with an empty line is a title that is on and empty", 'A', "Y\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.title.clear(); })},
        {"A takes up to 126 characters", 'A', "y" + longLine + "\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.title = std::string(126, 'x'); })},
        {"A declined", 'A', "N", FullBatch(), FullBatchWith([](BatchSettings& s) {
             // Declining turns the flag off, while an empty line leaves it on with an empty text.
             // The footer cases below touch no flag, so an empty line and a refusal end the same
             // way there.
             s.hasTitle = false;
             s.title.clear();
         })},
        {"B with a text", 'B', "YSee you\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.footer = "See you"; })},
        {"B with an empty line is no footer", 'B', "Y\r", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.footer.clear(); })},
        {"B declined", 'B', "N", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.footer.clear(); })},
        {"C yes", 'C', "Y", FullBatch(),
         FullBatchWith([](BatchSettings& s) { s.isQuestionnaire = true; })},
        {"C no", 'C', "N", FullBatchWith([](BatchSettings& s) { s.isQuestionnaire = true; }),
         FullBatch()},
    };
    for (const ItemCase& itemCase : cases) {
        SCOPED_TRACE(itemCase.name);
        Console console;
        PushKeys(console, itemCase.keys);
        // The dialog edits this copy in place, which leaves the case's own before value as it was.
        BatchSettings settings = itemCase.before;
        ChangeItem(console, settings, itemCase.item);
        EXPECT_EQ(Describe(settings), Describe(itemCase.after));
        // Every key was read: the dialog asked exactly these questions.
        EXPECT_TRUE(console.pendingKeys.empty());
        // A refused code in a file name rings once: Ctrl+Z gives 1, codes 1 and 31 together give
        // 2. The wrong keys x and Q in item 9 are passed over silently.
        EXPECT_EQ(console.bellsSinceRender, itemCase.bells);
    }
}

// The screen of a dialog waiting for its next key.
struct PromptCase {
    char item;
    // Leads up to the question under test and must stop short of finishing the dialog, because the
    // test expects ProgramEnd.
    std::string keys;
    std::vector<std::pair<int, std::string>> rows;  // row and its text from column 1
};

TEST(ItemChanges, PromptsStandOnTheirRows) {
    const std::vector<PromptCase> cases = {
        {'7',
         "",
         {{10, " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###"},
          {11, " Please Now Enter the File you wish to Read In: F2 = Dir Listing"}}},
        {'8',
         "NEWS.TXT\r",  // the clashing name asks again on a cleared screen
         {{10, " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###"},
          {11, " Please Now Enter the File you wish to Create: F2 = Dir Listing"}}},
        {'9',
         "",
         {{11, ""}, {12, " Do you Wish to Center or Right Margin the Lines of text? (Y or N) "}}},
        {'9',
         "Y",
         {{11, ""}, {12, " Enter C for Center,  R for Right, L For Left Justify [C, R, L] "}}},
        {'A', "", {{12, " Would You Like to Have a Title For this Bulletin? (Y or N) "}}},
        {'A',
         "YHi",
         {{11, " Please enter the Title ( Up to 70 Characters ) Below:"}, {12, "Title: Hi"}}},
        {'B', "", {{12, " Would You Like to Have a Footer For this Bulletin? (Y or N) "}}},
        {'B',
         "Y",
         {{11, " Please enter the Footer ( Up to 70 Characters ) Below:"}, {12, "Footer: "}}},
        {'C', "", {{12, " Is this a Questionaire? (Y or N) "}}},
    };
    for (const PromptCase& prompt : cases) {
        SCOPED_TRACE(std::string(1, prompt.item) + " after \"" + prompt.keys + "\"");
        Console console;
        PushKeys(console, prompt.keys);
        BatchSettings settings = FullBatch();
        // With the keys used up the console ends the run, writing "^C" at the cursor.
        EXPECT_THROW(ChangeItem(console, settings, prompt.item), ProgramEnd);
        // Rows are compared over their full width, so stray text to the right of a question fails
        // too.
        for (const auto& [row, text] : prompt.rows) {
            SCOPED_TRACE("row " + std::to_string(row));
            std::string shown = RowText(console, row);
            // The mark stands on the cursor's row, directly after the text and its trailing blank.
            // It is replaced by two blanks to keep the row's length: for "Title: Hi", nine
            // characters long, these are the tenth and eleventh. A mark in another place stays and
            // fails the comparison, which also checks the cursor's column.
            if (shown.compare(0, text.size() + 2, text + "^C") == 0) {
                shown.replace(text.size(), 2, "  ");
            }
            EXPECT_EQ(shown, Row(text));
        }
        // The highest question in the table stands on row 10, so nothing may be left above it.
        for (int row = 1; row <= 9; ++row) EXPECT_EQ(RowText(console, row), Row(""));
    }
}

}  // namespace
}  // namespace tack
