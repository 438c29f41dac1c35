// The screen-code reader driving the console model, on any bytes of any
// length: the viewer's showing of a file is compared with the rules written
// out plainly on a second console, cell for cell, with the cursor, the colours
// and the keys used; and after every line the cursor is on the screen and no
// character stands in column 80.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "shared/console.h"
#include "shared/textfile.h"
#include "view/viewer.h"

namespace {

using namespace tack;

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

bool Is(char character, char letter) { return character == letter || character == letter + 32; }

void PausePrompt(Console& console) {
    std::uint8_t saved = ColourAttribute(console);
    SetForeground(console, 7);
    SetBackground(console, 0);
    MoveCursor(console, 1, CursorRow(console));
    ClearToLineEnd(console);
    Write(console, "PAUSE ");
    if (GetKey(console) == 0) GetKey(console);
    SetColourAttribute(console, saved);
    MoveCursor(console, 1, CursorRow(console));
    ClearToLineEnd(console);
}

std::uint8_t ColourOf(char background, char foreground) {
    int back = background >= '0' && background <= '9' ? (background - '0') & 7 : 0;
    int fore = foreground >= 'A' && foreground <= 'F'
                   ? foreground - 'A' + 10
                   : (static_cast<unsigned char>(foreground) - 48 + 256) % 256;
    return static_cast<std::uint8_t>(back * 16 + fore % 16 + (fore > 15 ? 128 : 0));
}

// One line as the rules say: the window of an "@" and the three characters
// after it; an "@" with fewer than three after it is ordinary.
void ShowLine(Console& console, std::string_view line) {
    while (!line.empty()) {
        char first = line[0];
        bool window = first == '@' && line.size() >= 4;
        if (window && Is(line[1], 'C') && Is(line[2], 'L') && Is(line[3], 'S')) {
            ClearScreen(console);
            line.remove_prefix(std::min<std::size_t>(5, line.size()));
        } else if (window && Is(line[1], 'P') && Is(line[2], 'A') && Is(line[3], 'U')) {
            PausePrompt(console);
            line.remove_prefix(std::min<std::size_t>(7, line.size()));
        } else if (window && line[3] == '@') {
            SetColourAttribute(console, ColourOf(line[1], line[2]));
            line.remove_prefix(4);
        } else {
            if (CursorColumn(console) < 80) {
                if (first == 12) {
                    ClearScreen(console);
                } else {
                    WriteChar(console, static_cast<std::uint8_t>(first));
                }
            }
            line.remove_prefix(1);
        }
    }
    WriteChar(console, 13);
    WriteChar(console, 10);
}

void CheckScreen(const Console& console) {
    if (console.column < 1 || console.column > 80 || console.row < 1 || console.row > 25) {
        Fail("cursor off the screen");
    }
    for (int row = 1; row <= 25; ++row) {
        if (CellAt(console, 80, row).character != ' ') Fail("a character in column 80");
    }
}

int ViewByTheRules(Console& console, const std::vector<std::string>& lines) {
    SetForeground(console, 7);
    SetBackground(console, 0);
    int count = 0;
    for (const std::string& line : lines) {
        ShowLine(console, line);
        CheckScreen(console);
        if (++count == 24) {
            PausePrompt(console);
            count = 0;
        }
    }
    SetForeground(console, 7);
    SetBackground(console, 0);
    MoveCursor(console, 1, CursorRow(console));
    ClearToLineEnd(console);
    return 0;
}

// The keys typed at the pauses: plain keys or arrow keys, as many as the
// input says (when they run out, the run ends as Ctrl+Break does).
void TypeKeys(Console& console, std::uint8_t choice, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (choice & 1) {
            PushKeys(console, std::string("\0\x48", 2));
        } else {
            PushKeys(console, "x");
        }
        choice = static_cast<std::uint8_t>(choice >> 1 | choice << 7);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::uint8_t keyChoice = data[0];
    std::size_t keyCount = data[1];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    static Console viewed;
    static Console expected;
    viewed = Console{};
    expected = Console{};
    TypeKeys(viewed, keyChoice, keyCount);
    TypeKeys(expected, keyChoice, keyCount);

    static TextReader reader;
    AttachTextReader(reader, fuzz::FileWithBytes(bytes));
    int viewedEnd = -1;
    int expectedEnd = -1;
    try {
        viewedEnd = ViewScreenFile(viewed, reader);
    } catch (const ProgramEnd& end) {
        viewedEnd = end.exitCode;
    }
    try {
        expectedEnd = ViewByTheRules(expected, fuzz::ExpectedLines(bytes));
    } catch (const ProgramEnd& end) {
        expectedEnd = end.exitCode;
    }

    if (viewedEnd != expectedEnd) Fail("the showing ended differently");
    if (viewed.cells != expected.cells) Fail("cells differ from the rules");
    if (viewed.column != expected.column || viewed.row != expected.row) Fail("cursor differs");
    if (viewed.attribute != expected.attribute) Fail("colours differ");
    if (viewed.pendingKeys != expected.pendingKeys) Fail("keys used differ");
    if (viewed.column < 1 || viewed.column > 80 || viewed.row < 1 || viewed.row > 25) {
        Fail("cursor off the screen");
    }
    // A break writes "^C" where the cursor stands, which may be column 80.
    if (viewedEnd == 0) CheckScreen(viewed);
    return 0;
}
