/*
 * Checks the file name input line and the directory listing that F2 opens from it, using scripted
 * keys and real files in a scratch directory. The path goes from the input line to a question
 * about the default directory, on N to a second input line for a mask, then through the pages of
 * names and back to the unfinished text. Tests that need a screen in the middle of this let the
 * keys run out, catch ProgramEnd and read the screen kept from that moment. The two helpers for
 * masks and shortened names are also tested directly.
 */
#include "dialogs/filename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/keys_ran_out.h"
#include "platform/paths.h"
#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

// Of these keys, F2 is the one that does something on the input line. The length 2 keeps the
// leading zero byte in the string.
const std::string kF1("\0\x3b", 2);
const std::string kF2("\0\x3c", 2);
const std::string kUp("\0\x48", 2);
const std::string kDel("\0\x53", 2);
const char kPad = static_cast<char>(kPadCharacter);

// The input line after typing shown: the typed characters, pads up to column 79.
std::string InputRow(const std::string& shown) {
    // "abc" gives three characters, 76 pads and a blank in column 80. The text must not exceed 79
    // characters, or the unsigned subtraction would wrap.
    return shown + std::string(79 - shown.size(), kPad) + " ";
}

TEST(EnterFileName, KeysMakeTheTypedText) {
    struct Case {
        const char* name;
        std::string keys;
        std::string result;
        std::string shown;  // what the input line shows at the end
    };
    // Esc empties the result but leaves the typed text on screen, so the two expectations differ
    // there. The second bytes of F1, Up and Del are the characters ; H and S, which would turn up
    // in "ab" if an extended key were read as two keys. The bell strings are split because b is a
    // hexadecimal digit and would extend \x07.
    const Case cases[] = {
        {"plain name", "c:\\bats\\News.Dat\r", "c:\\bats\\News.Dat", "c:\\bats\\News.Dat"},
        {"Esc after typing", "abc\x1b", "", "abc"},
        {"Enter on an untouched line", "\r", "", ""},
        {"Tab and tilde refused", "a\tb~c\r", "abc", "abc"},
        {"extended keys do nothing", "a" + kF1 + kUp + kDel + "b\r", "ab", "ab"},
        {"Backspace takes the last character", "abc\b\bx\r", "ax", "ax"},
        {"Backspace at column 1 does nothing", "\b\ba\b\bb\r", "b", "b"},
        {"control and high codes taken", "\x01\x82\xb0z\r", "\x01\x82\xb0z", "\x01\x82\xb0z"},
        {"bell shows as its glyph",
         "a\x07"
         "b\r",
         "a\x07"
         "b",
         "a\x07"
         "b"},
        {"line feed stays on the row", "a\nb\b\r", "a\n", "a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Console console;
        MoveCursor(console, 1, 12);
        // Old contents must be replaced even when the outcome is empty, as after Esc.
        std::string result = "previous";
        PushKeys(console, test.keys);
        EnterFileName(console, result);
        EXPECT_EQ(result, test.result);
        EXPECT_EQ(RowText(console, 12), InputRow(test.shown));
        // Control characters take one cell like the others, so the column follows from the length
        // alone.
        EXPECT_EQ(CursorColumn(console), static_cast<int>(test.shown.size()) + 1);
        EXPECT_EQ(CursorRow(console), 12);
        EXPECT_TRUE(console.pendingKeys.empty());
    }
}

TEST(EnterFileName, DrawsPadsInTheCurrentColoursOnTheCursorRowOnly) {
    Console console;
    SetColourAttribute(console, 0x1E);
    for (int row = 11; row <= 13; ++row) {
        MoveCursor(console, 1, row);
        Write(console, std::string(80, 'x'));
    }
    SetColourAttribute(console, 0x4F);
    // The call starts in column 30, yet the input line is drawn from column 1 and the cursor ends
    // there.
    MoveCursor(console, 30, 12);
    std::string result = "previous";
    PushKeys(console, "\x1b");
    EnterFileName(console, result);
    EXPECT_EQ(result, "");
    EXPECT_EQ(RowText(console, 12), InputRow(""));
    // Column 80 holds a blank, not a pad, but gets the current colour as well.
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(CellAt(console, column, 12).attribute, 0x4F) << "column " << column;
    }
    EXPECT_EQ(RowText(console, 11), std::string(80, 'x'));
    EXPECT_EQ(RowText(console, 13), std::string(80, 'x'));
    EXPECT_EQ(CellAt(console, 1, 13).attribute, 0x1E);
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 12);
}

