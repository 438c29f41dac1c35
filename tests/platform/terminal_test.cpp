#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/cp437.h"
#include "support/colours.h"

namespace tack {
namespace {

constexpr std::string_view kPrepare = "\x1b[?7l\x1b[1;25r\x1b[0m\x1b[2J\x1b[H";
constexpr std::string_view kGiveBack = "\x1b[0m\x1b[?7h\x1b[r\x1b[?25h";

// A small terminal of 80 x 25 (or fewer rows) that understands exactly what
// the renderer may send and records anything else as an error, so a test can
// compare what a real terminal would show with the model.
struct MiniScreen {
    struct Shown {
        char32_t glyph = U' ';
        int foreground = -1;  // SGR number; -1 the terminal's default
        int background = -1;
        bool blink = false;
    };
    std::array<Shown, kScreenColumns * kScreenRows> cells;
    int column = 1;
    int row = 1;
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool autowrap = true;
    int rows = kScreenRows;
    int top = 1;
    int bottom = kScreenRows;
    int bells = 0;
    std::vector<int> scrollFills;            // the background each scroll filled its new row with
    std::vector<std::u32string> scrollback;  // rows scrolled off the top, as their glyphs
    std::string errors;

    MiniScreen() = default;
    explicit MiniScreen(int rowCount) : rows(rowCount), bottom(rowCount) {}

    Shown& At(int c, int r) { return cells[(r - 1) * kScreenColumns + (c - 1)]; }

    void ScrollRegionUp() {
        if (top == 1) {
            std::u32string kept;
            for (int c = 1; c <= kScreenColumns; ++c) kept += At(c, 1).glyph;
            scrollback.push_back(kept);
        }
        for (int r = top; r < bottom; ++r) {
            for (int c = 1; c <= kScreenColumns; ++c) At(c, r) = At(c, r + 1);
        }
        for (int c = 1; c <= kScreenColumns; ++c) At(c, bottom) = Shown{U' ', -1, background};
        scrollFills.push_back(background);
    }

    void Control(char final, const std::string& parameters) {
        std::vector<int> numbers;
        bool isPrivate = !parameters.empty() && parameters[0] == '?';
        std::string rest = isPrivate ? parameters.substr(1) : parameters;
        std::size_t at = 0;
        while (at <= rest.size() && !rest.empty()) {
            std::size_t end = rest.find(';', at);
            if (end == std::string::npos) end = rest.size();
            numbers.push_back(end == at ? 0 : std::stoi(rest.substr(at, end - at)));
            at = end + 1;
            if (end == rest.size()) break;
        }
        auto number = [&](std::size_t index, int fallback) {
            return index < numbers.size() && numbers[index] != 0 ? numbers[index] : fallback;
        };
        if (isPrivate && (final == 'h' || final == 'l')) {
            if (numbers == std::vector<int>{7}) {
                autowrap = final == 'h';
            } else if (numbers != std::vector<int>{25}) {
                errors += "private mode " + rest + final + ";";
            }
        } else if (final == 'H') {
            row = number(0, 1);
            column = number(1, 1);
            if (row > rows) errors += "cursor below the screen;";
        } else if (final == 'C') {
            column = std::min(kScreenColumns, column + number(0, 1));
        } else if (final == 'D') {
            column = std::max(1, column - number(0, 1));
        } else if (final == 'J' && numbers == std::vector<int>{2}) {
            for (Shown& cell : cells) cell = Shown{U' ', -1, background};
        } else if (final == 'r') {
            top = number(0, 1);
            bottom = number(1, rows);
            if (bottom > rows) errors += "scroll region below the screen;";
            row = 1;
            column = 1;
        } else if (final == 'm') {
            if (numbers.empty()) numbers.push_back(0);
            for (int n : numbers) {
                if (n == 0) {
                    foreground = background = -1;
                    blink = false;
                } else if (n == 5) {
                    blink = true;
                } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                    foreground = n;
                } else if (n >= 40 && n <= 47) {
                    background = n;
                } else {
                    errors += "colour " + std::to_string(n) + ";";
                }
            }
        } else {
            errors += "sequence " + parameters + final + ";";
        }
    }

    void Print(char32_t glyph) {
        At(column, row) = Shown{glyph, foreground, background, blink};
        if (column < kScreenColumns) {
            ++column;
        } else if (autowrap) {
            errors += "wrapped;";
        }
    }

    void Feed(std::string_view bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            unsigned char byte = static_cast<unsigned char>(bytes[at]);
            if (byte == 0x1B) {
                if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
                    errors += "bare escape;";
                    ++at;
                    continue;
                }
                std::size_t end = at + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                if (end >= bytes.size()) {
                    errors += "cut sequence;";
                    return;
                }
                Control(bytes[end], std::string(bytes.substr(at + 2, end - at - 2)));
                at = end + 1;
            } else if (byte == '\r') {
                column = 1;
                ++at;
            } else if (byte == '\n') {
                if (row == bottom) {
                    ScrollRegionUp();
                } else if (row < rows) {
                    ++row;
                }
                ++at;
            } else if (byte == '\a') {
                ++bells;
                ++at;
            } else if (byte == '\b') {
                column = std::max(1, column - 1);
                ++at;
            } else if (byte < 0x20 || byte == 0x7F) {
                errors += "control byte " + std::to_string(byte) + ";";
                ++at;
            } else {
                std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
                std::string one(bytes.substr(at, length));
                std::string code = Utf8ToCp437(one);
                if (code.size() != 1 || (code == "?" && one != "?")) errors += "not a glyph;";
                Print(Cp437Glyph(static_cast<std::uint8_t>(code[0])));
                at += length;
            }
        }
    }
};

// Empty when the mini screen shows the model exactly (its rows from top on,
// as many as the mini screen has); else where it differs.
std::string CompareWithModel(MiniScreen& screen, const Console& console, int top = 1) {
    std::string differences = screen.errors;
    for (int r = 1; r <= screen.rows; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
            const Cell& cell = CellAt(console, c, r + top - 1);
            const MiniScreen::Shown& shown = screen.At(c, r);
            int foreground = cell.attribute & 0x0F;
            MiniScreen::Shown expected{
                Cp437Glyph(cell.character), (foreground < 8 ? 30 : 90) + SgrColourOfPc(foreground),
                40 + SgrColourOfPc(cell.attribute >> 4), (cell.attribute & 0x80) != 0};
            if (shown.glyph != expected.glyph || shown.foreground != expected.foreground ||
                shown.background != expected.background || shown.blink != expected.blink) {
                differences += "cell " + std::to_string(c) + "," + std::to_string(r) + ";";
                if (differences.size() > 200) return differences;
            }
        }
    }
    if (screen.column != console.column || screen.row != console.row - top + 1) {
        differences +=
            "cursor at " + std::to_string(screen.column) + "," + std::to_string(screen.row) + ";";
    }
    return differences;
}

// A console on a terminal whose input and output are pipes.
struct PipeFixture {
    Console console;
    Terminal terminal;
    int keysWrite = -1;
    int screenRead = -1;
    MiniScreen screen;

