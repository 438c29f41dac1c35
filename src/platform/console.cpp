#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tack {

namespace {

bool OnScreen(int column, int row) {
    return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}

// A break is noticed at the next console operation.
void NoticeBreak(Console& console) {
    if (console.frontEnd != nullptr && BreakRequested(*console.frontEnd)) {
        BreakProgram(console);
    }
}

// The codes that move the cursor or beep instead of showing a glyph.
constexpr std::array<bool, 256> kActing = [] {
    std::array<bool, 256> acting{};
    for (std::uint8_t character : {7, 8, 10, 13}) acting[character] = true;
    return acting;
}();

// Adds the top rows to the scrollback of a console that keeps one.
void KeepRows(Console& console, int rows) {
    if (console.scrollback == nullptr) return;
    for (int row = 1; row <= rows; ++row) console.scrollback->push_back(RowAt(console, row));
}

// Every cell of a row the same: eight at a time where the processor has SSE2.
void FillRow(RowCells& row, Cell cell) {
#if defined(__SSE2__)
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1 && kScreenColumns % 8 == 0);
    const __m128i eight = _mm_set1_epi16(static_cast<short>(cell.character | cell.attribute << 8));
    for (std::size_t at = 0; at < row.size(); at += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row.data() + at), eight);
    }
#else
    row.fill(cell);
#endif
}

// Row 1 leaves and becomes the new blank row 25: the ring turns by one row.
void ScrollUp(Console& console) {
    KeepRows(console, 1);
    FillRow(RowAt(console, 1), Cell{' ', console.attribute});
    console.topRow = console.topRow == kScreenRows - 1 ? 0 : console.topRow + 1;
    ++console.scrollsSinceRender;
}

void FillScreen(Console& console, Cell cell) {
    for (RowCells& row : console.rows) FillRow(row, cell);
}

// A screen replaced whole is repainted, never scrolled into place.
void MarkScreenReplaced(Console& console) { console.scrollsSinceRender = 0; }

void LineFeed(Console& console) {
    if (console.row == kScreenRows) {
        ScrollUp(console);
    } else {
        ++console.row;
    }
}

void PutGlyph(Console& console, std::uint8_t character) {
    CellAt(console, console.column, console.row) = Cell{character, console.attribute};
    if (console.column == kScreenColumns) {
        console.column = 1;
        LineFeed(console);
    } else {
        ++console.column;
    }
}

void PutChar(Console& console, std::uint8_t character) {
    switch (character) {
        case 7:
            ++console.bellsSinceRender;
            return;
        case 8:
            if (console.column > 1) --console.column;
            return;
        case 10:
            LineFeed(console);
            return;
        case 13:
            console.column = 1;
            return;
        default:
            PutGlyph(console, character);
            return;
    }
}

// Waits until a key is queued; the end of key input ends the program as
// Ctrl+Break does.
void WaitForKey(Console& console) {
    while (console.pendingKeys.empty()) {
        if (console.frontEnd == nullptr) BreakProgram(console);
        Flush(console);
        bool open = ReadKeys(*console.frontEnd, console.pendingKeys);
        NoticeBreak(console);
        if (!open && console.pendingKeys.empty()) BreakProgram(console);
    }
}

}  // namespace

ScreenCells CellsOf(const Console& console) {
    ScreenCells cells;
    for (int row = 1; row <= kScreenRows; ++row) {
        std::copy_n(RowAt(console, row).begin(), kScreenColumns, &CellAt(cells, 1, row));
    }
    return cells;
}

void ClearScreen(Console& console) {
    NoticeBreak(console);
    KeepRows(console, console.column > 1 ? console.row : console.row - 1);
    FillScreen(console, Cell{' ', console.attribute});
    console.column = 1;
    console.row = 1;
    MarkScreenReplaced(console);
}