TEST(EnterFileName, TakesAtMost78Characters) {
    std::string eighty;
    // The running alphabet makes a lost or shifted character visible.
    for (int i = 0; i < 80; ++i) eighty.push_back(static_cast<char>('A' + i % 26));
    const std::string first78 = eighty.substr(0, 78);

    Console full;
    MoveCursor(full, 1, 12);
    std::string result;
    PushKeys(full, eighty + "\r");
    EnterFileName(full, result);
    // Characters 79 and 80 are dropped; they don't overwrite the last one taken.
    EXPECT_EQ(result, first78);
    EXPECT_EQ(RowText(full, 12), InputRow(first78));
    // The cursor rests in column 79, on the one pad that is left.
    EXPECT_EQ(CursorColumn(full), 79);

    // Backspace still works in column 79 and gives column 78 its pad back.
    Console erased;
    MoveCursor(erased, 1, 12);
    PushKeys(erased, eighty + "\b\r");
    EnterFileName(erased, result);
    EXPECT_EQ(result, first78.substr(0, 77));
    EXPECT_EQ(RowText(erased, 12), InputRow(first78.substr(0, 77)));
    EXPECT_EQ(CursorColumn(erased), 78);

    Console retyped;
    MoveCursor(retyped, 1, 12);
    // Backspace frees place 78, Z fills it and ! is refused because the line is full again.
    PushKeys(retyped, eighty + "\bZ!\r");
    EnterFileName(retyped, result);
    EXPECT_EQ(result, first78.substr(0, 77) + "Z");
    EXPECT_EQ(RowText(retyped, 12), InputRow(first78.substr(0, 77) + "Z"));
}

TEST(EnterLine, IgnoresF2) {
    Console console;
    MoveCursor(console, 1, 5);
    // WriteLine moves the cursor on to row 6, which is where the input line must appear.
    WriteLine(console, "above");
    std::string result;
    // F2 opens the listing in EnterFileName but is passed over here. The mask prompt relies on
    // this, or a listing could be opened from within a listing.
    PushKeys(console, "a" + kF2 + "b\r");
    EnterLine(console, result);
    EXPECT_EQ(result, "ab");
    EXPECT_EQ(RowText(console, 5), Row("above"));
    EXPECT_EQ(RowText(console, 6), InputRow("ab"));
}

