/*
 * Reads libvterm's cells back as PC colours and UTF-8. ShownCell fetches a cell and passes its two
 * colours through the foreground and background rules, which fall back on PcColourOf.
 */
#include "support/vtermscreen.h"

#include "platform/cp437.h"
#include "support/colours.h"

namespace tack {

int PcColourOf(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    // The low three bits swap red and blue, and bit 3, the bright half, is kept: index 9 gives 4 +
    // 8 = 12.
    return PcColourOfSgr(colour.indexed.idx & 7) + (colour.indexed.idx & 8);
}

int PcForegroundOf(const VTermColor& colour) {
    // The default is asked for first, because PcColourOf would answer -1 for it.
    return VTERM_COLOR_IS_DEFAULT_FG(&colour) ? 7 : PcColourOf(colour);
}

int PcBackgroundOf(const VTermColor& colour) {
    return VTERM_COLOR_IS_DEFAULT_BG(&colour) ? 0 : PcColourOf(colour);
}

ScreenCell ShownCell(VTermScreen* screen, int column, int row) {
    ScreenCell result;
    VTermScreenCell cell{};
    // libvterm counts from 0 and takes the row first.
    if (!vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell)) {
        result.character.assign(1, ' ');
        return result;
    }
    // The character stays empty here, unlike the blank of an empty cell.
    if (cell.chars[0] == 0xFFFFFFFF) {
        result.codePoint = 0;  // the right half of a wide character
    } else if (cell.chars[0] == 0) {
        result.character.assign(1, ' ');
    } else {
        result.codePoint = cell.chars[0];
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            AppendUtf8(result.character, cell.chars[i]);
        }
    }
    result.foreground = PcForegroundOf(cell.fg);
    result.background = PcBackgroundOf(cell.bg);
    result.blink = cell.attrs.blink;
    result.bold = cell.attrs.bold;
    return result;
}

EmulatedTerminal::EmulatedTerminal(int columns, int rows) : terminal(vterm_new(rows, columns)) {
    vterm_set_utf8(terminal, 1);
    screen = vterm_obtain_screen(terminal);
    vterm_screen_reset(screen, 1);
}

// The screen belongs to the terminal and goes with it.
EmulatedTerminal::~EmulatedTerminal() { vterm_free(terminal); }

void EmulatedTerminal::Write(std::string_view bytes) {
    vterm_input_write(terminal, bytes.data(), bytes.size());
}

}  // namespace tack
