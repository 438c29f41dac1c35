// The control functions the terminal is sent, named as the terminal manuals
// name them (ECMA-48, DEC's VT manuals): the control characters that move
// the cursor or ring, and the control sequences of the cursor, the colours,
// the scroll region and the modes. Each is a constant or a small inline
// function that writes at a place and returns the end, so that the renderer
// puts them at the speed of bytes put by hand. A sequence begins with CSI
// (ESC [); its numbers are decimal, and where the renderer wants the fewest
// bytes a number equal to its default (1) is left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tack::control {

inline constexpr char kBell = '\a';                   // BEL
inline constexpr char kBackspace = '\b';              // BS: the cursor one column left
inline constexpr char kLineFeed = '\n';               // LF: one row down, scrolling at the bottom
inline constexpr char kCarriageReturn = '\r';         // CR: the cursor to column 1
inline constexpr std::string_view kNewLine = "\r\n";  // CR LF

// SGR 0, select graphic rendition: the terminal's own colours, no blink.
inline constexpr std::string_view kNormalRendition = "\x1b[0m";
// DECAWM, autowrap mode, reset and set: while it is off, a glyph written in
// the last column leaves the cursor there.
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// DECSTBM without numbers: the scroll region is the whole screen.
inline constexpr std::string_view kWholeScrollRegion = "\x1b[r";
// DECTCEM set: the cursor visible.
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
// ED 2, erase in display: every cell of the screen blank.
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
// CUP without numbers: the cursor to row 1, column 1.
inline constexpr std::string_view kCursorHome = "\x1b[H";

// CSI, the control sequence introducer.
inline char* PutCsi(char* out) {
    *out++ = '\x1b';
    *out++ = '[';
    return out;
}

// A row or column number (1 to 999).
inline char* PutNumber(char* out, int value) {
    if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}
constexpr std::size_t NumberLength(int value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }
// Any number from 0 on.
inline void AppendNumber(std::string& out, int value) {
    char digits[11];
    char* end = digits + sizeof digits;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && first > digits);
    out.append(first, static_cast<std::size_t>(end - first));
}

// CUP, cursor position: CSI row ; column H, the column left out when it is 1.
inline char* PutCursorPosition(char* out, int row, int column) {
    out = PutNumber(PutCsi(out), row);
    if (column != 1) {
        *out++ = ';';
        out = PutNumber(out, column);
    }
    *out++ = 'H';
    return out;
}
constexpr std::size_t CursorPositionLength(int row, int column) {
    return column == 1 ? 3 + NumberLength(row) : 4 + NumberLength(row) + NumberLength(column);
}
// CSI first ; second, then the final byte: both numbers written out.
inline void AppendSequenceOfTwo(std::string& out, int first, int second, char final) {
    out += "\x1b[";
    AppendNumber(out, first);
    out += ';';
    AppendNumber(out, second);
    out += final;
}

// CUP with both numbers written out, whatever they are: the form of the
// restore sequence and of the cursor's way back after an answer to a telnet
// client.
inline void AppendCursorPosition(std::string& out, int row, int column) {
    AppendSequenceOfTwo(out, row, column, 'H');
}

// CUF, cursor forward, and CUB, cursor backward: CSI n C and CSI n D, the
// count left out when it is 1.
inline char* PutCursorStep(char* out, int columns, char final) {
    out = PutCsi(out);
    if (columns != 1) out = PutNumber(out, columns);
    *out++ = final;
    return out;
}
inline char* PutCursorForward(char* out, int columns) { return PutCursorStep(out, columns, 'C'); }
inline char* PutCursorBackward(char* out, int columns) { return PutCursorStep(out, columns, 'D'); }
constexpr std::size_t CursorStepLength(int columns) {
    return columns == 1 ? 3 : 3 + NumberLength(columns);
}

// DECSTBM, set top and bottom margins: the scroll region is rows top to bottom.
inline void AppendScrollRegion(std::string& out, int top, int bottom) {
    AppendSequenceOfTwo(out, top, bottom, 'r');
}

// SGR of a cell's colours, whatever the terminal had before: 0 (the normal
// rendition), 5 (blink) when it blinks, the foreground (30 to 37, bright 90 to
// 97) and the background (40 to 47).
inline char* PutColourRendition(char* out, int foreground, int background, bool blink) {
    out = PutCsi(out);
    *out++ = '0';
    *out++ = ';';
    if (blink) {
        *out++ = '5';
        *out++ = ';';
    }
    out = PutNumber(out, foreground);
    *out++ = ';';
    out = PutNumber(out, background);
    *out++ = 'm';
    return out;
}

}  // namespace tack::control
