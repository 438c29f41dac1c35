// The text console every program draws on: an 80 x 25 model of cells with a
// cursor and the current colours, keys in as PC key codes, and the front end
// that shows the model and gives the keys: what the console needs of it is
// declared here, and the real terminal (platform/terminal.h) provides it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/signals.h"

namespace tack {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kMaxLineInput = 126;
inline constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black

// One screen position: a code page 437 character and its colour attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = kStartAttribute;
    bool operator==(const Cell&) const = default;
};

// The 2000 cells in row order from the top left.
using ScreenCells = std::array<Cell, kScreenColumns * kScreenRows>;
// The 80 cells of one row.
using RowCells = std::array<Cell, kScreenColumns>;

// Where the cell at 1-based column and row stands in ScreenCells.
constexpr std::size_t CellIndex(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}
// Cell at 1-based column and row of a screen.
inline Cell& CellAt(ScreenCells& cells, int column, int row) {
    return cells[CellIndex(column, row)];
}
inline const Cell& CellAt(const ScreenCells& cells, int column, int row) {
    return cells[CellIndex(column, row)];
}

// A colour attribute taken apart.
struct Colours {
    int foreground = 7;  // 0-15; 8 and above bright
    int background = 0;  // 0-7
    bool blink = false;
    bool operator==(const Colours&) const = default;
    constexpr bool Bright() const { return foreground >= 8; }
};
constexpr Colours ColoursOf(std::uint8_t attribute) {
    return {attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}
constexpr std::uint8_t AttributeOf(Colours colours) {
    return static_cast<std::uint8_t>((colours.foreground & 0x0F) |
                                     (colours.background & 0x07) << 4 |
                                     (colours.blink ? 0x80 : 0x00));
}

// The ANSI (SGR) number of a PC colour 0-7: SGR counts red 1 and blue 4, the
// PC blue 1 and red 4.
constexpr int SgrColour(int pcColour) {
    constexpr std::array<int, 8> kOrder = {0, 4, 2, 6, 1, 5, 3, 7};
    return kOrder[static_cast<std::size_t>(pcColour & 7)];
}

// What shows a console's model and gives it keys: the real terminal
// (platform/terminal.h) is the one front end, and provides the operations
// declared after Console. The console sees of it only these flags and those
// operations. A console without one is the null front end: it lives in memory
// only, nothing is shown, and once its queued keys are read key input has
// ended.
struct FrontEnd {
    // The program is to end as by Ctrl+Break (Ctrl+C read as a byte, a time
    // limit, a screen that can no longer be written): the console's next
    // operation takes it.
    bool breakRequested = false;
    bool timedOut = false;  // that break came from a caller's time limit
};

// The one screen snapshot slot (SaveScreen, RestoreScreen): all cells and the cursor.
struct ScreenSnapshot {
    bool taken = false;
    int column = 1;
    int row = 1;
    ScreenCells cells;
};

// Thrown by a console operation that notices Ctrl+Break (or the end of key
// input, or SIGTERM/SIGHUP) after it has written "^C" and a line end. Each
// program's main routine catches it and returns exitCode; the unwinding on
// the way closes files and removes half-written ones.
struct ProgramEnd {
    int exitCode;
};

struct Console {
    // The 25 rows as a ring, so that a scroll moves where row 1 starts
    // instead of moving the rows: row 1 is rows[topRow]. Read and write
    // cells through RowAt and CellAt, and the whole screen through CellsOf.
    std::array<RowCells, kScreenRows> rows;
    int topRow = 0;
    int column = 1;  // cursor, 1-based
    int row = 1;
    std::uint8_t attribute = kStartAttribute;
    std::deque<int> pendingKeys;   // PC key codes not yet read; tests put keys here
    FrontEnd* frontEnd = nullptr;  // shows the model; null: the null front end, in memory only
    // Changes not yet shown on the terminal: the renderer reads and resets them.
    int scrollsSinceRender = 0;  // whole-screen scrolls of the model
    int bellsSinceRender = 0;    // code 7 written
    ScreenSnapshot snapshot;
    // When set, rows that leave the screen are added here first, as a terminal
    // keeps them above its screen: the top row at each scroll, and at a clear
    // the rows above the cursor and the cursor's own once it has left column 1.
    std::vector<RowCells>* scrollback = nullptr;
};

// The operations a front end provides (the terminal's: platform/terminal.cpp).
// Shows what changed in the model since the last call (the terminal starts on
// its first).
void ShowChanges(FrontEnd& frontEnd, Console& console);
// Waits for input and appends its PC key codes; false at the end of key input.
// Returns early (true, maybe no codes) when a break is requested.
bool ReadKeys(FrontEnd& frontEnd, std::deque<int>& codes);
// Whether the breaks that signals note (Ctrl+C on the controlling terminal,
// SIGTERM, SIGHUP) are this front end's: the one started last and not closed.
bool TakesSignals(const FrontEnd& frontEnd);

// A break to be taken now. Inline, as every console operation asks: two flags
// are looked at before anything else.
inline bool BreakRequested(const FrontEnd& frontEnd) {
    return frontEnd.breakRequested || (BreakSignalled() && TakesSignals(frontEnd));
}

// Where the 1-based row stands in a ring of rows that starts at topRow.
constexpr std::size_t RingIndex(int topRow, int row) {
    const int at = topRow + row - 1;
    return static_cast<std::size_t>(at >= kScreenRows ? at - kScreenRows : at);
}
// The 80 cells of a 1-based row.
inline RowCells& RowAt(Console& console, int row) {
    return console.rows[RingIndex(console.topRow, row)];
}
inline const RowCells& RowAt(const Console& console, int row) {
    return console.rows[RingIndex(console.topRow, row)];
}
// Cell at 1-based column and row.
inline Cell& CellAt(Console& console, int column, int row) {
    return RowAt(console, row)[static_cast<std::size_t>(column - 1)];
}
inline const Cell& CellAt(const Console& console, int column, int row) {
    return RowAt(console, row)[static_cast<std::size_t>(column - 1)];
}
// A copy of all cells in row order from the top left (snapshots, pages, tests).
ScreenCells CellsOf(const Console& console);

// Every cell blank in the current colours; cursor to column 1, row 1.
void ClearScreen(Console& console);
// Every cell replaced at once (a saved screen put back); the cursor stays.
void ReplaceScreen(Console& console, const ScreenCells& cells);
// Cells from the cursor to column 80 blank in the current colours; cursor stays.
void ClearToLineEnd(Console& console);
// 1-based; a position off the screen leaves the cursor where it is.
void MoveCursor(Console& console, int column, int row);
inline int CursorColumn(const Console& console) { return console.column; }
inline int CursorRow(const Console& console) { return console.row; }

// Foreground of later output: colour modulo 16; above 15 it also blinks.
void SetForeground(Console& console, int colour);
// Background of later output: colour modulo 8.
void SetBackground(Console& console, int colour);
// Sets the bright bit (8) of the foreground.
void BrightenForeground(Console& console);
void RestoreStartColours(Console& console);
std::uint8_t ColourAttribute(const Console& console);
void SetColourAttribute(Console& console, std::uint8_t attribute);

// Writes at the cursor in the current colours: 7 beeps, 8 moves one column
// left (never past column 1), 10 one row down, 13 to column 1; every other
// code shows its glyph. Writing into column 80 moves the cursor to column 1 of
// the next row; below row 25 the screen scrolls up.
void WriteChar(Console& console, std::uint8_t character);
void Write(Console& console, std::string_view text);
// Writes text with every code showing its glyph, none acting: outside text
// such as a file name inside a message.
void WriteGlyphs(Console& console, std::string_view text);
// Cells put straight into the cursor's row, each its own character and
// colours, none acting, as one console operation in two halves:
// BeginCellsAtCursor looks for a break and gives the cells from the cursor
// to column 80; EndCellsAtCursor moves the cursor past the count put there
// (at most to column 80).
std::span<Cell> BeginCellsAtCursor(Console& console);
void EndCellsAtCursor(Console& console, std::size_t count);
// The cells of characters in one attribute, put at cells (room for all).
void PutCharacters(Cell* cells, std::string_view characters, std::uint8_t attribute);
// Writes text, then 13 and 10.
void WriteLine(Console& console, std::string_view text = {});

// Waits for one key without echo: its character code, or 0 for an extended
// key, whose scan code the next call returns.
int GetKey(Console& console);
// Echoed line input of codes 32-255, at most 126 of them: Backspace removes
// the last, Esc all, on the screen too (also across the wrap at column 80);
// Enter ends the line and moves to the start of the next row.
std::string ReadLine(Console& console);

// Queues PC key codes for GetKey, as a keyboard would (tests use this).
void PushKeys(Console& console, std::string_view keys);

// Shows the model's changes on the front end, if the console has one.
void Flush(Console& console);

// Ends the program as Ctrl+Break does: writes "^C" and a line end, shows the
// screen and throws ProgramEnd{kBreakExitCode}.
[[noreturn]] void BreakProgram(Console& console);

// One row's characters, columns 1 to 80 (tests and snapshots of text).
std::string RowText(const Console& console, int row);

// Records the cursor and copies all cells into the console's one snapshot slot.
void SaveScreen(Console& console);
// Puts the cells back and moves the cursor to where it was; the current
// colours are not touched. Empties the slot.
void RestoreScreen(Console& console);

}  // namespace tack