    PipeFixture() {
        int keys[2];
        int output[2];
        EXPECT_EQ(pipe(keys), 0);
        EXPECT_EQ(pipe(output), 0);
        keysWrite = keys[1];
        screenRead = output[0];
        fcntl(screenRead, F_SETFL, O_NONBLOCK);
        AttachTerminal(console, terminal, keys[0], output[1]);
    }
    ~PipeFixture() {
        CloseTerminal(terminal);
        close(terminal.connection.inputFd);
        close(terminal.connection.outputFd);
        if (keysWrite >= 0) close(keysWrite);
        close(screenRead);
    }
    std::string Drain() {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = read(screenRead, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }
    // Renders and returns the bytes sent; the mini screen follows them.
    std::string Render() {
        ShowChanges(terminal, console);
        std::string bytes = Drain();
        screen.Feed(bytes);
        return bytes;
    }
    void Type(std::string_view bytes) {
        ASSERT_EQ(write(keysWrite, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void EndInput() {
        close(keysWrite);
        keysWrite = -1;
    }
};

TEST(TerminalRender, FirstRenderPreparesTheScreenAndDrawsEveryCell) {
    PipeFixture f;
    Write(f.console, "Hello");
    std::string bytes = f.Render();
    EXPECT_EQ(bytes.substr(0, kPrepare.size()), kPrepare);
    EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos);  // no alternate screen
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
}

TEST(TerminalRender, SendsOnlyTheChangedCells) {
    PipeFixture f;
    f.Render();
    EXPECT_EQ(f.Render(), "");
    MoveCursor(f.console, 5, 3);
    Write(f.console, "AB");
    EXPECT_EQ(f.Render(), "\x1b[3;5HAB");
    // Same text again: nothing changed on the screen, only the cursor moves.
    MoveCursor(f.console, 5, 3);
    Write(f.console, "AB");
    MoveCursor(f.console, 1, 3);
    EXPECT_EQ(f.Render(), "\r");
    // Two changes on a row, one cell apart: the cell between is cheaper to repeat.
    CellAt(f.console, 10, 4).character = 'x';
    CellAt(f.console, 12, 4).character = 'y';
    EXPECT_EQ(f.Render(), "\x1b[4;10Hx y\x1b[3H");
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
}

// What a line input's echo costs: a typed character is its one byte, a
// Backspace three (back, blank, back), and a jump left on the row a left move.
TEST(TerminalRender, TypingAndMovingLeftCostTheFewestBytes) {
    PipeFixture f;
    MoveCursor(f.console, 30, 5);
    f.Render();
    struct Step {
        const char* what;
        std::function<void(Console&)> change;
        std::string bytes;
    } steps[] = {
        {"a typed character", [](Console& c) { Write(c, "a"); }, "a"},
        {"another", [](Console& c) { Write(c, "b"); }, "b"},
        {"a Backspace", [](Console& c) { Write(c, "\b \b"); }, "\b \b"},
        {"two cells back", [](Console& c) { MoveCursor(c, 29, 5); }, "\b\b"},
        {"twenty cells back", [](Console& c) { MoveCursor(c, 9, 5); }, "\x1b[20D"},
        {"the start of the row", [](Console& c) { MoveCursor(c, 1, 5); }, "\r"},
        {"a step right", [](Console& c) { MoveCursor(c, 2, 5); }, " "},
        {"another row", [](Console& c) { MoveCursor(c, 2, 7); }, "\x1b[7;2H"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(f.console);
        EXPECT_EQ(f.Render(), step.bytes);
        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
    }
}

TEST(TerminalRender, MapsPcColoursToTerminalColours) {
    struct Case {
        std::uint8_t attribute;
        std::string colours;
    } cases[] = {
        {0x01, "\x1b[0;34;40m"},    // blue
        {0x04, "\x1b[0;31;40m"},    // red
        {0x06, "\x1b[0;33;40m"},    // brown
        {0x03, "\x1b[0;36;40m"},    // cyan
        {0x09, "\x1b[0;94;40m"},    // light blue
        {0x0C, "\x1b[0;91;40m"},    // light red
        {0x0E, "\x1b[0;93;40m"},    // yellow
        {0x08, "\x1b[0;90;40m"},    // dark grey
        {0x1F, "\x1b[0;97;44m"},    // white on blue
        {0x47, "\x1b[0;37;41m"},    // light grey on red
        {0x60, "\x1b[0;30;43m"},    // black on brown
        {0x87, "\x1b[0;5;37;40m"},  // blinking light grey
        {0xCE, "\x1b[0;5;93;41m"},  // blinking yellow on red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attribute));
        PipeFixture f;
        f.Render();
        CellAt(f.console, 1, 1) = Cell{'A', c.attribute};
        EXPECT_EQ(f.Render(), c.colours + "A\r");
        // The colours are sent again only when they change.
        CellAt(f.console, 1, 1) = Cell{'B', c.attribute};
        CellAt(f.console, 2, 1) = Cell{'C', c.attribute};
        EXPECT_EQ(f.Render(), "BC\r");
        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
    }
}

TEST(TerminalRender, CellsShowGlyphsNeverControlBytes) {
    struct Case {
        std::uint8_t character;
        std::string glyph;
    } cases[] = {
        {27, "←"}, {0xB0, "░"}, {7, "•"}, {8, "◘"},   {10, "◙"},  {13, "♪"},
        {9, "○"},  {0, " "},    {1, "☺"}, {127, "⌂"}, {155, "¢"}, {255, "\xc2\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        PipeFixture f;
        f.Render();
        CellAt(f.console, 1, 1).character = c.character;
        EXPECT_EQ(f.Render(), c.glyph + "\r");
    }
}

// A code page 437 terminal gets each code as its own byte, except those that
// the terminals of callers, the Linux console or luit act on: those go as the
// nearest glyph that is no control byte. Every code of the 256, each in a
// cell of its own.
TEST(TerminalRender, ACodePage437TerminalGetsOneByteACellAndNoControlForAGlyph) {
    // Written out, so that a wrong table in the renderer cannot agree with itself.
    const std::map<int, int> standIns = {
        {0, ' '},  {7, 249},  {8, 219},  {9, 'o'},  {10, 219}, {11, 229},  {12, 237},  {13, 'd'},
        {14, 227}, {15, '*'}, {24, '^'}, {26, '>'}, {27, '<'}, {127, 239}, {155, 'c'},
    };
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        PipeFixture f;
        f.terminal.connection.charset = Charset::kCp437;
        CellAt(f.console, 1, 1).character = code == 'x' ? 'y' : 'x';
        f.Render();
        CellAt(f.console, 1, 1).character = static_cast<std::uint8_t>(code);
        auto standIn = standIns.find(code);
        const int sent = standIn == standIns.end() ? code : standIn->second;
        EXPECT_EQ(f.Render(), std::string(1, static_cast<char>(sent)) + "\r");
    }
}

// On a telnet connection the byte 255 goes twice, wherever it stands.
TEST(TerminalRender, ATelnetConnectionGetsTheByte255Doubled) {
    PipeFixture f;
    f.terminal.connection.charset = Charset::kCp437;
    f.terminal.connection.telnet = true;
    f.Render();
    CellAt(f.console, 1, 1).character = 255;
    CellAt(f.console, 2, 1).character = 'x';
    CellAt(f.console, 3, 1).character = 255;
    EXPECT_EQ(f.Render(), "\xff\xffx\xff\xff\r");
}

TEST(TerminalRender, NoByteOfTheCellsReachesTheTerminalAsAControl) {
    PipeFixture f;
    for (int index = 0; index < kScreenColumns * kScreenRows; ++index) {
        CellAt(f.console, index % kScreenColumns + 1, index / kScreenColumns + 1) = Cell{
            static_cast<std::uint8_t>(index % 256), static_cast<std::uint8_t>((index / 7) % 256)};
    }
    std::string bytes = f.Render();
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
    // Apart from the console's own sequences and carriage returns, only glyphs.
    std::string rest;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at += 2;
            while (at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7E)) ++at;
        } else if (bytes[at] != '\r') {
            rest.push_back(bytes[at]);
        }
    }
    for (char byte : rest) {
        unsigned char value = static_cast<unsigned char>(byte);
        ASSERT_TRUE(value >= 0x20 && value != 0x7F) << int(value);
    }
}

// The bytes of a render without its sequences and carriage returns.
std::string GlyphsOnly(const std::string& bytes) {
    std::string glyphs;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            at += 2;
            while (at < bytes.size() && (bytes[at] < 0x40 || bytes[at] > 0x7E)) ++at;
        } else if (bytes[at] != '\r') {
            glyphs.push_back(bytes[at]);
        }
    }
    return glyphs;
}