void ReplaceScreen(Console& console, const ScreenCells& cells) {
    console.topRow = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        std::copy_n(&CellAt(cells, 1, row), kScreenColumns, RowAt(console, row).begin());
    }
    MarkScreenReplaced(console);
}

void ClearToLineEnd(Console& console) {
    NoticeBreak(console);
    for (int column = console.column; column <= kScreenColumns; ++column) {
        CellAt(console, column, console.row) = Cell{' ', console.attribute};
    }
}

void MoveCursor(Console& console, int column, int row) {
    NoticeBreak(console);
    if (OnScreen(column, row)) {
        console.column = column;
        console.row = row;
    }
}

void SetForeground(Console& console, int colour) {
    NoticeBreak(console);
    int value = colour & 0xFF;
    Colours colours = ColoursOf(console.attribute);
    colours.foreground = value & 0x0F;
    colours.blink = value > 15;
    console.attribute = AttributeOf(colours);
}

void SetBackground(Console& console, int colour) {
    NoticeBreak(console);
    Colours colours = ColoursOf(console.attribute);
    colours.background = colour & 0x07;
    console.attribute = AttributeOf(colours);
}

void BrightenForeground(Console& console) {
    NoticeBreak(console);
    Colours colours = ColoursOf(console.attribute);
    colours.foreground |= 8;
    console.attribute = AttributeOf(colours);
}

void RestoreStartColours(Console& console) {
    NoticeBreak(console);
    console.attribute = kStartAttribute;
}

std::uint8_t ColourAttribute(const Console& console) { return console.attribute; }

void SetColourAttribute(Console& console, std::uint8_t attribute) {
    NoticeBreak(console);
    console.attribute = attribute;
}

void WriteChar(Console& console, std::uint8_t character) {
    NoticeBreak(console);
    PutChar(console, character);
}

void Write(Console& console, std::string_view text) {
    NoticeBreak(console);
    const auto* next = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = next + text.size();
    while (next < end) {
        // Glyphs before column 80 go straight into the row; the codes that
        // act and the wrap at column 80 go one by one.
        Cell* row = &CellAt(console, 1, console.row);
        int column = console.column;
        while (next < end && column < kScreenColumns && !kActing[*next]) {
            row[column - 1] = Cell{*next++, console.attribute};
            ++column;
        }
        console.column = column;
        if (next < end) PutChar(console, *next++);
    }
}

void PutCharacters(Cell* cells, std::string_view characters, std::uint8_t attribute) {
    const auto* next = reinterpret_cast<const std::uint8_t*>(characters.data());
    const auto count = static_cast<std::ptrdiff_t>(characters.size());
    std::ptrdiff_t at = 0;
#if defined(__SSE2__)
    // Sixteen and then eight characters at a time, each beside the attribute.
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    auto putSixteen = [&](std::ptrdiff_t from) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + from),
                         _mm_unpacklo_epi8(bytes, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + from + 8),
                         _mm_unpackhi_epi8(bytes, attributes));
    };
    auto putEight = [&](std::ptrdiff_t from) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(next + from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + from),
                         _mm_unpacklo_epi8(bytes, attributes));
    };
    for (; count - at >= 16; at += 16) putSixteen(at);
    // The rest as the last sixteen or eight again, overlapping cells just
    // written with the same values.
    if (at < count && count >= 16) {
        putSixteen(count - 16);
        at = count;
    } else if (count - at >= 8) {
        putEight(at);
        putEight(count - 8);
        at = count;
    }
#endif
    for (; at < count; ++at) cells[at] = Cell{next[at], attribute};
}

void WriteGlyphs(Console& console, std::string_view text) {
    NoticeBreak(console);
    while (!text.empty()) {
        // As far as column 80 in one piece; writing into column 80 wraps.
        const std::size_t room = static_cast<std::size_t>(kScreenColumns - console.column + 1);
        const std::size_t count = std::min(room, text.size());
        PutCharacters(&CellAt(console, console.column, console.row), text.substr(0, count),
                      console.attribute);
        text.remove_prefix(count);
        if (count == room) {
            console.column = 1;
            LineFeed(console);
        } else {
            console.column += static_cast<int>(count);
        }
    }
}

