// The directory listing (F2 in a file name entry) of a hostile directory:
// names holding escape sequences, invalid UTF-8, a C1 control, a line feed, a
// name of 255 bytes, and 10,000 ordinary files. Every name shows as glyphs
// only, the pages hold 110 names each, and the input line comes back exactly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

// Divides unevenly with the 110 names of a page, so the run ends on a partly filled page: with the
// six hostile names it lists 10006, which is 90 full pages and one of 106.
constexpr int kOrdinaryFiles = 10000;
const std::string kContinue = "Press any Key to Continue with List";
const std::string kReturn = "Press any Key to Return to File Input Line";

// The entries of rows 2 to 23 of a listing page: five fields of 14 columns,
// each field's cells without its leading blanks.
std::vector<std::string> PageEntries(const e2e::Session& session, int& rowsUsed) {
    // Fields start at columns 1, 15, 29, 43 and 57, so columns 71 to 80 are not read. rowsUsed
    // ends as the position of the last row with text, counted from row 2: text in row 23 gives 22,
    // even if a row above it is blank.
    std::vector<std::string> entries;
    rowsUsed = 0;
    for (int row = 2; row <= 23; ++row) {
        if (e2e::RowText(session, row).empty()) continue;
        rowsUsed = row - 1;
        for (int field = 0; field < 5; ++field) {
            std::string entry;
            bool started = false;
            for (int column = field * 14 + 1; column <= field * 14 + 14; ++column) {
                e2e::ScreenCell cell = e2e::CellAt(session, column, row);
                if (cell.codePoint != ' ') started = true;
                if (started) entry += cell.character;
            }
            if (!entry.empty()) entries.push_back(entry);
        }
    }
    return entries;
}

// A page is complete once its prompt stands and the cursor is behind it.
bool PageShown(const e2e::Session& session, const std::string& prompt,
               const std::string& previousRow2) {
    // The prompt starts in column 12, so the 35 characters of kContinue put the cursor in column
    // 47. Successive pages can carry the same prompt, so a changed row 2 is what tells a new page
    // from the one already read. On the first page previousRow2 is empty, and row 2 only has to
    // hold something.
    return e2e::RowText(session, 25) == std::string(11, ' ') + prompt &&
           e2e::Cursor(session) == e2e::CursorPosition{12 + static_cast<int>(prompt.size()), 25} &&
           e2e::RowText(session, 2) != previousRow2;
}