// Rows of letters in two colours with one other cell at every column: a code
// that is not printable ASCII, or other colours. Drawn whole and then as a
// change, in both character sets, every cell comes out as its own glyph, in
// its colours, wherever the cell falls in its run of one colour.
TEST(TerminalRender, AnOddCellAnywhereInALongRunKeepsEveryGlyph) {
    struct Odd {
        const char* what;
        std::uint8_t character;
        bool otherColours;
    };
    const Odd odds[] = {{"delete", 0x7F, false},      {"double bar", 0xBA, false},
                        {"smiley", 0x01, false},      {"blank 255", 0xFF, false},
                        {"other colours", 'Q', true}, {"tilde", '~', false},
                        {"space", ' ', false}};
    for (Charset charset : {Charset::kUtf8, Charset::kCp437}) {
        for (const Odd& odd : odds) {
            for (int secondColours : {1, 6, 13, 34, 61, 74}) {
                for (int column = 1; column <= kScreenColumns; ++column) {
                    SCOPED_TRACE(std::string(odd.what) + " at column " + std::to_string(column) +
                                 ", second colours from " + std::to_string(secondColours) +
                                 (charset == Charset::kCp437 ? ", code page 437" : ", UTF-8"));
                    PipeFixture f;
                    f.terminal.connection.charset = charset;
                    auto fill = [&](std::uint8_t first) {
                        for (int c = 1; c <= kScreenColumns; ++c) {
                            for (int row : {3, 25}) {
                                const std::uint8_t attribute = c < secondColours ? 0x1E : 0x2F;
                                CellAt(f.console, c, row) = Cell{
                                    static_cast<std::uint8_t>(first + (c + row) % 26), attribute};
                            }
                        }
                        for (int row : {3, 25}) {
                            Cell& cell = CellAt(f.console, column, row);
                            cell.character = odd.character;
                            if (odd.otherColours) cell.attribute = 0x4F;
                        }
                    };
                    // The glyphs of the given rows, without the odd cell if skipped.
                    auto expected = [&](const std::vector<int>& rows, bool skipOdd) {
                        std::string glyphs;
                        for (int row : rows) {
                            for (int c = 1; c <= kScreenColumns; ++c) {
                                if (skipOdd && c == column) continue;
                                const std::uint8_t code = CellAt(f.console, c, row).character;
                                if (charset == Charset::kCp437) {
                                    glyphs.push_back(static_cast<char>(TerminalCharacter(code)));
                                } else {
                                    AppendUtf8(glyphs, Cp437Glyph(code));
                                }
                            }
                        }
                        return glyphs;
                    };
                    fill('a');
                    std::vector<int> everyRow;
                    for (int row = 1; row <= kScreenRows; ++row) everyRow.push_back(row);
                    ASSERT_EQ(GlyphsOnly(f.Render()), expected(everyRow, false));
                    fill('A');  // every letter changes, the odd cell does not
                    // The unchanged odd cell is skipped, or rewritten in passing.
                    const std::string sent = GlyphsOnly(f.Render());
                    EXPECT_TRUE(sent == expected({3, 25}, true) || sent == expected({3, 25}, false))
                        << testing::PrintToString(sent);
                    if (charset == Charset::kUtf8) {
                        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
                    }
                }
            }
        }
    }
}

// A row drawn whole sends the colours of its first cell whatever they are,
// since the terminal's colours are unknown after a clear or a scroll (even
// blinking white on white, 255), then only where they change.
TEST(TerminalRender, RowsDrawnWholeSendTheirColoursWhateverTheTerminalHadBefore) {
    for (int attribute : {0x00, 0x07, 0x0F, 0x70, 0x7F, 0x80, 0xF0, 0xFF}) {
        SCOPED_TRACE(attribute);
        PipeFixture f;
        SetColourAttribute(f.console, static_cast<std::uint8_t>(attribute));
        for (int line = 1; line <= 24; ++line)
            WriteLine(f.console, std::string(79, 'a' + line % 26));
        f.Render();
        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
        // Scrolled in: a row of one colour, then one whose colours change twice.
        WriteLine(f.console, std::string(79, 'z'));
        f.Render();
        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
        SetColourAttribute(f.console, static_cast<std::uint8_t>(attribute ^ 0x11));
        Write(f.console, "ab");
        SetColourAttribute(f.console, static_cast<std::uint8_t>(attribute));
        WriteLine(f.console, std::string(70, 'c'));
        f.Render();
        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
    }
}

// The viewer's common line: three colour runs in a border, on a row that
// scrolled in. The terminal scrolls too, and the new row is drawn whole: its
// glyphs with the colours only where they change, its blank column 80 too.
TEST(TerminalRender, AScrolledInLineOfColourRunsSendsColoursOnlyWhereTheyChange) {
    PipeFixture f;
    for (int line = 1; line <= 24; ++line) WriteLine(f.console, "before");
    f.Render();
    WriteLine(f.console);
    SetColourAttribute(f.console, 0x1E);
    WriteChar(f.console, 0xBA);
    SetColourAttribute(f.console, 0x1F);
    Write(f.console, std::string(30, ' ') + "Some words" + std::string(37, ' '));
    SetColourAttribute(f.console, 0x1E);
    WriteChar(f.console, 0xBA);
    EXPECT_EQ(f.Render(), "\x1b[0m\n\x1b[0;93;44m\u2551\x1b[0;97;44m" + std::string(30, ' ') +
                              "Some words" + std::string(37, ' ') +
                              "\x1b[0;93;44m\u2551\x1b[0;37;40m \x1b[25;80H");
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
}

TEST(TerminalRender, AScrollCostsAboutOneLine) {
    PipeFixture f;
    for (int line = 1; line <= 24; ++line) {
        WriteLine(f.console, "Line " + std::to_string(line) + " of a long text that fills the row");
    }
    f.Render();
    WriteLine(f.console, "One more line");
    std::string bytes = f.Render();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 1);
    EXPECT_LT(bytes.size(), 140u);  // the new bottom row and a few moves, not a screen
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");

    for (int line = 1; line <= 3; ++line) WriteLine(f.console, "Three at once");
    bytes = f.Render();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
    EXPECT_LT(bytes.size(), 3 * 140u);
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
    EXPECT_EQ(f.console.scrollsSinceRender, 0);
}

