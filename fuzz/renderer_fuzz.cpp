// The renderer on random console operations: text with the codes that act,
// cursor moves, clearing, colours, scrolling, snapshots restored, resizes and
// returns from suspension, shown on the terminal at random moments. What it
// sends is fed into libvterm, a real terminal emulator: after every showing
// libvterm's cells (glyph, colours, blink) and cursor equal the model's, and
// the bytes hold only the console's own kinds of sequence (colours, cursor
// positions and moves, clearing, the scroll region, autowrap and cursor
// visibility, CR, LF, BS, BEL), as valid UTF-8 without C1 codes. How the
// cursor is moved is the renderer's choice; only where it ends up counts.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "support/vtermscreen.h"

namespace {

using namespace tack;
using fuzz::Fail;
using fuzz::Planted;

// The terminal sizes a resize can choose: 80 x 25 and larger ones, which show
// the screen in their top-left corner.
constexpr int kSizes[][2] = {{80, 25}, {81, 26}, {100, 30}, {132, 43}};

std::string Position(int column, int row) {
    return " at column " + std::to_string(column) + ", row " + std::to_string(row);
}

// libvterm fed with every byte the renderer sends.
struct Emulator {
    EmulatedTerminal emulated{80, 25};
    int columns = 80;
    int rows = 25;
    int bells = 0;
    bool cursorVisible = true;
};

int OnBell(void* user) {
    ++static_cast<Emulator*>(user)->bells;
    return 1;
}

int OnProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Emulator*>(user)->cursorVisible = value->boolean != 0;
    }
    return 1;
}

const VTermScreenCallbacks kCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = OnProperty,
    .bell = OnBell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// Bells and the cursor's visibility counted from here on.
void WatchEmulator(Emulator& emulator) {
    vterm_screen_set_callbacks(emulator.emulated.screen, &kCallbacks, &emulator);
}

// The parameters of an SGR sequence that the console's colours use.
bool IsOwnColourParameter(int number) {
    return number == 0 || number == 5 || number == 25 || number == 39 || number == 49 ||
           (number >= 30 && number <= 37) || (number >= 40 && number <= 47) ||
           (number >= 90 && number <= 97);
}

// A CSI sequence (without its ESC [) of a kind the console sends.
bool IsOwnCsi(std::string_view parameters, char final) {
    if (!parameters.empty() && parameters[0] == '?') {
        parameters.remove_prefix(1);
        return (parameters == "7" || parameters == "25") && (final == 'h' || final == 'l');
    }
    for (char character : parameters) {
        if ((character < '0' || character > '9') && character != ';') return false;
    }
    switch (final) {
        case 'm': {
            std::size_t start = 0;
            while (start <= parameters.size()) {
                std::size_t end = parameters.find(';', start);
                if (end == std::string_view::npos) end = parameters.size();
                std::string_view number = parameters.substr(start, end - start);
                int value = number.empty() ? 0 : std::stoi(std::string(number.substr(0, 4)));
                if (!IsOwnColourParameter(value)) return false;
                start = end + 1;
            }
            return true;
        }
        case 'r':
            return parameters.empty() || parameters == "1;25";
        default:
            // Cursor positions and moves, however the renderer chooses to
            // move, and clearing the screen or part of a row.
            return std::string_view("ABCDEFGHadef`JK").find(final) != std::string_view::npos;
    }
}

// Every byte the renderer sent is a glyph in UTF-8 (no C1 code among them),
// CR, LF, BS, BEL, or an escape sequence of the console's own kinds.
void CheckSequences(std::string_view bytes) {
    if (!fuzz::IsUtf8(bytes)) Fail("the renderer sent invalid UTF-8");
    for (std::size_t at = 0; at < bytes.size();) {
        auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0xC2 && at + 1 < bytes.size() &&
            static_cast<unsigned char>(bytes[at + 1]) <= 0x9F) {
            Fail("the renderer sent a C1 control");
        }
        if (byte >= 0x20 && byte != 0x7F) {
            ++at;
            continue;
        }
        if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a') {
            ++at;
            continue;
        }
        if (byte != 0x1B) Fail("the renderer sent control byte " + std::to_string(byte));
        if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
            Fail("the renderer sent an escape sequence other than CSI");
        }
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
        if (end >= bytes.size()) Fail("the renderer sent an unfinished sequence");
        std::string_view parameters = bytes.substr(at + 2, end - at - 2);
        if (!IsOwnCsi(parameters, bytes[end])) {
            Fail("the renderer sent a sequence of another kind: ESC [" + std::string(parameters) +
                 bytes[end]);
        }
        at = end + 1;
    }
}