TEST(HostileListing, ShowsGlyphsOnlyPagesBy110AndReturnsToTheInputLine) {
    ScratchDirectory scratch;
    for (int number = 0; number < kOrdinaryFiles; ++number) {
        char name[16];
        // Ten characters fit a field of 14 columns whole, so each of these names can be looked up
        // exactly later on.
        std::snprintf(name, sizeof name, "F%05d.TXT", number);
        WriteFile(scratch / name, "");
    }
    // The literal with \x9b is split because a hex escape takes every hex digit that follows, and
    // the 2 would become part of it.
    const std::vector<std::string> hostile = {
        "\x1b[31mRED",
        "\x1b]0;TITLE\x07",
        "bad\xff\xfe.TXT",
        std::string(255, 'L'),
        "CSI\xc2\x9b"
        "2J",
        "two\nlines",
    };
    for (const std::string& name : hostile) WriteFile(scratch / name, "");
    // Neither this file nor the folder below counts in listed, so showing either one would also
    // upset the total.
    WriteFile(scratch / ".hidden", "");
    fs::create_directory(scratch / "SUBDIR");
    const int listed = kOrdinaryFiles + static_cast<int>(hostile.size());

    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackmake"));
    options.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    ASSERT_TRUE(e2e::WaitForText(session, "Batch File Name you Wish to Create"));
    e2e::TypeKeys(session, "NE");
    // Both keys must be echoed before the screen is saved, or the later comparison would be
    // against a half-typed line.
    ASSERT_TRUE(e2e::WaitForScreen(session, [](const e2e::Session& s) {
        return e2e::Cursor(s) == e2e::CursorPosition{3, 12};
    }));
    const std::string before = e2e::ScreenText(session);
    // The sequence a terminal sends for F2.
    e2e::TypeKeys(session, "\x1bOQ");
    ASSERT_TRUE(e2e::WaitForText(session, "View Default Directory"));
    e2e::TypeKeys(session, "y");

    std::map<std::string, int> seen;
    int pages = 0;
    std::string previousRow2;
    for (;;) {
        bool last = false;
        ASSERT_TRUE(e2e::WaitForScreen(session,
                                       [&](const e2e::Session& s) {
                                           // Sets last as a side effect: when the wait succeeds,
                                           // it tells which of the two prompts ended it.
                                           last = PageShown(s, kReturn, previousRow2);
                                           return last || PageShown(s, kContinue, previousRow2);
                                       }))
            << "page " << pages + 1 << "\n"
            << e2e::ScreenText(session);
        ++pages;
        SCOPED_TRACE("page " + std::to_string(pages));
        EXPECT_EQ(e2e::RowText(session, 1), " Dir: *.*");
        EXPECT_EQ(e2e::RowText(session, 24), "");
        int rowsUsed = 0;
        std::vector<std::string> entries = PageEntries(session, rowsUsed);
        if (!last) {
            EXPECT_EQ(entries.size(), 110u);
            EXPECT_EQ(rowsUsed, 22);
        }
        for (const std::string& entry : entries) ++seen[entry];
        for (int row = 2; row <= 23; ++row) {
            for (int column = 1; column <= 80; ++column) {
                // Covers the C0 codes, DEL and the C1 codes, over all 80 columns and not just the
                // fields.
                char32_t shown = e2e::CellAt(session, column, row).codePoint;
                EXPECT_FALSE(shown < 0x20 || (shown >= 0x7f && shown <= 0x9f))
                    << "control U+" << std::hex << static_cast<int>(shown) << " at " << std::dec
                    << column << "," << row;
            }
        }
        // Must be taken before the key goes out, since the key brings the next page.
        previousRow2 = e2e::RowText(session, 2);
        // If only the first byte of the arrow key were consumed, the rest could land in the input
        // line and spoil the comparison with before.
        e2e::TypeKeys(session, last ? "\x1b[A" : " ");  // an extended key is taken whole too
        if (last) break;
    }
    // Rounds up: (10006 + 109) / 110 is 91.
    EXPECT_EQ(pages, (listed + 109) / 110);
    // Hostile names are checked only through this sum, as their shown form differs from their
    // bytes. It is taken before the lookups below, which insert a zero for a name not seen.
    int total = 0;
    for (const auto& [entry, count] : seen) total += count;
    EXPECT_EQ(total, listed);
    for (int number = 0; number < kOrdinaryFiles; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", number);
        if (seen[name] != 1) ADD_FAILURE() << name << " listed " << seen[name] << " times";
    }
    EXPECT_EQ(seen.count(".hidden"), 0u);
    EXPECT_EQ(seen.count("SUBDIR"), 0u);

    // Back on the input line as it was, and the typing goes on.
    ASSERT_TRUE(e2e::WaitForScreen(session, [&](const e2e::Session& s) {
        return e2e::ScreenText(s) == before && e2e::Cursor(s) == e2e::CursorPosition{3, 12};
    })) << e2e::ScreenText(session);
    // Completes the NE typed before the listing to NEWS.
    e2e::TypeKeys(session, "WS\r");
    ASSERT_TRUE(e2e::WaitForText(session, "File you wish to read in"));
    e2e::TypeKeys(session, "\x03");
    EXPECT_EQ(e2e::WaitForExit(session).code, 255);

    // Checks the raw bytes of the whole run, because a sequence the terminal obeyed would leave no
    // trace in the cells.
    for (const std::string& sequence : e2e::ControlSequences(session.received)) {
        EXPECT_TRUE(e2e::IsRendererSequence(sequence)) << Shown(sequence);
    }
}

}  // namespace
}  // namespace tack::fault
