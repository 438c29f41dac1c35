// The rows of a canvas as the lines of a screen file that the viewer shows as
// the rows were drawn: the first line clears the screen, each line after it
// is one row, and every 24 lines the viewer pauses and the screen scrolls on.
// A line sets its colours by colour codes and leaves out the blanks at its
// end. Within the screen file's limits, each is met as well as it can be:
// - the viewer never shows column 80: there it shows the colour in force at
//   the end of the line before (on the first 25 rows, the clearing light grey
//   on black), so a blank column 80 is kept by ending the line before in its
//   colours, from row 26 on;
// - a line holds at most 255 characters: a row with more colour changes than
//   fit has its nearest colours merged until it fits;
// - codes the reader or the console acts on (7, 8, 10, 12, 13, 26) show
//   their nearest glyph (10 as 9 in swapped colours, which looks the same);
// - an "@" whose next characters would make a code is followed by a colour
//   code of the colours in force, which changes nothing on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "import/report.h"
#include "platform/console.h"

namespace tack {

// Rows of the screen between two pauses of the viewer.
inline constexpr int kRowsPerPage = 24;

// The pages the viewer shows for rows rows: one at each pause and one at the
// end, the last one left out when it equals the one before.
int PagesOfRows(int rows);

struct EncodedRow;

// Where the writing of a screen file stands.
struct ScreenWriting {
    ScreenWriting();
    ~ScreenWriting();
    ScreenWriting(const ScreenWriting&) = delete;
    ScreenWriting& operator=(const ScreenWriting&) = delete;
    std::uint8_t attribute = kStartAttribute;  // in force after the lines so far
    int rows = 0;                              // lines written so far
    std::unique_ptr<EncodedRow> encoded;       // the room a row's line is made in
};

struct WrittenRow {
    std::string line;  // without its CR LF
    RowCells kept;     // what the viewer shows on that row
};

// The next row's line: cells are its 80 cells (null for a blank row), next
// the row after it (null for a blank one), hasNext whether there is one.
// What the line cannot keep is counted in report.
void WriteRowLine(ScreenWriting& writing, const Cell* cells, const Cell* next, bool hasNext,
                  WrittenRow& written, ImportReport& report);

// The colour code of an attribute as the screen file writes it: "@", the
// background digit, the foreground ("0" to "9", "A" to "F"; "P" to "_" for
// blinking ones, which no reader takes for another code), "@".
std::string ColourCodeOf(std::uint8_t attribute);

// True when two cells look the same: the same glyph and colours, both blank
// glyphs (0, 32, 255) on the same background with the same blink, or ◙ and
// ○ in swapped colours.
bool LookTheSame(const Cell& first, const Cell& second);

}  // namespace tack