bool IsBlank(const VTermScreenCell& cell) {
    return cell.chars[0] == 0 || (cell.chars[0] == ' ' && cell.chars[1] == 0);
}

// libvterm's screen shows the model: each of the 80 x 25 cells its glyph, its
// colours and its blink, nothing else on a larger terminal, and the cursor
// where the model has it.
void CheckShown(const Emulator& emulator, const Console& console) {
    for (int row = 1; row <= emulator.rows; ++row) {
        for (int column = 1; column <= emulator.columns; ++column) {
            VTermScreenCell shown{};
            if (!vterm_screen_get_cell(emulator.emulated.screen, VTermPos{row - 1, column - 1},
                                       &shown)) {
                Fail("libvterm has no cell" + Position(column, row));
            }
            if (column > kScreenColumns || row > kScreenRows) {
                if (!IsBlank(shown) || !VTERM_COLOR_IS_DEFAULT_BG(&shown.bg)) {
                    Fail("the terminal shows U+" + std::to_string(shown.chars[0]) + " in colour " +
                         std::to_string(PcColourOf(shown.bg)) + " outside the 80 x 25 screen" +
                         Position(column, row));
                }
                continue;
            }
            const Cell& cell = CellAt(console, column, row);
            char32_t glyph = Cp437Glyph(cell.character);
            bool sameGlyph = shown.chars[0] == glyph && shown.chars[1] == 0;
            if (!sameGlyph && !(glyph == ' ' && IsBlank(shown))) {
                Fail("glyph of code " + std::to_string(cell.character) + " wrong" +
                     Position(column, row));
            }
            if (shown.width != 1) Fail("glyph not one column wide" + Position(column, row));
            if (PcColourOf(shown.fg) != (cell.attribute & 0x0F)) {
                Fail("foreground wrong" + Position(column, row));
            }
            if (PcColourOf(shown.bg) != ((cell.attribute >> 4) & 0x07)) {
                Fail("background wrong" + Position(column, row));
            }
            if (shown.attrs.blink != ((cell.attribute & 0x80) != 0 ? 1u : 0u)) {
                Fail("blink wrong" + Position(column, row));
            }
            if (shown.attrs.bold || shown.attrs.underline || shown.attrs.italic ||
                shown.attrs.reverse || shown.attrs.strike || shown.attrs.font != 0) {
                Fail("an attribute the console has not" + Position(column, row));
            }
        }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(emulator.emulated.terminal), &cursor);
    if (cursor.col != console.column - 1 || cursor.row != console.row - 1) {
        Fail("cursor wrong: the model has it" + Position(console.column, console.row) +
             ", the terminal" + Position(cursor.col + 1, cursor.row + 1));
    }
}

// The CSI sequences of the bytes: where each starts (its ESC) and ends (past its final byte).
std::vector<std::pair<std::size_t, std::size_t>> CsiSequences(std::string_view bytes) {
    std::vector<std::pair<std::size_t, std::size_t>> sequences;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
         at = bytes.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
        if (end < bytes.size()) sequences.emplace_back(at, end + 1);
    }
    return sequences;
}

// The planted faults: the first foreground colour of each showing one
// colour off, or its last cursor position lost.
void PlantFaults(std::string& bytes) {
    if (Planted("wrong-colour")) {
        for (auto [start, end] : CsiSequences(bytes)) {
            if (bytes[end - 1] != 'm') continue;
            std::size_t at = bytes.find(";3", start);
            if (at == std::string::npos || at + 3 >= end || bytes[at + 2] > '7' ||
                (bytes[at + 3] != ';' && bytes[at + 3] != 'm')) {
                continue;
            }
            bytes[at + 2] = static_cast<char>('0' + (bytes[at + 2] - '0' + 1) % 8);
            break;
        }
    }
    if (Planted("lost-cursor-move")) {
        auto sequences = CsiSequences(bytes);
        for (auto it = sequences.rbegin(); it != sequences.rend(); ++it) {
            if (bytes[it->second - 1] != 'H') continue;
            bytes.erase(it->first, it->second - it->first);
            break;
        }
    }
}

// The renderer's output since the last call, checked and fed into libvterm.
void FeedOutput(int fd, off_t& fed, Emulator& emulator) {
    std::string bytes;
    char buffer[1 << 14];
    for (;;) {
        ssize_t count = pread(fd, buffer, sizeof buffer, fed);
        if (count < 0) std::abort();
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        fed += count;
    }
    PlantFaults(bytes);
    CheckSequences(bytes);
    emulator.emulated.Write(bytes);
}

