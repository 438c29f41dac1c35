/*
 * Reads one line of text key by key, keeping the typed string and the screen column in step, and
 * can interrupt that entry with a paged file listing. EnterText does the input for both public
 * entries; F2 calls ShowDirectoryListing, which takes its mask through EnterLine, so a listing
 * cannot be opened from inside a listing. A typed mask is completed, split into directory and
 * pattern, and the names found are fitted to a fixed field. The listing saves the screen first and
 * restores it last, because EnterText goes on reading its position from the console cursor.
 */
#include "dialogs/filename.h"

#include <vector>

#include "dialogs/questions.h"
#include "platform/paths.h"

namespace tack {

namespace {

constexpr int kPadColumns = 79;
constexpr std::size_t kMaxSearchMask = 79;
constexpr int kNamesPerRow = 5;
// With 5 names a row this gives the 110 names of a page; the header line stands above these rows
// and the key prompt on the last screen row.
constexpr int kRowsPerPage = 22;
constexpr int kPromptColumn = 12;

bool IsSeparator(char character) { return character == '\\' || character == '/'; }

// Puts a typed character into the cell under the cursor and moves on. Codes
// that act on the console (7, 10) would otherwise leave the cursor behind the
// typed text, which Backspace relies on; here every code shows its glyph.
void PutTyped(Console& console, std::uint8_t character) {
    CellAt(console, CursorColumn(console), CursorRow(console)) =
        Cell{character, ColourAttribute(console)};
    MoveCursor(console, CursorColumn(console) + 1, CursorRow(console));
}

void WaitForAnyKey(Console& console) {
    // An extended key arrives as two codes; the second must be taken here too, or the next GetKey
    // would read it as a key of its own.
    if (GetKey(console) == kKeyExtended) GetKey(console);
}

// The input line of both entries; withListing lets F2 open the directory listing.
void EnterText(Console& console, std::string& result, bool withListing) {
    // Emptied before any key is read, so that Esc can simply return; the text reaches result only
    // through Enter.
    result.clear();
    std::string typed;
    int row = CursorRow(console);
    MoveCursor(console, 1, row);
    ClearToLineEnd(console);
    Write(console, std::string(kPadColumns, static_cast<char>(kPadCharacter)));
    MoveCursor(console, 1, row);
    // Throughout the loop the cursor column is the length of typed plus 1; the Backspace and
    // length checks use the column alone, so whatever moves the cursor must keep this true.
    for (;;) {
        int key = GetKey(console);
        if (key == kKeyExtended) {
            int scanCode = GetKey(console);
            if (withListing && scanCode == kScanF2) ShowDirectoryListing(console);
            continue;
        }
        if (key == kKeyEnter) {
            result = typed;
            return;
        }
        if (key == kKeyEsc) return;
        if (key == kKeyBackspace) {
            if (CursorColumn(console) > 1) {
                MoveCursor(console, CursorColumn(console) - 1, CursorRow(console));
                WriteChar(console, kPadCharacter);
                MoveCursor(console, CursorColumn(console) - 1, CursorRow(console));
                // The cursor already stands on the removed cell, so its column minus 1 is the
                // index to erase. With "AB" typed the cursor is at 3, steps back to 2, and index
                // 1, the "B", goes.
                typed.erase(static_cast<std::size_t>(CursorColumn(console) - 1), 1);
            }
            continue;
        }
        if (key == kKeyTab || key == '~') continue;
        // The last character is taken at column 78; at 79 further keys are dropped, which leaves
        // the cursor on the last pad cell.
        if (CursorColumn(console) < kPadColumns) {
            PutTyped(console, static_cast<std::uint8_t>(key));
            typed.push_back(static_cast<char>(key));
        }
    }
}

// The codes that act on the console would move the cursor instead of showing.
std::string Printable(std::string_view name) {
    std::string shown(name);
    for (char& character : shown) {
        if (character == 7 || character == 8 || character == 10 || character == 13) character = '?';
    }
    return shown;
}

// The names a mask finds: the directory is everything up to its last separator.
std::vector<std::string> SearchMask(std::string_view mask) {
    mask = mask.substr(0, kMaxSearchMask);
    std::size_t cut = mask.find_last_of("\\/");
    if (cut == std::string_view::npos) return ListOrdinaryFiles("", mask);
    std::string_view pattern = mask.substr(cut + 1);
    // A mask that ends in a separator, such as "..\", has no pattern and finds nothing;
    // CompleteMask leaves it so because it holds a point.
    if (pattern.empty()) return {};
    return ListOrdinaryFiles(mask.substr(0, cut + 1), pattern);
}

void WriteHeader(Console& console, std::string_view mask) {
    ClearScreen(console);
    Write(console, " Dir: ");
    WriteLine(console, Printable(mask));
}

}  // namespace

void EnterFileName(Console& console, std::string& result) { EnterText(console, result, true); }

void EnterLine(Console& console, std::string& result) { EnterText(console, result, false); }

bool HoldsControlCode(std::string_view name) {
    for (char character : name) {
        if (static_cast<unsigned char>(character) < ' ') return true;
    }
    return false;
}

std::string CompleteMask(std::string_view mask) {
    std::string completed(mask);
    // The test covers the whole mask, directory part included, so "C:\my.dir" is taken as complete
    // and gets no "*.*".
    if (completed.find_first_of(".*") != std::string::npos) return completed;
    if (completed.empty() || !IsSeparator(completed.back())) {
        std::size_t last = completed.find_last_of("\\/");
        completed.push_back(last == std::string::npos ? '\\' : completed[last]);
    }
    return completed + "*.*";
}

std::string ListingName(std::string_view name) {
    if (name.size() <= static_cast<std::size_t>(kListingNameWidth)) return std::string(name);
    std::size_t point = name.find_last_of('.');
    std::size_t extension = point == std::string_view::npos ? 0 : name.size() - point;
    // The extension length counts its point, so 2 to 4 means one to three characters. Other long
    // names, and those whose only point comes first, keep 11 characters and the "~".
    if (point == 0 || extension < 2 || extension > 4) {
        return std::string(name.substr(0, kListingNameWidth - 1)) + "~";
    }
    // For "longfilename.txt" the extension takes 4, so 12 - 1 - 4 leaves a stem of 7 and the
    // result "longfil~.txt" fills the field exactly.
    std::size_t stem = kListingNameWidth - 1 - extension;
    return std::string(name.substr(0, stem)) + "~" + std::string(name.substr(point));
}

void ShowDirectoryListing(Console& console) {
    SaveScreen(console);
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    Write(console, " View Default Directory (*.*) ? (Y or N) ");
    std::string mask = "*.*";
    if (AskChoice(console, "NY") == 'N') {
        ClearScreen(console);
        MoveCursor(console, 1, 10);
        WriteLine(console, " Directory Mask is: DRIVE:\\PATH\\Filespec e.g. C:\\fun\\*.SCR");
        WriteLine(console, "Please Enter Directory and File spec on the Below Line");
        std::string typed;
        EnterLine(console, typed);
        mask = CompleteMask(typed);
    }
    WriteHeader(console, mask);
    int namesOnRow = 0;
    int pageRow = 1;
    for (const std::string& name : SearchMask(mask)) {
        std::string shown = Printable(ListingName(name));
        Write(console, "  ");
        // The subtraction cannot go below zero: ListingName returns at most 12 characters and
        // Printable replaces characters without changing the length.
        Write(console, std::string(kListingNameWidth - shown.size(), ' '));
        Write(console, shown);
        if (++namesOnRow < kNamesPerRow) continue;
        WriteLine(console);
        namesOnRow = 0;
        if (++pageRow <= kRowsPerPage) continue;
        MoveCursor(console, kPromptColumn, kScreenRows);
        Write(console, "Press any Key to Continue with List");
        WaitForAnyKey(console);
        WriteHeader(console, mask);
        pageRow = 1;
    }
    MoveCursor(console, kPromptColumn, kScreenRows);
    Write(console, "Press any Key to Return to File Input Line");
    WaitForAnyKey(console);
    ClearScreen(console);
    RestoreScreen(console);
}

}  // namespace tack