// A terminal wider than 80 columns fills a scrolled-in row beyond column 80
// too, in the colours in force, where the model draws nothing: those must be
// the terminal's own, as on the rest of its screen.
TEST(TerminalRender, ScrollsInTheTerminalsOwnColours) {
    PipeFixture f;
    SetColourAttribute(f.console, 0x1E);  // yellow on blue
    for (int line = 1; line <= 27; ++line) WriteLine(f.console, "Coloured line");
    f.Render();
    for (int line = 1; line <= 3; ++line) {
        WriteLine(f.console, "Scrolled in");
        f.Render();
    }
    WriteLine(f.console, "Two at once");
    WriteLine(f.console, "Two at once");
    f.Render();
    EXPECT_EQ(f.screen.scrollFills, std::vector<int>(5, -1));
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
}

TEST(TerminalRender, ScrollsAndClearsMixedWithEditsStayExact) {
    PipeFixture f;
    std::mt19937 random(437);
    f.Render();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        int operations = 1 + static_cast<int>(random() % 6);
        for (int k = 0; k < operations; ++k) {
            switch (random() % 8) {
                case 0:
                    if (random() % 10 == 0) ClearScreen(f.console);
                    break;
                case 1:
                    WriteLine(f.console, std::string(random() % 100, 'a' + random() % 26));
                    break;
                case 2:
                    SetColourAttribute(f.console, static_cast<std::uint8_t>(random() % 256));
                    break;
                case 3:
                    ClearToLineEnd(f.console);
                    break;
                case 4:  // lines written at the bottom scroll the screen
                    MoveCursor(f.console, 1 + static_cast<int>(random() % 80), kScreenRows);
                    for (int n = static_cast<int>(random() % 4); n >= 0; --n) {
                        WriteLine(f.console, std::string(random() % 90, 'A' + random() % 26));
                    }
                    break;
                default: {
                    MoveCursor(f.console, 1 + static_cast<int>(random() % 80),
                               1 + static_cast<int>(random() % 25));
                    std::string text;
                    for (int n = static_cast<int>(random() % 12); n > 0; --n) {
                        text.push_back(static_cast<char>(random() % 256));
                    }
                    Write(f.console, text);
                    break;
                }
            }
        }
        f.Render();
        ASSERT_EQ(CompareWithModel(f.screen, f.console), "");
    }
}

TEST(TerminalRender, ManyBellsRingOnce) {
    PipeFixture f;
    f.Render();
    Write(f.console, "\a\a\a");
    std::string bytes = f.Render();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 1);
    EXPECT_EQ(f.Render(), "");
    EXPECT_EQ(f.screen.bells, 1);
}

TEST(TerminalRender, ResizeDrawsTheWholeScreenAgain) {
    PipeFixture f;
    Write(f.console, "kept");
    f.Render();
    raise(SIGWINCH);
    std::string bytes = f.Render();
    EXPECT_EQ(bytes.substr(0, kPrepare.size()), kPrepare);
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
}

TEST(TerminalClose, GivesBackTheTerminalOnceWithTheCursorWhereTheProgramLeftIt) {
    PipeFixture f;
    MoveCursor(f.console, 7, 3);
    f.Render();
    CloseTerminal(f.terminal);
    EXPECT_EQ(f.Drain(), "\x1b[0m\x1b[?7h\x1b[r\x1b[?25h\x1b[3;7H");
    CloseTerminal(f.terminal);
    Write(f.console, "after the end");
    ShowChanges(f.terminal, f.console);
    EXPECT_EQ(f.Drain(), "");
}

TEST(TerminalClose, ANeverStartedTerminalSendsNothing) {
    PipeFixture f;
    CloseTerminal(f.terminal);
    ShowChanges(f.terminal, f.console);
    EXPECT_EQ(f.Drain(), "");
}

TEST(TerminalKeys, ReadsKeysFromAPipeUntilItsEnd) {
    PipeFixture f;
    f.Type("ab");
    std::deque<int> keys;
    EXPECT_TRUE(ReadKeys(f.terminal, keys));
    EXPECT_EQ(keys, (std::deque<int>{'a', 'b'}));
    EXPECT_FALSE(BreakRequested(f.terminal));
    f.EndInput();
    keys.clear();
    EXPECT_FALSE(ReadKeys(f.terminal, keys));
    EXPECT_FALSE(ReadKeys(f.terminal, keys));
    EXPECT_TRUE(keys.empty());
}

// From a code page 437 terminal the bytes 128-255 are codes as they are;
// from a telnet connection its commands never become keys.
TEST(TerminalKeys, CodePage437BytesAndTelnetCommandsFromACaller) {
    PipeFixture f;
    f.terminal.connection.charset = Charset::kCp437;
    f.terminal.connection.telnet = true;
    // clang-format off
    f.Type(std::string_view("\xff\xfb\x01" "a\xb0\xff\xff\xff\xfa\x18\x01\xff\xf0\r\x00" "b\x1b\xe9", 19));
    // clang-format on
    f.EndInput();
    std::deque<int> keys;
    while (ReadKeys(f.terminal, keys)) {
    }
    EXPECT_EQ(keys, (std::deque<int>{'a', 0xB0, 0xFF, kKeyEnter, 'b'}));
}

// A caller who lets the wait pass its limit, or whose time is up, ends the
// program as a break does, without "^C" on the screen.
TEST(TerminalKeys, ACallersTimeLimitsEndTheWaitAsABreak) {
    struct Case {
        const char* what;
        bool idle;
    } cases[] = {{"idle limit", true}, {"end of the caller's time", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeFixture f;
        if (c.idle) {
            f.terminal.limits.idle = std::chrono::milliseconds(30);
        } else {
            f.terminal.limits.endOfTime = TerminalClock::now() + std::chrono::milliseconds(30);
        }
        Write(f.console, "PAUSE ");
        try {
            GetKey(f.console);
            ADD_FAILURE() << "the wait did not end";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exitCode, 255);
        }
        EXPECT_TRUE(f.terminal.timedOut);
        EXPECT_EQ(HowTerminalEnded(f.terminal).how,
                  c.idle ? TerminalEnding::kIdle : TerminalEnding::kTimeUp);
        f.Render();
        EXPECT_EQ(RowText(f.console, 1).substr(0, 6), "PAUSE ");
        EXPECT_EQ(RowText(f.console, 2).find("^C"), std::string::npos);
    }
}