// The descriptor the terminal writes to: one in-memory file for every run.
int OutputFile() {
    static int fd = memfd_create("tack-fuzz-renderer", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

// The terminal installs the program's signal handlers once, the first time
// it starts. They end the program on signals such as SIGALRM, after giving
// the terminal back, which in a fuzz run writes the restoring sequences into
// the output in the middle of a showing whenever libFuzzer's own timer
// fires. So every signal but the two the target raises goes back to the
// handler it had before: the timer stays libFuzzer's, and a resize or a
// return from a stop stays the program's.
void KeepFuzzerSignals() {
    static const bool kept = [] {
        static struct sigaction before[NSIG];
        for (int number = 1; number < NSIG; ++number) sigaction(number, nullptr, &before[number]);
        InstallSignalHandlers();
        for (int number = 1; number < NSIG; ++number) {
            if (number == SIGWINCH || number == SIGCONT) continue;
            if (number == SIGKILL || number == SIGSTOP) continue;
            sigaction(number, &before[number], nullptr);
        }
        return true;
    }();
    (void)kept;
}

int NoInput() {
    static int fd = open("/dev/null", O_RDONLY);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeepFuzzerSignals();
    fuzz::InputBytes input{std::string_view(reinterpret_cast<const char*>(data), size)};
    static Console console;
    static Terminal terminal;
    console = Console{};
    terminal = Terminal{};
    int output = OutputFile();
    AttachTerminal(console, terminal, NoInput(), output);
    Emulator emulator;
    WatchEmulator(emulator);
    off_t fed = 0;
    int bellsDue = 0;

    auto show = [&] {
        if (console.bellsSinceRender > 0) ++bellsDue;
        Flush(console);
        FeedOutput(output, fed, emulator);
        CheckShown(emulator, console);
        if (emulator.bells != bellsDue) Fail("bells sent differ from the bells written");
    };

    while (!input.empty()) {
        std::uint8_t operation = input.Byte();
        switch (operation % 16) {
            case 0:
            case 1:
            case 2:
                Write(console, input.Text(input.Byte() % 96));
                break;
            case 3:
                WriteChar(console, input.Byte());
                break;
            case 4: {
                // Off-screen positions too, which leave the cursor where it is.
                int column = input.Byte() % 84 - 1;
                int row = input.Byte() % 28 - 1;
                MoveCursor(console, column, row);
                break;
            }
            case 5:
                ClearScreen(console);
                break;
            case 6:
                ClearToLineEnd(console);
                break;
            case 7:
                SetForeground(console, input.Byte());
                break;
            case 8:
                SetBackground(console, input.Byte());
                break;
            case 9:
                if (input.Byte() % 2 == 0) {
                    BrightenForeground(console);
                } else {
                    RestoreStartColours(console);
                }
                break;
            case 10:
                SetColourAttribute(console, input.Byte());
                break;
            case 11:
                SaveScreen(console);
                break;
            case 12:
                if (console.snapshot.taken) RestoreScreen(console);
                break;
            case 13:
                // Several rows scrolled at once, more than a screen among them.
                Write(console, std::string(input.Byte() % 40, '\n'));
                break;
            case 14: {
                // The terminal resized (to 80 x 25 or larger) or the program
                // resumed after a stop: the next showing draws everything.
                std::uint8_t choice = input.Byte();
                if (choice & 0x80) {
                    raise(SIGCONT);
                } else {
                    const int* chosen = kSizes[choice % 4];
                    emulator.columns = chosen[0];
                    emulator.rows = chosen[1];
                    vterm_set_size(emulator.emulated.terminal, emulator.rows, emulator.columns);
                    raise(SIGWINCH);
                }
                break;
            }
            default:
                show();
                break;
        }
    }
    show();

    // Giving the terminal back leaves the screen as shown, the cursor where
    // the program left it, the normal colours and a visible cursor.
    CloseTerminal(terminal);
    console.frontEnd = nullptr;
    FeedOutput(output, fed, emulator);
    CheckShown(emulator, console);
    VTermValue value{};
    VTermState* state = vterm_obtain_state(emulator.emulated.terminal);
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    bool defaultPen = VTERM_COLOR_IS_DEFAULT_FG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    defaultPen = defaultPen && VTERM_COLOR_IS_DEFAULT_BG(&value.color);
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
    defaultPen = defaultPen && value.boolean == 0;
    if (!defaultPen) Fail("colours not given back");
    if (!emulator.cursorVisible) Fail("cursor left hidden");
    return 0;
}