TEST(CompleteMask, ADirectoryGetsItsSeparatorAndAllFiles) {
    struct Case {
        const char* typed;
        const char* mask;
    };
    const Case cases[] = {
        {"C:\\fun", "C:\\fun\\*.*"}, {"C:\\fun\\", "C:\\fun\\*.*"},
        {"C:", "C:\\*.*"},           {"", "\\*.*"},
        {"*.SCR", "*.SCR"},          {"C:\\A.B\\X", "C:\\A.B\\X"},
        {"docs", "docs\\*.*"},       {"src/platform", "src/platform/*.*"},
        {"src/", "src/*.*"},         {"a/b\\c", "a/b\\c\\*.*"},
        {"NEWS?", "NEWS?\\*.*"},     {"data\\*", "data\\*"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        EXPECT_EQ(CompleteMask(test.typed), test.mask);
    }
}

TEST(ListingName, LongNamesAreCutTo12WithATilde) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // Names of up to 12 characters stay whole. Longer ones keep a short extension, counted from
    // the last dot: screenutil_test.cpp becomes 7 characters, the tilde and .cpp. If the extension
    // is too long or just a dot, the first 11 characters and a tilde are shown.
    const Case cases[] = {
        {"A.TXT", "A.TXT"},
        {"NEWSPAPR.SCR", "NEWSPAPR.SCR"},
        {"screenutil_test.cpp", "screenu~.cpp"},
        {"bulletin_2026.t", "bulletin_~.t"},
        {"README.markdown", "README.mark~"},
        {"averyveryverylongname", "averyveryve~"},
        {"archive.tar.gz", "archive.~.gz"},
        {"trailing.dot.", "trailing.do~"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string shown = ListingName(test.name);
        EXPECT_EQ(shown, test.shown);
        EXPECT_LE(shown.size(), 12u);
    }
}

// Each test runs in a fresh directory of its own, the working directory restored after it.
class DirectoryListing : public ::testing::Test {
  protected:
    // Stops a test before its body if there is no scratch path, since an empty one would put the
    // files elsewhere.
    void SetUp() override { ASSERT_FALSE(directory_.empty()); }

    static void Touch(const fs::path& path) { std::ofstream(path) << "x\r\n"; }

    // A directory holding count ordinary files (the first one read-only) among
    // a hidden file, a subdirectory with a file and a link to the subdirectory,
    // none of which are listed. Returns the listed names.
    static std::set<std::string> MakeFiles(const fs::path& where, int count) {
        // Creates the outer directory along with SUBDIR, so it has to come before the files.
        fs::create_directories(where / "SUBDIR");
        Touch(where / ".hidden");
        Touch(where / "SUBDIR" / "INNER.TXT");
        // The link target is relative to the place of the link, so it leads to the SUBDIR beside
        // it.
        fs::create_directory_symlink("SUBDIR", where / "DIRLINK");
        std::set<std::string> names;
        for (int i = 0; i < count; ++i) {
            char name[16];
            // Three digits keep the names at 8 characters for the counts used here, the largest
            // being 111.
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            Touch(where / name);
            names.insert(name);
        }
        // With a count of 0 there is no F000.TXT, and setting its permissions would throw.
        if (count > 0) {
            fs::permissions(where / "F000.TXT", fs::perms::owner_read | fs::perms::group_read);
        }
        return names;
    }

    // The page rows 2 and on for names, five 14-column entries a row.
    static std::vector<std::string> PageRows(const std::vector<std::string>& names) {
        std::vector<std::string> rows;
        std::string row;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Two blanks and the name set flush right in 12 columns. Names must already be cut to
            // 12 characters, or the unsigned subtraction would wrap.
            row += "  " + std::string(12 - names[i].size(), ' ') + names[i];
            // A row is closed after its fifth name or after the last name; 7 names make a row of
            // five and a row of two.
            if (i % 5 == 4 || i + 1 == names.size()) {
                rows.push_back(Row(row));
                row.clear();
            }
        }
        return rows;
    }

    // The page as it shows from row first on: the name rows, blank rows, and
    // the prompt from column 12 of row 25.
    static void ExpectPage(const std::vector<std::string>& screen, int first,
                           const std::vector<std::string>& names, const std::string& prompt) {
        std::vector<std::string> rows = PageRows(names);
        // A full page of 110 names fills 22 rows, 2 to 23, so row 24 is blank even then.
        for (int row = first; row <= 24; ++row) {
            std::size_t index = static_cast<std::size_t>(row - first);
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(screen[row], index < rows.size() ? rows[index] : Row(""));
        }
        EXPECT_EQ(screen[25], Row(std::string(11, ' ') + prompt));
    }

    // Must be declared before directory_, which is initialised from it; members are set up in the
    // order of declaration.
    ScopedWorkingDir scratch_{"tacklist"};
    fs::path directory_ = scratch_.folder.path;
};

const std::string kContinue = "Press any Key to Continue with List";
const std::string kReturn = "Press any Key to Return to File Input Line";

TEST_F(DirectoryListing, ShowsOrdinaryFiles110APage) {
    struct Case {
        int files;
        int pagesTurned;  // keys pressed at "Continue" prompts before the page looked at
        std::size_t firstName;
        std::size_t nameCount;
        const std::string& prompt;
    };
    // With exactly 110 files the full first page still asks to continue, and an empty second page
    // follows. With 111, the second page holds the one name left, at index 110.
    const Case cases[] = {
        {0, 0, 0, 0, kReturn},       {1, 0, 0, 1, kReturn},   {7, 0, 0, 7, kReturn},
        {110, 0, 0, 110, kContinue}, {110, 1, 0, 0, kReturn}, {111, 0, 0, 110, kContinue},
        {111, 1, 110, 1, kReturn},
    };
    for (const Case& test : cases) {
        // Counts 110 and 111 occur twice, so the page number is added to give each case a
        // directory of its own.
        std::string place = std::to_string(test.files) + "-" + std::to_string(test.pagesTurned);
        SCOPED_TRACE(std::to_string(test.files) + " files, page " +
                     std::to_string(test.pagesTurned + 1));
        std::set<std::string> made = MakeFiles(directory_ / place, test.files);
        // The answer y lists the working directory, so it has to be the one just filled.
        fs::current_path(directory_ / place);
        // The names in directory order, which the listing keeps.
        std::vector<std::string> order = ListOrdinaryFiles("", "*.*");
        // Checks that hidden files, directories and links are left out before this order serves as
        // the expectation. Sets are compared because the directory order is not fixed.
        ASSERT_EQ(std::set<std::string>(order.begin(), order.end()), made);

        Console console;
        MoveCursor(console, 1, 12);
        // "ab" is typed before F2, so the listing is opened from a line in use. y takes the
        // default directory, and each blank turns one page.
        PushKeys(console, "ab" + kF2 + "y" + std::string(test.pagesTurned, ' '));
        std::string result;
        EXPECT_THROW(EnterFileName(console, result), ProgramEnd);
        std::vector<std::string> screen = ScreenWhenKeysRanOut(console);
        std::vector<std::string> shown(order.begin() + test.firstName,
                                       order.begin() + test.firstName + test.nameCount);
        ExpectPage(screen, 2, shown, test.prompt);
        fs::current_path(directory_);
    }
}