// Each way a run can be broken off is told apart, for a door's report.
TEST(TerminalKeys, EachEndingIsToldApart) {
    struct Case {
        const char* what;
        std::function<void(PipeFixture&)> end;
        TerminalEnd expected;
    } cases[] = {
        {"Ctrl+C from a pipe",
         [](PipeFixture& f) { f.Type("\x03"); },
         {TerminalEnding::kBreakKey, 0}},
        {"the end of key input",
         [](PipeFixture& f) { f.EndInput(); },
         {TerminalEnding::kHangUp, 0}},
        {"SIGTERM", [](PipeFixture&) { raise(SIGTERM); }, {TerminalEnding::kBreakSignal, SIGTERM}},
        {"SIGHUP", [](PipeFixture&) { raise(SIGHUP); }, {TerminalEnding::kBreakSignal, SIGHUP}},
        {"a screen nobody reads any more",
         [](PipeFixture& f) {
             close(f.screenRead);
             f.screenRead = open("/dev/null", O_RDONLY);
             Write(f.console, "lost");
         },
         {TerminalEnding::kHangUp, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeFixture f;
        f.Render();
        EXPECT_EQ(HowTerminalEnded(f.terminal).how, TerminalEnding::kNone);
        c.end(f);
        EXPECT_THROW(GetKey(f.console), ProgramEnd);
        const TerminalEnd end = HowTerminalEnded(f.terminal);
        EXPECT_EQ(end.how, c.expected.how);
        EXPECT_EQ(end.signal, c.expected.signal);
    }
}

// Keys that come in time keep the wait going: each wait has its own limit.
TEST(TerminalKeys, AKeyInTimeIsAnsweredUnderAnIdleLimit) {
    PipeFixture f;
    f.terminal.limits.idle = std::chrono::seconds(10);
    f.Type("k");
    EXPECT_EQ(GetKey(f.console), 'k');
    EXPECT_FALSE(f.terminal.timedOut);
}

TEST(TerminalKeys, ALoneEscIsTheEscKeyWhenNothingFollows) {
    PipeFixture f;
    f.Type("\x1b");
    std::deque<int> keys;
    EXPECT_TRUE(ReadKeys(f.terminal, keys));
    EXPECT_EQ(keys, (std::deque<int>{kKeyEsc}));
    // Also when the input ends right after it.
    keys.clear();
    f.Type("x\x1b");
    f.EndInput();
    while (ReadKeys(f.terminal, keys)) {
    }
    EXPECT_EQ(keys, (std::deque<int>{'x', kKeyEsc}));
}

TEST(TerminalKeys, CtrlCFromAPipeIsABreak) {
    PipeFixture f;
    f.Type("x\x03y");
    std::deque<int> keys;
    EXPECT_TRUE(ReadKeys(f.terminal, keys));
    EXPECT_EQ(keys, (std::deque<int>{'x'}));
    EXPECT_TRUE(BreakRequested(f.terminal));
}

TEST(TerminalKeys, TheConsoleEndsAtTheEndOfInputAsOnABreak) {
    PipeFixture f;
    f.Type("k");
    f.EndInput();
    EXPECT_EQ(GetKey(f.console), 'k');
    EXPECT_THROW(GetKey(f.console), ProgramEnd);
    f.Render();
    EXPECT_EQ(RowText(f.console, 1).substr(0, 2), "^C");
    EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
}

TEST(TerminalSignals, TerminateAndHangUpAreBreaks) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        PipeFixture f;
        f.Render();
        EXPECT_FALSE(BreakRequested(f.terminal));
        raise(signalNumber);
        EXPECT_TRUE(BreakRequested(f.terminal));
        std::deque<int> keys;
        EXPECT_TRUE(ReadKeys(f.terminal, keys));  // returns at once, no key waited for
        EXPECT_TRUE(keys.empty());
        CloseTerminal(f.terminal);
        EXPECT_FALSE(BreakRequested(f.terminal));
    }
}

// A break signalled is the started terminal's alone: one started before it
// and still open does not take it.
TEST(TerminalSignals, ABreakSignalledIsTheLastStartedTerminalsOnly) {
    PipeFixture first;
    first.Render();
    PipeFixture second;
    second.Render();
    raise(SIGTERM);
    EXPECT_TRUE(BreakRequested(second.terminal));
    EXPECT_FALSE(BreakRequested(first.terminal));
    EXPECT_EQ(HowTerminalEnded(second.terminal).how, TerminalEnding::kBreakSignal);
    EXPECT_EQ(HowTerminalEnded(first.terminal).how, TerminalEnding::kNone);
}

// A noted signal that comes between the look at the flags and the wait must
// still end the wait: each makes the wake descriptor readable until taken,
// and leaves its flag for the terminal.
TEST(TerminalSignals, EveryNotedSignalWakesTheWait) {
    auto readable = [] {
        pollfd wake{SignalWakeFd(), POLLIN, 0};
        return poll(&wake, 1, 0) == 1;
    };
    for (int signalNumber : {SIGWINCH, SIGCONT, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        PipeFixture f;
        f.Render();
        ASSERT_GE(SignalWakeFd(), 0);
        EXPECT_FALSE(readable());
        raise(signalNumber);
        EXPECT_TRUE(readable());
        TakeWakes();
        EXPECT_FALSE(readable());
        EXPECT_TRUE(SignalNoted());
        CloseTerminal(f.terminal);
    }
}

TEST(TerminalSignals, WithoutAStartedTerminalABreakEndsTheProgramAsTheSignalWould) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        pid_t child = fork();
        if (child == 0) {
            {
                PipeFixture f;
                f.Render();
                CloseTerminal(f.terminal);
            }
            raise(signalNumber);
            _exit(0);  // not reached when the signal ends the program
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
    }
}

// A pseudo-terminal: the renderer's input and output on its slave side.
struct PtyFixture {
    int master = -1;
    int slave = -1;
    termios original{};

    // Declared so that the fixture is no aggregate: PtyFixture pty(80, 25) does not compile.
    PtyFixture() = default;

    // Fails the test at once, with the reason, where no pseudo-terminal can be
    // had: use as ASSERT_NO_FATAL_FAILURE(pty.Open(80, 25)).
    void Open(int columns, int rows) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0) << "posix_openpt: " << std::strerror(errno);
        ASSERT_EQ(grantpt(master), 0) << "grantpt: " << std::strerror(errno);
        ASSERT_EQ(unlockpt(master), 0) << "unlockpt: " << std::strerror(errno);
        const char* name = ptsname(master);
        ASSERT_NE(name, nullptr) << "ptsname: " << std::strerror(errno);
        slave = open(name, O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0) << "open " << name << ": " << std::strerror(errno);
        fcntl(master, F_SETFL, O_NONBLOCK);
        Resize(columns, rows);
        ASSERT_EQ(tcgetattr(slave, &original), 0) << "tcgetattr: " << std::strerror(errno);
    }
    ~PtyFixture() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master, TIOCSWINSZ, &size);
    }
    std::string Drain() {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = read(master, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }
    bool ModesRestored() {
        termios now{};
        tcgetattr(slave, &now);
        return now.c_iflag == original.c_iflag && now.c_oflag == original.c_oflag &&
               now.c_lflag == original.c_lflag && now.c_cflag == original.c_cflag &&
               std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(original.c_cc));
    }
};

