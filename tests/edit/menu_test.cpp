/*
 * Runs the item menu as a whole: it draws the listing, takes a key, runs the dialog that belongs
 * to it and draws the listing again until a quit key comes. The first test checks that quitting
 * leaves the settings and the changed flag alone, the second that item keys store their answers
 * and set the flag. The third lets the keys run out after one dialog, to read the listing drawn
 * after it. They all start from the small batch that NewsBatch builds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/batchfiles.h"
#include "edit/listing.h"

namespace tack {
namespace {

using testing::Describe;
using testing::Row;

// Builds a new state at each call, so a test can compare the state it edited with a second one
// that nothing has touched.
EditorState NewsBatch() {
    EditorState state;
    state.batchName = "NEWS";
    state.settings.hasBorder = true;
    state.settings.borderStyle = 'D';
    state.settings.inputFile = "NEWS.TXT";
    state.settings.outputFile = "NEWS.SCR";
    return state;
}

TEST(ItemPrompt, QuitKeysEndTheMenuWithoutADialog) {
    // Each script ends in a quit key, because a menu that runs out of keys throws ProgramEnd.
    // Lengths are given since the strings contain zeros: the last one is D, x, three pairs and q,
    // nine characters. The literal for code 48 is split because "\00" would be read as a single
    // octal escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"q", "q"},
        {"Q", "Q"},
        {"Esc", "\x1b"},
        {"0", "0"},
        {"PgDn (second code 81, Q)", std::string("\0Q", 2)},
        {"extended key with second code 48", std::string("\0"
                                                         "0",
                                                         2)},
        {"keys outside the set first: D, x, F1, Up, F10", std::string("Dx\0;\0H\0Dq", 9)},
    };
    for (const auto& [name, keys] : cases) {
        SCOPED_TRACE(name);
        Console console;
        PushKeys(console, keys);
        EditorState state = NewsBatch();
        RunItemMenu(console, state);
        EXPECT_FALSE(state.changed);
        EXPECT_TRUE(console.pendingKeys.empty());
        EXPECT_EQ(Describe(state.settings), Describe(NewsBatch().settings));
        // Quitting leaves an empty screen, not the last listing.
        for (int row = 1; row <= kScreenRows; ++row) EXPECT_EQ(RowText(console, row), Row(""));
    }
}

TEST(ItemPrompt, ItemKeysRunTheirDialogAndSetChanged) {
    struct MenuCase {
        std::string name;
        std::string keys;
        BatchSettings after;
    };
    // Builds the expected settings from a new batch, so each case names just the fields its
    // dialogs change.
    auto with = [](auto change) {
        EditorState state = NewsBatch();
        change(state.settings);
        return state.settings;
    };
    const std::vector<MenuCase> cases = {
        {"lower-case c", "cYq", with([](BatchSettings& s) { s.isQuestionnaire = true; })},
        {"F9 is C", std::string("\0CYq", 4),
         with([](BatchSettings& s) { s.isQuestionnaire = true; })},
        {"F7 is A", std::string("\0AYTop\rq", 8), with([](BatchSettings& s) {
             s.hasTitle = true;
             s.title = "Top";
         })},
        {"F8 is B", std::string("\0BYEnd\r0", 8), with([](BatchSettings& s) { s.footer = "End"; })},
        {"two items in a row",
         "9Yr"
         "7IN.TXT\r\x1b",
         with([](BatchSettings& s) {
             // Both answers are expected together: the second dialog must keep what the first one
             // stored. The Esc after the file name reaches the menu and quits it.
             s.justifyOn = true;
             s.justification = 'R';
             s.inputFile = "IN.TXT";
         })},
        // A dialog that leaves everything as it was still counts as a change.
        {"C answered as it was", "cNq", with([](BatchSettings&) {})},
    };
    for (const MenuCase& menuCase : cases) {
        SCOPED_TRACE(menuCase.name);
        Console console;
        PushKeys(console, menuCase.keys);
        EditorState state = NewsBatch();
        RunItemMenu(console, state);
        EXPECT_TRUE(state.changed);
        EXPECT_TRUE(console.pendingKeys.empty());
        EXPECT_EQ(Describe(state.settings), Describe(menuCase.after));
    }
}

TEST(ItemPrompt, ListingIsDrawnAgainAfterEachDialog) {
    // Item 3 answered N: the next listing shows the colour off with the code @00@.
    Console console;
    // No quit key follows, so the menu finishes the dialog, draws the listing and then ends while
    // waiting for a key. That second listing stays on the screen to be read.
    PushKeys(console, "3N");
    EditorState state = NewsBatch();
    // The colour starts switched on, so a listing from before the dialog would show TRUE and @1E@
    // on row 5.
    state.settings.borderColorOn = true;
    state.settings.borderColor = "@1E@";
    EXPECT_THROW(RunItemMenu(console, state), ProgramEnd);
    EXPECT_TRUE(state.changed);
    EXPECT_EQ(RowText(console, 1), Row(" Batch File Being Scrutinized is NEWS"));
    EXPECT_EQ(RowText(console, 5),
              Row("3: Color Type Set for Border/Line 1 ? FALSE  4: What Colors @00@  ##### "));
    // Code @00@ makes the seven sample cells black on black. They begin at column 66 because FALSE
    // is one letter longer than TRUE.
    EXPECT_EQ(testing::Attributes(console, 5, 66, 72), std::vector<int>(7, 0x00));
    EXPECT_EQ(RowText(console, 14),
              Row("Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): ^C"));
}

}  // namespace
}  // namespace tack