TEST_F(DirectoryListing, QuestionAndMaskScreens) {
    Console console;
    // x and F1 are not answers, so the question must still be standing when the keys run out.
    PushKeys(console, kF2 + "x" + kF1);
    std::string result;
    EXPECT_THROW(EnterFileName(console, result), ProgramEnd);
    std::vector<std::string> screen = ScreenWhenKeysRanOut(console);
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(screen[row],
                  row == 12 ? Row(" View Default Directory (*.*) ? (Y or N) ") : Row(""));
    }

    Console masked;
    // The second F2 falls on the mask line, which ignores it, so the prompts and the typed SUB are
    // still there.
    PushKeys(masked, kF2 + "n" + "SUB" + kF2);
    EXPECT_THROW(EnterFileName(masked, result), ProgramEnd);
    screen = ScreenWhenKeysRanOut(masked);
    EXPECT_EQ(screen[10], Row(" Directory Mask is: DRIVE:\\PATH\\Filespec e.g. C:\\fun\\*.SCR"));
    EXPECT_EQ(screen[11], Row("Please Enter Directory and File spec on the Below Line"));
    EXPECT_EQ(screen[12], InputRow("SUB").replace(3, 2, "  "));  // "^C" stood on two pads
    EXPECT_EQ(screen[13], Row(""));
}

TEST_F(DirectoryListing, TypedMasksFindTheirFiles) {
    MakeFiles(directory_, 3);
    Touch(directory_ / "SUBDIR" / "NEWS.SCR");
    Touch(directory_ / "news.txt");
    struct Case {
        std::string typed;
        std::vector<std::string> names;
    };
    // Matching ignores case, so subdir/ finds SUBDIR and *.TXT finds news.txt. SUBDIR without a
    // separator is completed to SUBDIR\*.* first. Masks that match nothing must give an empty
    // page, not an error.
    const std::vector<Case> cases = {
        {"SUBDIR", {"INNER.TXT", "NEWS.SCR"}},
        {"subdir/", {"INNER.TXT", "NEWS.SCR"}},
        {"SUBDIR\\*.scr", {"NEWS.SCR"}},
        {"*.TXT", {"F000.TXT", "F001.TXT", "F002.TXT", "news.txt"}},
        {"F00?.*", {"F000.TXT", "F001.TXT", "F002.TXT"}},
        {"C:\\fun", {}},
        {"NOSUCH\\*.*", {}},
        {"*.SCR", {}},
        {"", {}},  // the root directory holds directories only, as a rule
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        Console console;
        MoveCursor(console, 1, 12);
        PushKeys(console, kF2 + "N" + test.typed + "\r");
        std::string result;
        EXPECT_THROW(EnterFileName(console, result), ProgramEnd);
        std::vector<std::string> screen = ScreenWhenKeysRanOut(console);
        std::vector<std::string> found;
        for (int row = 2; row <= 23; ++row) {
            for (std::size_t at = 0; at + 14 <= 70; at += 14) {
                std::string field = screen[row].substr(at, 14);
                // In a blank field nothing is found, and erasing up to npos empties it, so it is
                // skipped below.
                field.erase(0, field.find_first_not_of(' '));
                if (!field.empty()) found.push_back(field);
            }
        }
        // The listing keeps the directory order, which may vary, while the expected names are
        // sorted.
        std::sort(found.begin(), found.end());
        // What the root directory holds depends on the machine, so just the closing prompt is
        // compared.
        if (test.typed.empty()) {
            EXPECT_EQ(screen[25], Row(std::string(11, ' ') + kReturn));
        } else {
            EXPECT_EQ(found, test.names);
        }
    }
}

