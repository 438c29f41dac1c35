// Reading the screen of an in-process test whose keys ran out mid-dialog.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace tack {

// A row as it shows: text from column 1, then blanks up to column 80.
inline std::string Row(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// The rows 1 to 25 (index 0 unused) as they stood when the keys ran out.
// Running out writes "^C" and a line end at the cursor; at row 25 that scrolls
// the screen up one row, so row 1 is lost then and comes back blank. The "^C"
// is blanked out; breakColumn, when given, receives the column it stood in
// (the cursor's column when the keys ran out).
inline std::vector<std::string> ScreenWhenKeysRanOut(const Console& console,
                                                     int* breakColumn = nullptr) {
    bool scrolled = console.scrollsSinceRender > 0;
    std::vector<std::string> rows(26, Row(""));
    for (int row = scrolled ? 2 : 1; row <= 25; ++row) {
        rows[row] = RowText(console, scrolled ? row - 1 : row);
    }
    std::string& breakRow = rows[scrolled ? 25 : CursorRow(console) - 1];
    std::size_t mark = breakRow.rfind("^C");
    if (mark != std::string::npos) breakRow.replace(mark, 2, "  ");
    if (breakColumn != nullptr) {
        *breakColumn = mark == std::string::npos ? 0 : static_cast<int>(mark) + 1;
    }
    return rows;
}

}  // namespace tack