std::span<Cell> BeginCellsAtCursor(Console& console) {
    NoticeBreak(console);
    return std::span<Cell>(RowAt(console, console.row))
        .subspan(static_cast<std::size_t>(console.column - 1));
}

void EndCellsAtCursor(Console& console, std::size_t count) {
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - console.column);
    console.column += static_cast<int>(std::min(count, room));
}

void WriteLine(Console& console, std::string_view text) {
    if (text.empty()) {
        NoticeBreak(console);  // a line end alone, as the viewer ends every line
    } else {
        Write(console, text);
    }
    PutChar(console, 13);
    PutChar(console, 10);
}

int GetKey(Console& console) {
    NoticeBreak(console);
    WaitForKey(console);
    int key = console.pendingKeys.front();
    console.pendingKeys.pop_front();
    return key;
}

std::string ReadLine(Console& console) {
    std::string line;
    // Where each character held stands on the screen, so that Backspace and
    // Esc erase across the wrap at column 80 too (the line's own echo; code 8
    // written to the console still stops at column 1).
    struct Position {
        int column;
        int row;
    };
    std::vector<Position> shown;
    auto eraseLast = [&]() {
        line.pop_back();
        Position last = shown.back();
        shown.pop_back();
        if (last.row < 1) return;  // scrolled off the top
        CellAt(console, last.column, last.row) = Cell{' ', console.attribute};
        MoveCursor(console, last.column, last.row);
    };
    for (;;) {
        int key = GetKey(console);
        if (key == kKeyExtended) {
            GetKey(console);  // the scan code: extended keys take no part in a line
            continue;
        }
        if (key == kKeyEnter) break;
        if (key == kKeyBackspace) {
            if (!line.empty()) eraseLast();
        } else if (key == kKeyEsc) {
            while (!line.empty()) eraseLast();
        } else if (key >= 32 && key <= 255 && line.size() < kMaxLineInput) {
            line.push_back(static_cast<char>(key));
            shown.push_back({console.column, console.row});
            bool scrolls = console.column == kScreenColumns && console.row == kScreenRows;
            PutChar(console, static_cast<std::uint8_t>(key));
            if (scrolls) {
                for (Position& position : shown) --position.row;
            }
        }
    }
    PutChar(console, 13);
    PutChar(console, 10);
    return line;
}

void PushKeys(Console& console, std::string_view keys) {
    for (char key : keys) console.pendingKeys.push_back(static_cast<std::uint8_t>(key));
}

void Flush(Console& console) {
    if (console.frontEnd != nullptr) ShowChanges(*console.frontEnd, console);
}

void BreakProgram(Console& console) {
    if (console.frontEnd != nullptr && console.frontEnd->timedOut) {
        // A caller's time ran out: the screen stays as it was, given back clean.
        Flush(console);
        throw ProgramEnd{kBreakExitCode};
    }
    PutChar(console, '^');
    PutChar(console, 'C');
    PutChar(console, 13);
    PutChar(console, 10);
    Flush(console);
    throw ProgramEnd{kBreakExitCode};
}

void SaveScreen(Console& console) {
    console.snapshot.taken = true;
    console.snapshot.column = CursorColumn(console);
    console.snapshot.row = CursorRow(console);
    console.snapshot.cells = CellsOf(console);
}

void RestoreScreen(Console& console) {
    if (!console.snapshot.taken) return;
    ReplaceScreen(console, console.snapshot.cells);
    MoveCursor(console, console.snapshot.column, console.snapshot.row);
    console.snapshot.taken = false;
}

std::string RowText(const Console& console, int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
        text.push_back(static_cast<char>(CellAt(console, column, row).character));
    }
    return text;
}

}  // namespace tack