TEST_F(DirectoryListing, LongNamesStandCutInTheirField) {
    Touch(directory_ / "screenutil_test.cpp");
    Console console;
    MoveCursor(console, 1, 12);
    PushKeys(console, kF2 + "Y");
    std::string result;
    EXPECT_THROW(EnterFileName(console, result), ProgramEnd);
    // The cut name has 12 characters and fills its 14-column field after the two blanks.
    EXPECT_EQ(ScreenWhenKeysRanOut(console)[2], Row("  screenu~.cpp"));
}

// A header of 80 characters or more runs onto row 2, and the names follow on row 3.
TEST_F(DirectoryListing, LongHeaderMovesTheNamesDown) {
    std::string typed;
    // 36 times "./" leads back to the same directory, and 72 + 5 = 77 characters still fit the
    // input line's limit of 78.
    for (int i = 0; i < 36; ++i) typed += "./";
    typed += "*.TXT";  // 77 characters: the header is 83
    Touch(directory_ / "NEWS.TXT");
    Console console;
    MoveCursor(console, 1, 12);
    PushKeys(console, kF2 + "N" + typed + "\r");
    std::string result;
    EXPECT_THROW(EnterFileName(console, result), ProgramEnd);
    std::vector<std::string> screen = ScreenWhenKeysRanOut(console);
    // Row 1 takes 80 of the 83 characters, which leaves the last three here.
    EXPECT_EQ(screen[2], Row("TXT"));
    EXPECT_EQ(screen[3], Row("      NEWS.TXT"));
    EXPECT_EQ(screen[4], Row(""));
    EXPECT_EQ(screen[25], Row(std::string(11, ' ') + kReturn));
}

// The typed text, the screen with its colours and the cursor come back after
// the listing, and typing goes on where it stopped.
TEST_F(DirectoryListing, InputLineComesBackExactly) {
    // 111 files make two pages, so the first listing needs two keys to get through.
    MakeFiles(directory_, 111);
    Console console;
    SetColourAttribute(console, 0x1E);
    MoveCursor(console, 1, 10);
    WriteLine(console, " first prompt");
    SetColourAttribute(console, 0x2A);
    WriteLine(console, " second prompt");
    PushKeys(console, "ab");
    // Both bytes of F10 must be used up by the prompt; otherwise the second one, the letter D,
    // would end up in the typed name.
    PushKeys(console, kF2 + "Y" + " " + std::string("\0\x44", 2));  // F10 ends the last page
    // The second listing goes through the mask line, where F1 is ignored and Enter starts the
    // listing of SUBDIR; x then leaves its single page.
    PushKeys(console, kF2 + "N" + "SUBDIR" + kF1 + "\r" + "x");
    // Typing goes on after "ab", so the result is "abc" and holds none of the keys used in the
    // listings.
    PushKeys(console, "c\r");
    std::string result = "previous";
    EnterFileName(console, result);
    EXPECT_EQ(result, "abc");
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        std::string expected = row == 10   ? Row(" first prompt")
                               : row == 11 ? Row(" second prompt")
                               : row == 12 ? InputRow("abc")
                                           : Row("");
        EXPECT_EQ(RowText(console, row), expected);
        for (int column = 1; column <= 80; ++column) {
            std::uint8_t colour = 0x07;
            // The two prompts are 13 and 14 characters long and just those cells are coloured,
            // while the input line colours its whole row.
            if (row == 10 && column <= 13) colour = 0x1E;
            if ((row == 11 && column <= 14) || row == 12) colour = 0x2A;
            ASSERT_EQ(CellAt(console, column, row).attribute, colour) << "column " << column;
        }
    }
    EXPECT_EQ(CursorColumn(console), 4);
    EXPECT_EQ(CursorRow(console), 12);
    EXPECT_EQ(ColourAttribute(console), 0x2A);
    // The saved copy of the screen must have been released after the last listing.
    EXPECT_FALSE(console.snapshot.taken);
    EXPECT_TRUE(console.pendingKeys.empty());
}

}  // namespace
}  // namespace tack
