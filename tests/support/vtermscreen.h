// What libvterm, a real terminal emulator, shows, read back in the console's
// terms: each cell's glyph in UTF-8 and its PC colours 0-15, positions from 1.
// The end-to-end harness reads the programs' screens with it, other tests and
// the renderer's fuzz target feed it bytes of their own. Built only where
// libvterm is (tests/CMakeLists.txt with TACK_TEST_VTERM, fuzz/CMakeLists.txt).
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

namespace tack {

struct ScreenCell {
    std::string character;     // UTF-8; a blank for an empty cell
    char32_t codePoint = ' ';  // 0 for the right half of a wide character
    int foreground = 7;        // PC colour 0-15 (7 when the terminal default); -1 for others
    int background = 0;        // PC colour 0-7 (0 when the terminal default); 8-15 or -1 for others
    bool blink = false;
    bool bold = false;
    bool operator==(const ScreenCell&) const = default;
};

// The PC colour 0-15 of a terminal colour indexed 0-15; -1 for any other
// colour, the terminal's default among them.
int PcColourOf(const VTermColor& colour);
// The PC colour a terminal shows: its default foreground as 7 (light grey),
// its default background as 0 (black), any other as PcColourOf.
int PcForegroundOf(const VTermColor& colour);
int PcBackgroundOf(const VTermColor& colour);

// The cell of the screen at column, row; a blank where the screen has none.
ScreenCell ShownCell(VTermScreen* screen, int column, int row);

// libvterm as a terminal of columns x rows that reads UTF-8, its screen
// reset: what is written to it shows in its cells.
struct EmulatedTerminal {
    VTerm* terminal = nullptr;
    VTermScreen* screen = nullptr;

    EmulatedTerminal(int columns, int rows);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void Write(std::string_view bytes);
    ScreenCell CellAt(int column, int row) const { return ShownCell(screen, column, row); }
};

}  // namespace tack
