/*
 * Checks the text, colours and cursor of the batch listing. The first test takes settings files
 * through the whole chain: it writes NEWS.DAT, loads it with LoadBatch, fills the settings with
 * ParseSettings, draws them with DrawListing and compares the screen through ExpectListing. The
 * remaining tests need no disk: they build settings in memory, wrap them with StateWith where a
 * listing is drawn, and look at border names, values too long for a row and sample colours.
 * SampleColoursOf is also tested by itself, because its numbers can lie outside what a colour byte
 * holds.
 */
#include "edit/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/batchfiles.h"
#include "edit/load.h"
#include "support/files.h"
#include "support/text.h"

namespace tack {
namespace {

using testing::Attributes;
using testing::Row;
using testing::SettingsLines;

// In a text mode colour byte the low four bits are the foreground, the next three the background
// and the top bit blinking. 0x07 is therefore light grey on black, and 0x0F is bright white on
// black.
constexpr int kGrey = 0x07;
constexpr int kBright = 0x0F;

// Rows 2 to 14 of the listing (row 1 names the batch) and the colours of the
// two samples " ##### " on rows 5 and 6.
struct ListingCase {
    std::string name;
    // Written to NEWS.DAT as it stands, line ends included.
    std::string fileBytes;
    // The first entry belongs to screen row 2, so the two sample rows are entries 3 and 4 counted
    // from 0. The last entry is the prompt, whose trailing blank matters because its length gives
    // the expected cursor column.
    std::vector<std::string> rows;
    // Colour byte of the sample cells: code @1E@ gives background 1 and foreground 14, which is
    // 0x1E. A colour that is off gives 0x00, black on black.
    int borderSample;
    int textSample;
};

// Checks every cell of the rows: the text, grey on black, except the sample
// cells on rows 5 and 6.
void ExpectListing(const Console& console, const std::vector<std::string>& rows, int borderSample,
                   int textSample) {
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // Entry 0 is screen row 2, so the 13 entries of a case end on row 14.
        int row = static_cast<int>(index) + 2;
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(RowText(console, row), Row(rows[index]));
        // Begins with a whole grey row and overwrites just the sample cells, so a colour that
        // starts late or runs on past the sample fails.
        std::vector<int> expected(kScreenColumns, kGrey);
        std::size_t sample = rows[index].find(" ##### ");
        if (row == 5 || row == 6) {
            // Without a sample in the expected text the position would be npos and the loop below
            // would index outside the vector. The assertion leaves this helper, and the calling
            // test goes on.
            ASSERT_NE(sample, std::string::npos);
            // Seven cells: the blank on either side of the five # signs is coloured too.
            for (std::size_t cell = sample; cell < sample + 7; ++cell) {
                expected[cell] = row == 5 ? borderSample : textSample;
            }
        }
        EXPECT_EQ(Attributes(console, row, 1, kScreenColumns), expected);
    }
    // With 13 entries this is row 14, the row of the prompt. Columns count from 1, so the cursor
    // stands one past the prompt's last character.
    EXPECT_EQ(CursorRow(console), static_cast<int>(rows.size()) + 1);
    EXPECT_EQ(CursorColumn(console), static_cast<int>(rows.back().size()) + 1);
}

TEST(SettingsListing, ShowsBatchesLoadedFromEveryFormOfSettingsFile) {
    const std::vector<ListingCase> cases = {
        {"written by the creator",
         CrLfLines(testing::CreatorNewsFile("Daily News")),
         {"", "1: Is there a Border Set: YES", "2: Bordertype is : Double Type",
          "3: Color Type Set for Border/Line 1 ? TRUE  4: What Colors @1E@  ##### ",
          "5: Color Type Set for Border/Line 2 ? TRUE  6: What Colors @1F@  ##### ",
          "7: File Being read in is: NEWS.TXT", "8: File Being Created is: NEWS.SCR",
          "9: Special String Assignment? YES.  Centering Lines", "A: Title Daily News",
          "B: Footer NONE", "C: No, This is Not a Questionaire", "",
          "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): "},
         0x1E,
         0x1F},
        {"written by the editor, without colours",
         CrLfLines(SettingsLines({
             "/B*;  Yes We have a Border",
             "/N; No Color to Be added for Border",
             "A; Do not care what is here Just Something",
             "/N; No Color to Be added for Text",
             "A; Do not care what is here Just Something",
             "IN.TXT; File to read in",
             "OUT.SCR; File to create",
             "/L; Using Default Left Justify",
             " ; No Header for this File",
             "The End; An Ending For the Bulletin",
             "Y; Yes this is a Questionaire",
         })),
         {"", "1: Is there a Border Set: YES",
          "2: Bordertype is : Single Char Type, Special Char is *",
          "3: Color Type Set for Border/Line 1 ? FALSE  4: What Colors   ##### ",
          "5: Color Type Set for Border/Line 2 ? FALSE  6: What Colors   ##### ",
          "7: File Being read in is: IN.TXT", "8: File Being Created is: OUT.SCR",
          "9: Special String Assignment? YES.  Left Justification of Lines.", "A: Title NONE",
          "B: Footer The End", "C: Yes, This is a Questionaire", "",
          "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): "},
         0x00,
         0x00},
        // Case counts: "/b" is no border and "/c" no colour; a lower-case hex
        // digit is worth its code minus 55 (46: yellow, blinking).
        {"hand-edited, lower case and lines missing",
         CrLfLines({
             "; my own notes",
             "/bD",
             "/c",
             "@1E@",
             "/C",
             "@4e@ text colour",
             "notes.txt",
         }),
         {"", "1: Is there a Border Set: NO", "2: Bordertype is : NONE",
          "3: Color Type Set for Border/Line 1 ? FALSE  4: What Colors   ##### ",
          "5: Color Type Set for Border/Line 2 ? TRUE  6: What Colors @4e@  ##### ",
          "7: File Being read in is: notes.txt",
          "8: File Being Created is: ", "9: Special String Assignment? NO, Will be Left Justified.",
          "A: Title NONE", "B: Footer NONE", "C: No, This is Not a Questionaire", "",
          "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): "},
         0x00,
         0xCE},
        // No "/" before the B still gives a border; a lower-case letter after
        // "/" is a chosen justification without a name; "/t" is a title; a
        // single blank is no footer, "y" no questionnaire.
        {"hand-edited, short forms",
         CrLfLines({
             "BS",
             "/C",
             "@70@",
             "/N",
             "A",
             "in.txt",
             "out.scr",
             "/r",
             "/tHello",
             " ",
             "y",
         }),
         {"", "1: Is there a Border Set: YES", "2: Bordertype is : Single Type",
          "3: Color Type Set for Border/Line 1 ? TRUE  4: What Colors @70@  ##### ",
          "5: Color Type Set for Border/Line 2 ? FALSE  6: What Colors   ##### ",
          "7: File Being read in is: in.txt", "8: File Being Created is: out.scr",
          "9: Special String Assignment? YES.", "A: Title Hello", "B: Footer NONE",
          "C: No, This is Not a Questionaire", "",
          "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): "},
         0x70,
         0x00},
        // An empty line is a data line: everything after it moves one on.
        {"hand-edited, an empty line among the data lines",
         CrLfLines({"/BL", "", "/C", "@1E@", "/C", "@1F@", "IN.TXT"}),
         {"", "1: Is there a Border Set: YES", "2: Bordertype is : Line Type",
          "3: Color Type Set for Border/Line 1 ? FALSE  4: What Colors   ##### ",
          "5: Color Type Set for Border/Line 2 ? FALSE  6: What Colors   ##### ",
          "7: File Being read in is: @1F@", "8: File Being Created is: IN.TXT",
          "9: Special String Assignment? NO, Will be Left Justified.", "A: Title NONE",
          "B: Footer NONE", "C: No, This is Not a Questionaire", "",
          "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): "},
         0x00,
         0x00},
    };
    for (const ListingCase& listing : cases) {
        SCOPED_TRACE(listing.name);
        // A new directory for each case, so no settings file from the case before can be picked
        // up.
        ScopedTempDir directory;
        WriteFile(directory.File("NEWS.DAT"), listing.fileBytes);
        Console console;
        EditorState state;
        DataLines dataLines;
        // The batch is named by its .BAT path although the test wrote just the .DAT beside it; the
        // load must succeed on that alone.
        LoadResult loaded = LoadBatch(console, state, directory.File("NEWS.BAT"), dataLines);
        ASSERT_FALSE(loaded.halted);
        ASSERT_FALSE(loaded.failure);
        // LoadBatch leaves the file's text in dataLines, and the settings are filled from it here.
        // Drawing before this step would not show what the file says.
        ParseSettings(state, dataLines);
        DrawListing(console, state);

        // The path depends on the temporary directory, so the number of bright cells is worked out
        // from the heading's length. The heading must fit in one row, because the fill below
        // writes that many cells into a vector of kScreenColumns.
        std::string header = " Batch File Being Scrutinized is " + directory.File("NEWS.BAT");
        EXPECT_EQ(RowText(console, 1), Row(header));
        std::vector<int> headerColours(kScreenColumns, kGrey);
        std::fill(headerColours.begin(), headerColours.begin() + header.size(), kBright);
        EXPECT_EQ(Attributes(console, 1, 1, kScreenColumns), headerColours);
        ExpectListing(console, listing.rows, listing.borderSample, listing.textSample);
        // Together with the heading and rows 2 to 14 this covers the whole screen, so text left
        // below the prompt is noticed.
        for (int row = 15; row <= kScreenRows; ++row) EXPECT_EQ(RowText(console, row), Row(""));
    }
}

// Stands in for a loaded batch without touching the disk. The short name keeps the heading on one
// row, and the row numbers in the tests below depend on that.
EditorState StateWith(const BatchSettings& settings) {
    EditorState state;
    state.batchName = "news";
    state.settings = settings;
    return state;
}

TEST(SettingsListing, KindLettersAndAnySpecialCharacterNameTheirBorder) {
    // Five capitals name a kind of border; another character is shown as the special character
    // itself. So D is the double border but d is special, and a stored C means the character C,
    // although C is the key that asks for a special character in the item dialog. The last case
    // checks that a code above 127 comes out unchanged.
    const std::vector<std::pair<char, std::string>> cases = {
        {'P', "2: Bordertype is : Paper Type"},
        {'L', "2: Bordertype is : Line Type"},
        {'D', "2: Bordertype is : Double Type"},
        {'S', "2: Bordertype is : Single Type"},
        {'B', "2: Bordertype is : Block Type"},
        {'C', "2: Bordertype is : Single Char Type, Special Char is C"},
        {'d', "2: Bordertype is : Single Char Type, Special Char is d"},
        {'\xDB', "2: Bordertype is : Single Char Type, Special Char is \xDB"},
    };
    for (const auto& [style, row] : cases) {
        SCOPED_TRACE(std::string("style ") + style);
        BatchSettings settings;
        settings.hasBorder = true;
        settings.borderStyle = style;
        Console console;
        DrawListing(console, StateWith(settings));
        EXPECT_EQ(RowText(console, 4), Row(row));
    }
}

TEST(SettingsListing, LongValuesRunOnAndPushTheRowsBelowDown) {
    BatchSettings settings;
    // The label before the name has 26 characters, so 60 more make 86 and six of them go on to the
    // next row.
    settings.inputFile = std::string(60, 'i');
    settings.hasTitle = true;
    // The label "A: Title " has 9 characters, so the row would need 84 and four characters run on.
    settings.title = std::string(75, 't');
    Console console;
    DrawListing(console, StateWith(settings));

    std::string inputRow = "7: File Being read in is: " + settings.inputFile;
    EXPECT_EQ(RowText(console, 7), inputRow.substr(0, 80));
    EXPECT_EQ(RowText(console, 8), Row(inputRow.substr(80)));
    // The wrapped input name has moved item 8 from row 8 to row 9.
    EXPECT_EQ(RowText(console, 9), Row("8: File Being Created is: "));
    std::string titleRow = "A: Title " + settings.title;
    EXPECT_EQ(RowText(console, 11), titleRow.substr(0, 80));
    EXPECT_EQ(RowText(console, 12), Row(titleRow.substr(80)));
    // The title adds a second extra row, so from here on things stand two rows lower than usual:
    // the footer on 13 instead of 11, the prompt on 16 instead of 14.
    EXPECT_EQ(RowText(console, 13), Row("B: Footer NONE"));
    EXPECT_EQ(RowText(console, 14), Row("C: No, This is Not a Questionaire"));
    EXPECT_EQ(RowText(console, 16), Row("Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): "));
    EXPECT_EQ(CursorRow(console), 16);
}

TEST(SettingsListing, SampleColoursComeFromTheCodesSecondAndThirdCharacters) {
    struct SampleCase {
        bool colourOn;
        std::string code;
        // The plain numbers worked out from the code, before they are packed into a colour byte;
        // they may be negative or above 15.
        int background;
        int foreground;
    };
    // The digits 0 to 9 count as themselves and other characters as their code minus 55: E is 69 -
    // 55 = 14, Z is 90 - 55 = 35, e is 101 - 55 = 46 and ! is 33 - 55 = -22. A missing third
    // character counts as 0, and a colour that is off gives 0 and 0 whatever its code says.
    const std::vector<SampleCase> cases = {
        {true, "@1E@", 1, 14}, {true, "@07@", 0, 7},   {true, "@7F@", 7, 15},
        {false, "@1E@", 0, 0}, {false, "", 0, 0},      {true, "@9Z@", 9, 35},
        {true, "@4e@", 4, 46}, {true, "@!0@", -22, 0}, {true, "@1", 1, 0},
    };
    for (const SampleCase& sample : cases) {
        SCOPED_TRACE(sample.code + (sample.colourOn ? " on" : " off"));
        SampleColours colours = SampleColoursOf(sample.colourOn, sample.code);
        EXPECT_EQ(colours.background, sample.background);
        EXPECT_EQ(colours.foreground, sample.foreground);
    }
}

TEST(SettingsListing, OutOfRangeSampleValuesFollowTheColourByte) {
    // Background 9 keeps its low three bits (1); foreground 35 shows as 3, blinking.
    BatchSettings settings;
    settings.borderColorOn = true;
    settings.borderColor = "@9Z@";
    Console console;
    DrawListing(console, StateWith(settings));
    EXPECT_EQ(RowText(console, 5),
              Row("3: Color Type Set for Border/Line 1 ? TRUE  4: What Colors @9Z@  ##### "));
    // 0x93 is the blink bit 0x80, background 1 as 0x10 and foreground 3. The sample fills columns
    // 65 to 71; 64 and 72 are read as well to show that the colour stops at its edges.
    EXPECT_EQ(Attributes(console, 5, 64, 72),
              (std::vector<int>{kGrey, 0x93, 0x93, 0x93, 0x93, 0x93, 0x93, 0x93, kGrey}));
    // The drawing colour must be grey again afterwards, or the next text written would take on the
    // sample's colours.
    EXPECT_EQ(ColourAttribute(console), kGrey);
}

}  // namespace
}  // namespace tack