// Raw while running and given back exactly after. On the program's
// controlling terminal Ctrl+C stays a signal; on a terminal of another
// session (the program started by setsid) the terminal's keys for signals
// are off, so that Ctrl+C is the byte 3, the break, and reaches no other
// session's job.
TEST(TerminalModes, RawWhileRunningAndRestoredExactlyAfter) {
    for (bool controlling : {true, false}) {
        SCOPED_TRACE(controlling ? "the controlling terminal" : "a terminal of another session");
        PtyFixture pty;
        ASSERT_NO_FATAL_FAILURE(pty.Open(80, 25));
        pid_t child = fork();
        if (child == 0) {
            setsid();
            if (controlling) ioctl(pty.slave, TIOCSCTTY, 0);
            Console console;
            Terminal terminal;
            AttachTerminal(console, terminal, pty.slave, pty.slave);
            int failed = terminal.connection.breakIsSignal == controlling ? 0 : 1;
            ShowChanges(terminal, console);
            termios running{};
            tcgetattr(pty.slave, &running);
            if ((running.c_lflag & (ICANON | ECHO)) != 0 ||
                (running.c_iflag & (ICRNL | IXON)) != 0 || running.c_cc[VMIN] != 1) {
                failed |= 2;
            }
            if (((running.c_lflag & ISIG) != 0) != controlling) failed |= 4;
            // Ctrl+C typed: a signal or the byte, the break either way.
            std::deque<int> keys;
            if (write(pty.master, "x\x03", 2) != 2) failed |= 8;
            while (!BreakRequested(terminal) && ReadKeys(terminal, keys)) {
            }
            const TerminalEnd end = HowTerminalEnded(terminal);
            const TerminalEnd expected = controlling
                                             ? TerminalEnd{TerminalEnding::kBreakSignal, SIGINT}
                                             : TerminalEnd{TerminalEnding::kBreakKey, 0};
            if (end.how != expected.how || end.signal != expected.signal) failed |= 16;
            // (A signal's Ctrl+C flushes what was typed before it.)
            if (!controlling && keys != std::deque<int>{'x'}) failed |= 32;
            CloseTerminal(terminal);
            _exit(failed);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(pty.ModesRestored());
    }
}

TEST(TerminalSize, ATooSmallTerminalGetsAMessageAndABreakEndsTheWait) {
    PtyFixture pty;
    ASSERT_NO_FATAL_FAILURE(pty.Open(79, 25));
    Console console;
    Terminal terminal;
    AttachTerminal(console, terminal, pty.slave, pty.slave);
    Write(console, "never drawn");
    ASSERT_EQ(write(pty.master, "k", 1), 1);
    std::deque<int> keys;
    ASSERT_TRUE(ReadKeys(terminal, keys));
    raise(SIGINT);
    ShowChanges(terminal, console);
    std::string bytes = pty.Drain();
    // Broken between words to the 79 columns: "larger." goes on the next row.
    std::string lines = bytes;
    std::erase(lines, '\r');
    EXPECT_NE(lines.find("This program needs a terminal of 80 x 25; this one is 79 x 25. "
                         "Please make it\nlarger."),
              std::string::npos)
        << testing::PrintToString(bytes);
    EXPECT_EQ(bytes.find("never"), std::string::npos);
    CloseTerminal(terminal);
    EXPECT_TRUE(pty.ModesRestored());
}

TEST(TerminalSize, WaitsForALargerTerminalThenDrawsEverything) {
    PtyFixture pty;
    ASSERT_NO_FATAL_FAILURE(pty.Open(80, 24));
    Console console;
    Terminal terminal;
    AttachTerminal(console, terminal, pty.slave, pty.slave);
    Write(console, "drawn after the resize");
    std::string seen;
    // The resize comes from another thread once the message is up; only the
    // waiting thread may take the signal.
    std::thread resizer([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        while (seen.find("larger.") == std::string::npos) {
            pollfd ready{pty.master, POLLIN, 0};
            poll(&ready, 1, -1);
            seen += pty.Drain();
        }
        pty.Resize(100, 30);
        kill(getpid(), SIGWINCH);
    });
    ShowChanges(terminal, console);
    resizer.join();
    seen += pty.Drain();
    EXPECT_NE(seen.find("this one is 80 x 24."), std::string::npos);
    std::size_t redraw = seen.find(kPrepare);
    ASSERT_NE(redraw, std::string::npos);
    MiniScreen screen;
    screen.Feed(std::string_view(seen).substr(redraw));
    EXPECT_EQ(CompareWithModel(screen, console), "");
    CloseTerminal(terminal);
}

// Runs a child on the pseudo-terminal that renders, then leaves as `way` says;
// returns its wait status.
template <typename Way>
int RunChild(PtyFixture& pty, Way way) {
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        Console console;
        Terminal terminal;
        AttachTerminal(console, terminal, pty.slave, pty.slave);
        Write(console, "child");
        ShowChanges(terminal, console);
        way(console, terminal);
        _exit(99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(TerminalModes, EveryWayOutGivesTheTerminalBack) {
    struct Case {
        const char* name;
        void (*way)(Console&, Terminal&);
        int signalNumber;  // 0: ends with exit code 3
    } cases[] = {
        {"exit without closing", [](Console&, Terminal&) { std::exit(3); }, 0},
        {"abort", [](Console&, Terminal&) { abort(); }, SIGABRT},
        {"quit signal", [](Console&, Terminal&) { raise(SIGQUIT); }, SIGQUIT},
        {"break",
         [](Console& console, Terminal&) {
             raise(SIGTERM);
             try {
                 GetKey(console);
             } catch (const ProgramEnd& end) {
                 std::exit(end.exitCode == 255 ? 3 : 1);
             }
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyFixture pty;
        ASSERT_NO_FATAL_FAILURE(pty.Open(80, 25));
        int status = RunChild(pty, c.way);
        if (c.signalNumber == 0) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signalNumber);
        }
        EXPECT_TRUE(pty.ModesRestored());
        std::string bytes = pty.Drain();
        EXPECT_NE(bytes.find(kGiveBack), std::string::npos);
    }
}

TEST(TerminalModes, SuspendGivesTheTerminalBackAndResumeTakesItAgain) {
    PtyFixture pty;
    ASSERT_NO_FATAL_FAILURE(pty.Open(80, 25));
    pid_t child = fork();
    if (child == 0) {
        // A job of its own, as a job-control shell starts it: its parent can resume it.
        setpgid(0, 0);
        Console console;
        Terminal terminal;
        AttachTerminal(console, terminal, pty.slave, pty.slave);
        Write(console, "before");
        ShowChanges(terminal, console);
        raise(SIGTSTP);  // as Ctrl+Z does; continues here after SIGCONT
        Write(console, " after");
        ShowChanges(terminal, console);
        termios running{};
        tcgetattr(pty.slave, &running);
        bool raw = (running.c_lflag & (ICANON | ECHO)) == 0;
        CloseTerminal(terminal);
        _exit(raw ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(pty.ModesRestored());
    std::string before = pty.Drain();
    EXPECT_NE(before.find(kGiveBack), std::string::npos);
    kill(child, SIGCONT);
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string after = pty.Drain();
    std::size_t redraw = after.find(kPrepare);
    ASSERT_NE(redraw, std::string::npos);  // the whole screen again, not just " after"
    EXPECT_NE(after.find("before after", redraw), std::string::npos);
    EXPECT_TRUE(pty.ModesRestored());
}

// A program that leads its own session has nobody to resume it: Ctrl+Z (as
// the signal, and as the byte once the terminal no longer makes it one) is
// the key 26, and the program goes on.
TEST(TerminalModes, WithoutAJobControlShellCtrlZIsAKey) {
    PtyFixture pty;
    ASSERT_NO_FATAL_FAILURE(pty.Open(80, 25));
    pid_t child = fork();
    if (child == 0) {
        setsid();
        Console console;
        Terminal terminal;
        AttachTerminal(console, terminal, pty.slave, pty.slave);
        Write(console, "running");
        ShowChanges(terminal, console);
        termios raw{};
        tcgetattr(pty.slave, &raw);
        bool noSuspendCharacter = raw.c_cc[VSUSP] == _POSIX_VDISABLE;
        bool noQuitCharacter = raw.c_cc[VQUIT] == _POSIX_VDISABLE;
        raise(SIGTSTP);  // as a kill -TSTP would
        std::deque<int> keys;
        ReadKeys(terminal, keys);
        bool signalAsKey = keys.size() == 1 && keys[0] == 26;
        keys.clear();
        ssize_t typed = write(pty.master, "\x1a\x1c", 2);
        while (keys.size() < 2 && ReadKeys(terminal, keys)) {
        }
        bool bytesAsKeys = typed == 2 && keys == std::deque<int>{26, 28};
        CloseTerminal(terminal);
        _exit((noSuspendCharacter ? 0 : 1) | (noQuitCharacter ? 0 : 2) | (signalAsKey ? 0 : 4) |
              (bytesAsKeys ? 0 : 8));
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    ASSERT_TRUE(WIFEXITED(status)) << "stopped or killed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(pty.ModesRestored());
}

// A console on a pseudo-terminal of 80 x 24, for a program whose screen may
// show the 24 rows that hold the cursor; the mini screen follows what it sends.
struct ShortTerminalFixture {
    PtyFixture pty;
    Console console;
    Terminal terminal;
    MiniScreen screen{24};

    void Open() {
        ASSERT_NO_FATAL_FAILURE(pty.Open(80, 24));
        AttachTerminal(console, terminal, pty.slave, pty.slave);
        terminal.size.minimumRows = 24;
    }
    ~ShortTerminalFixture() { CloseTerminal(terminal); }
    std::string Render() {
        ShowChanges(terminal, console);
        std::string bytes = pty.Drain();
        screen.Feed(bytes);
        return bytes;
    }
};

// The text of the mini screen's rows that scrolled into its scrollback.
std::vector<std::string> ScrollbackText(const MiniScreen& screen) {
    std::vector<std::string> rows;
    for (const std::u32string& row : screen.scrollback) {
        std::string text;
        for (char32_t glyph : row) AppendUtf8(text, glyph);
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

// On 24 rows the terminal shows the model's 24 rows that hold the cursor, as
// a 25-row screen scrolled by one would: rows 2 to 25 while the cursor is on
// row 25 (the row that leaves goes into the terminal's scrollback, scrolled
// there by the terminal itself), rows 1 to 24 otherwise.
TEST(TerminalShortScreen, TwentyFourRowsShowTheWindowThatHoldsTheCursor) {
    ShortTerminalFixture f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    struct Step {
        const char* what;
        std::function<void(Console&)> change;
        int top;  // the model row on the terminal's first row
        std::vector<std::string> scrollback;
        bool redrawn;  // the whole screen sent again
    } steps[] = {
        {"a first screen",
         [](Console& c) {
             ClearScreen(c);
             WriteLine(c, "row 1");
             for (int row = 2; row <= 23; ++row) WriteLine(c, "row " + std::to_string(row));
         },
         1,
         {},
         true},
        {"the cursor on row 24", [](Console& c) { Write(c, "row 24"); }, 1, {}, false},
        {"the cursor on row 25", [](Console& c) { WriteLine(c); }, 2, {"row 1"}, false},
        {"the pause prompt there", [](Console& c) { Write(c, "PAUSE "); }, 2, {"row 1"}, false},
        {"three lines scroll the model",
         [](Console& c) {
             MoveCursor(c, 1, 25);
             ClearToLineEnd(c);
             for (int line = 1; line <= 3; ++line) WriteLine(c, "more " + std::to_string(line));
         },
         2,
         {"row 1", "row 2", "row 3", "row 4"},
         false},
        {"a clear goes back to row 1",
         [](Console& c) {
             ClearScreen(c);
             Write(c, "new page");
         },
         1,
         {"row 1", "row 2", "row 3", "row 4"},
         false},
        {"the cursor on row 25 again",
         [](Console& c) {
             MoveCursor(c, 1, 25);
             Write(c, "bottom");
         },
         2,
         {"row 1", "row 2", "row 3", "row 4", "new page"},
         false},
        {"the cursor above row 25 again: the top rows",
         [](Console& c) { MoveCursor(c, 5, 12); },
         1,
         {"row 1", "row 2", "row 3", "row 4", "new page"},
         false},
        {"and on row 25 once more",
         [](Console& c) { MoveCursor(c, 80, 25); },
         2,
         {"row 1", "row 2", "row 3", "row 4", "new page", "new page"},
         false},
        {"forty lines at once",
         [](Console& c) {
             MoveCursor(c, 1, 25);
             for (int line = 1; line <= 40; ++line) WriteLine(c, "line " + std::to_string(line));
         },
         2,
         {"row 1", "row 2", "row 3", "row 4", "new page", "new page"},
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(f.console);
        const std::string bytes = f.Render();
        EXPECT_EQ(bytes.find("\x1b[1;24r") != std::string::npos, step.redrawn);
        EXPECT_EQ(bytes.find("\x1b[1;25r"), std::string::npos);
        EXPECT_EQ(CompareWithModel(f.screen, f.console, step.top), "");
        EXPECT_EQ(ScrollbackText(f.screen), step.scrollback);
    }
    // Closing leaves the cursor where the model has it, on the terminal's row.
    CloseTerminal(f.terminal);
    EXPECT_EQ(f.pty.Drain(), std::string(kGiveBack) + "\x1b[24;1H");
}

// Random edits, scrolls and clears on 24 rows: the terminal shows the
// window that holds the cursor, exactly.
TEST(TerminalShortScreen, EditsScrollsAndClearsStayExactOnTwentyFourRows) {
    ShortTerminalFixture f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    std::mt19937 random(24);
    f.Render();
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) {
            switch (random() % 6) {
                case 0:
                    if (random() % 8 == 0) ClearScreen(f.console);
                    break;
                case 1:
                    SetColourAttribute(f.console, static_cast<std::uint8_t>(random() % 256));
                    break;
                case 2:
                    for (int n = static_cast<int>(random() % 30); n >= 0; --n) {
                        WriteLine(f.console, std::string(random() % 90, 'a' + random() % 26));
                    }
                    break;
                default:
                    MoveCursor(f.console, 1 + static_cast<int>(random() % 80),
                               1 + static_cast<int>(random() % 25));
                    Write(f.console, std::string(random() % 12, 'A' + random() % 26));
                    break;
            }
        }
        f.Render();
        ASSERT_EQ(CompareWithModel(f.screen, f.console, f.console.row == 25 ? 2 : 1), "");
    }
}

// What a telnet client sends for its window size.
std::string WindowSizeReport(int columns, int rows) {
    std::string report = "\xff\xfa\x1f";
    for (int value : {columns, rows}) {
        report += static_cast<char>(value / 256);
        report += static_cast<char>(value % 256);
    }
    return report + "\xff\xf0";
}

// A console on a board's telnet connection (a pipe each way here). The
// door first asks the client for its window size; what follows goes to the
// mini screen, no byte 255 among it.
struct TelnetFixture : PipeFixture {
    explicit TelnetFixture(int rows = 25) : PipeFixture() {
        terminal.connection.telnet = true;
        terminal.size.minimumRows = 24;
        screen = MiniScreen(rows);
    }
    // The bytes sent, the request for the window size taken off the front.
    std::string Render() {
        ShowChanges(terminal, console);
        std::string bytes = Drain();
        if (!asked) {
            EXPECT_EQ(bytes.substr(0, kTelnetAskWindowSize.size()), kTelnetAskWindowSize);
            bytes.erase(0, kTelnetAskWindowSize.size());
            asked = true;
        }
        screen.Feed(bytes);
        return bytes;
    }
    bool asked = false;
};

// The door asks the client for its window size and waits for the answer a
// short while: the size it reports chooses the rows shown, one of 80 x 24
// the 24 rows that hold the cursor; a refusal, an unknown size or no answer
// at all leave 80 x 25.
TEST(TerminalTelnet, TheClientsWindowSizeChoosesTheRowsShown) {
    struct Case {
        const char* what;
        std::string answer;
        int rows;
    } cases[] = {
        {"80 x 24", "\xff\xfb\x1f" + WindowSizeReport(80, 24), 24},
        {"80 x 25", WindowSizeReport(80, 25), 25},
        {"132 x 43", WindowSizeReport(132, 43), 25},
        {"a size it does not know", WindowSizeReport(0, 0), 25},
        {"a refusal", "\xff\xfc\x1f", 25},
        {"no answer", "", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetFixture f(c.rows);
        f.Type(c.answer + "k");
        ClearScreen(f.console);
        for (int line = 1; line <= 24; ++line) WriteLine(f.console, "line " + std::to_string(line));
        const std::string bytes = f.Render();
        EXPECT_NE(bytes.find("\x1b[1;" + std::to_string(c.rows) + "r"), std::string::npos);
        EXPECT_EQ(CompareWithModel(f.screen, f.console, c.rows == 24 ? 2 : 1), "");
        // A key typed with the answer is kept.
        EXPECT_EQ(GetKey(f.console), 'k');
    }
}

// A client reports its new size whenever its window changes: the screen is
// drawn again for it, and a window too small gets the size message until a
// report of one large enough comes.
TEST(TerminalTelnet, AnUnaskedWindowSizeDrawsTheScreenAgain) {
    TelnetFixture f;
    f.Type(WindowSizeReport(80, 25));
    Write(f.console, "kept");
    f.Render();
    f.Type(WindowSizeReport(80, 24));
    std::deque<int> keys;
    EXPECT_TRUE(ReadKeys(f.terminal, keys));
    EXPECT_TRUE(keys.empty());
    ShowChanges(f.terminal, f.console);
    const std::string redrawn = f.Drain();
    EXPECT_EQ(redrawn.find("\x1b[?7l\x1b[1;24r"), 0u) << testing::PrintToString(redrawn);
    MiniScreen shorter(24);
    shorter.Feed(redrawn);
    EXPECT_EQ(CompareWithModel(shorter, f.console), "");

    f.Type(WindowSizeReport(60, 20));
    EXPECT_TRUE(ReadKeys(f.terminal, keys));
    std::string seen;
    std::thread client([&] {
        while (seen.find("larger.") == std::string::npos) {
            pollfd ready{f.screenRead, POLLIN, 0};
            poll(&ready, 1, -1);
            seen += f.Drain();
        }
        f.Type("q" + WindowSizeReport(80, 24));  // the key is dropped with the message
    });
    ShowChanges(f.terminal, f.console);
    client.join();
    seen += f.Drain();
    std::string lines = seen;
    std::erase(lines, '\r');
    EXPECT_NE(lines.find("This program needs a terminal of 80 x 24; this one is 60 x\n20."),
              std::string::npos)
        << testing::PrintToString(seen);
    MiniScreen screen(24);
    screen.Feed(std::string_view(seen).substr(seen.find("\x1b[?7l\x1b[1;24r")));
    EXPECT_EQ(CompareWithModel(screen, f.console), "");
    f.Type("k");
    EXPECT_EQ(GetKey(f.console), 'k');
}

// A telnet interrupt, break or abort is the caller's Ctrl+C.
TEST(TerminalTelnet, InterruptBreakAndAbortAreTheBreak) {
    for (const std::string command : {"\xff\xf4", "\xff\xf3", "\xff\xee"}) {
        SCOPED_TRACE(testing::PrintToString(command));
        TelnetFixture f;
        f.Type("\xff\xfc\x1f");
        f.Render();
        f.Type("a" + command + "b");
        std::deque<int> keys;
        EXPECT_TRUE(ReadKeys(f.terminal, keys));
        EXPECT_EQ(keys, std::deque<int>{'a'});
        EXPECT_TRUE(BreakRequested(f.terminal));
        EXPECT_EQ(HowTerminalEnded(f.terminal).how, TerminalEnding::kBreakKey);
    }
}

// "Are you there?" gets "[Yes]" at the cursor, in normal colours; the next
// drawing puts back what the model holds there.
TEST(TerminalTelnet, AreYouThereIsAnsweredAtTheCursor) {
    struct Case {
        int column;
        std::string answer;
    } cases[] = {{7, "[Yes]"}, {78, "[Ye"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TelnetFixture f;
        f.Type("\xff\xfc\x1f");
        SetColourAttribute(f.console, 0x1E);
        Write(f.console, std::string(80, '='));
        MoveCursor(f.console, c.column, 1);
        f.Render();
        f.Type("\xff\xf6k");
        EXPECT_EQ(GetKey(f.console), 'k');
        const std::string answer = f.Drain();
        f.screen.Feed(answer);
        for (std::size_t at = 0; at < c.answer.size(); ++at) {
            const MiniScreen::Shown& shown = f.screen.At(c.column + static_cast<int>(at), 1);
            EXPECT_EQ(shown.glyph, static_cast<char32_t>(c.answer[at])) << at;
            EXPECT_EQ(shown.foreground, 37);
            EXPECT_EQ(shown.background, 40);
        }
        EXPECT_EQ(f.screen.column, c.column);
        EXPECT_EQ(f.screen.row, 1);
        MoveCursor(f.console, 1, 2);
        f.Render();
        EXPECT_EQ(CompareWithModel(f.screen, f.console), "");
    }
}

// Resizes of a terminal that is not the program's controlling one send the
// program no signal: a key wait asks for the size now and then, and the
// screen follows it.
TEST(TerminalSize, AResizeNobodySignalsIsFollowedByAsking) {
    ShortTerminalFixture f;
    ASSERT_NO_FATAL_FAILURE(f.Open());
    ASSERT_FALSE(f.terminal.connection.breakIsSignal);
    f.pty.Resize(80, 25);
    Write(f.console, "top row");
    f.Render();
    f.pty.Resize(80, 24);
    std::deque<int> keys;
    EXPECT_TRUE(ReadKeys(f.terminal, keys));  // no key: the size has changed
    EXPECT_TRUE(keys.empty());
    const std::string bytes = f.Render();
    EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos) << testing::PrintToString(bytes);
}

}  // namespace
}  // namespace tack
