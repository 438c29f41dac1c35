#include "shared/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/cp437.h"

namespace tack {

namespace {

static_assert(sizeof(termios) <= sizeof(Terminal::savedModes));
static_assert(alignof(termios) <= 8);

// Set by the signal handlers, read by the program between waits. Signals
// reach one process, so one started terminal at a time owns them.
volatile sig_atomic_t gBreakSignal = 0;  // SIGINT, SIGTERM or SIGHUP
volatile sig_atomic_t gResized = 0;      // SIGWINCH
volatile sig_atomic_t gResumed = 0;      // SIGCONT
Terminal* volatile gActive = nullptr;    // the started terminal, for handlers and exit

constexpr int kNoticedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// Signals that end the process at once: the terminal is given back first.
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction gPrevious[NSIG];  // the handlers before the terminal started
bool gHandlersInstalled = false;
bool gExitHookRegistered = false;

constexpr long kPendingKeyWaitNanoseconds = 50'000'000;

// PC colour numbers (blue 1, red 4) to the terminal's (red 1, blue 4).
constexpr int kColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

termios& SavedModes(Terminal& terminal) { return *reinterpret_cast<termios*>(terminal.savedModes); }

// --- Pieces usable inside a signal handler: write(), tcsetattr() and plain memory.

std::size_t AppendNumber(char* out, std::size_t at, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 11);
    while (count > 0) out[at++] = digits[--count];
    return at;
}

std::size_t AppendText(char* out, std::size_t at, const char* text) {
    while (*text != '\0') out[at++] = *text++;
    return at;
}

void WriteRaw(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Normal colours, autowrap, full scroll region and a visible cursor, the
// cursor where the program left it (or a clear screen when only the size
// message was up).
void SendRestoreSequence(const Terminal& terminal) {
    char out[64];
    std::size_t at = AppendText(out, 0, "\x1b[0m\x1b[?7h\x1b[r\x1b[?25h");
    if (terminal.sizeMessageShown) {
        at = AppendText(out, at, "\x1b[2J\x1b[H");
    } else {
        at = AppendText(out, at, "\x1b[");
        at = AppendNumber(out, at, terminal.modelRow);
        out[at++] = ';';
        at = AppendNumber(out, at, terminal.modelColumn);
        out[at++] = 'H';
    }
    WriteRaw(terminal.outputFd, out, at);
}

void RestoreModes(Terminal& terminal) {
    if (terminal.savedModesValid) tcsetattr(terminal.inputFd, TCSANOW, &SavedModes(terminal));
}

// A break is taken at the next console operation. A second one before that
// (the program is busy without the console, such as reading an endless line)
// ends the program at once, the terminal given back first.
void OnBreakSignal(int) {
    if (gBreakSignal == 0) {
        gBreakSignal = 1;
        return;
    }
    Terminal* terminal = gActive;
    if (terminal != nullptr) {
        SendRestoreSequence(*terminal);
        WriteRaw(terminal->outputFd, "^C\r\n", 4);
        RestoreModes(*terminal);
    }
    _exit(255);
}
void OnResize(int) { gResized = 1; }
void OnContinue(int) { gResumed = 1; }

// Ctrl+Z: give the terminal back, stop; raw mode returns on the next wait.
void OnStop(int) {
    int savedErrno = errno;
    Terminal* terminal = gActive;
    if (terminal != nullptr) {
        SendRestoreSequence(*terminal);
        RestoreModes(*terminal);
    }
    kill(getpid(), SIGSTOP);
    errno = savedErrno;
}

void OnFatalSignal(int signalNumber) {
    Terminal* terminal = gActive;
    if (terminal != nullptr) {
        SendRestoreSequence(*terminal);
        RestoreModes(*terminal);
    }
    // Whoever handled the signal before (or the default action) finishes it.
    sigaction(signalNumber, &gPrevious[signalNumber], nullptr);
    raise(signalNumber);
}

// --- Ordinary program flow.

void InstallHandlers() {
    if (gHandlersInstalled) return;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait returns to look at the flags
    for (int signalNumber : kNoticedSignals) {
        switch (signalNumber) {
            case SIGTSTP:
                action.sa_handler = OnStop;
                break;
            case SIGCONT:
                action.sa_handler = OnContinue;
                break;
            case SIGWINCH:
                action.sa_handler = OnResize;
                break;
            default:
                action.sa_handler = OnBreakSignal;
                break;
        }
        sigaction(signalNumber, &action, &gPrevious[signalNumber]);
    }
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_NODEFER;
    for (int signalNumber : kFatalSignals) {
        sigaction(signalNumber, &action, &gPrevious[signalNumber]);
    }
    // A closed output is a failed write, not a silent death with the terminal raw.
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &gPrevious[SIGPIPE]);
    gHandlersInstalled = true;
}

void RemoveHandlers() {
    if (!gHandlersInstalled) return;
    for (int signalNumber : kNoticedSignals)
        sigaction(signalNumber, &gPrevious[signalNumber], nullptr);
    for (int signalNumber : kFatalSignals)
        sigaction(signalNumber, &gPrevious[signalNumber], nullptr);
    sigaction(SIGPIPE, &gPrevious[SIGPIPE], nullptr);
    gHandlersInstalled = false;
}

void CloseActiveTerminalAtExit() {
    if (gActive != nullptr) CloseTerminal(*gActive);
}

void SetRawMode(Terminal& terminal) {
    if (!terminal.savedModesValid) return;
    termios raw = SavedModes(terminal);
    // Enter arrives as 13, Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+O as keys; Ctrl+C
    // and Ctrl+Z keep their signals.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(terminal.inputFd, TCSANOW, &raw);
}

void Start(Terminal& terminal) {
    if (terminal.started || terminal.closed) return;
    terminal.started = true;
    if (terminal.inputIsTerminal && tcgetattr(terminal.inputFd, &SavedModes(terminal)) == 0) {
        terminal.savedModesValid = true;
    }
    gBreakSignal = 0;
    gResized = 0;
    gResumed = 0;
    gActive = &terminal;
    InstallHandlers();
    if (!gExitHookRegistered) {
        std::atexit(CloseActiveTerminalAtExit);
        gExitHookRegistered = true;
    }
    SetRawMode(terminal);
    terminal.shownValid = false;
}

bool BreakSignalled(const Terminal& terminal) { return gActive == &terminal && gBreakSignal != 0; }

// Takes in a resize or a return from suspension; true when the screen must
// be drawn again.
bool TakeSignals(Terminal& terminal) {
    if (gActive != &terminal) return false;
    bool redraw = false;
    if (gResumed != 0) {
        gResumed = 0;
        SetRawMode(terminal);
        terminal.sizeMessageShown = false;
        redraw = true;
    }
    if (gResized != 0) {
        gResized = 0;
        redraw = true;
    }
    if (redraw) terminal.shownValid = false;
    return redraw;
}

void Send(Terminal& terminal, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0 && !terminal.outputFailed) {
        ssize_t written = write(terminal.outputFd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait{terminal.outputFd, POLLOUT, 0};
                poll(&wait, 1, -1);
                continue;
            }
            // Nobody sees the screen any more: the program ends as on a break.
            terminal.outputFailed = true;
            terminal.breakRequested = true;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

struct TerminalSize {
    int columns = kScreenColumns;
    int rows = kScreenRows;
};

TerminalSize MeasureTerminal(const Terminal& terminal) {
    TerminalSize size;
    winsize window{};
    if (ioctl(terminal.outputFd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
    }
    return size;
}

void ShowSizeMessage(Terminal& terminal, TerminalSize size) {
    std::string out = "\x1b[0m\x1b[r\x1b[?7h\x1b[2J\x1b[H";
    out += "This program needs a terminal of 80 x 25; this one is ";
    out += std::to_string(size.columns) + " x " + std::to_string(size.rows);
    out += ". Please make it larger.";
    Send(terminal, out);
    terminal.sizeMessageShown = true;
    terminal.shownValid = false;
    terminal.shownAttribute = -1;
    terminal.shownColumn = 0;
    terminal.shownRow = 0;
}

// Sleeps until a resize, a return from suspension or a break arrives.
void WaitForSignal() {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (int signalNumber : kNoticedSignals) sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    if (gResized == 0 && gResumed == 0 && gBreakSignal == 0) sigsuspend(&previous);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The UTF-8 bytes of each code's glyph, made once.
struct GlyphTable {
    std::array<char, 4 * 256> bytes{};
    std::array<std::uint8_t, 256> sizes{};
};

const GlyphTable& Glyphs() {
    static const GlyphTable table = [] {
        GlyphTable glyphs;
        for (int c = 0; c < 256; ++c) {
            std::string utf8;
            AppendUtf8(utf8, Cp437Glyph(static_cast<std::uint8_t>(c)));
            std::copy(utf8.begin(), utf8.end(), glyphs.bytes.begin() + 4 * c);
            glyphs.sizes[c] = static_cast<std::uint8_t>(utf8.size());
        }
        return glyphs;
    }();
    return table;
}

std::string_view GlyphBytes(std::uint8_t code) {
    const GlyphTable& glyphs = Glyphs();
    return std::string_view(glyphs.bytes.data() + 4 * code, glyphs.sizes[code]);
}

void AppendColours(Terminal& terminal, std::string& out, std::uint8_t attribute) {
    if (terminal.shownAttribute == attribute) return;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    out += "\x1b[0;";
    if ((attribute & 0x80) != 0) out += "5;";
    out += std::to_string(foreground < 8 ? 30 + kColourMap[foreground]
                                         : 90 + kColourMap[foreground - 8]);
    out += ';';
    out += std::to_string(40 + kColourMap[background]);
    out += 'm';
    terminal.shownAttribute = attribute;
}

const Cell& ShownAt(const Terminal& terminal, int column, int row) {
    return terminal.shown[(row - 1) * kScreenColumns + (column - 1)];
}

// Moves the terminal cursor with the fewest bytes: not at all, CR, a step
// right (or rewriting a few cells already shown), or an absolute position.
void AppendMove(Terminal& terminal, std::string& out, int column, int row) {
    if (terminal.shownRow == row && terminal.shownColumn == column) return;
    char sequence[16];
    if (column == 1) {
        std::snprintf(sequence, sizeof sequence, "\x1b[%dH", row);
    } else {
        std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    }
    std::string_view best = sequence;
    std::string rewrite;
    if (terminal.shownRow == row && terminal.shownColumn > 0) {
        if (column == 1) {
            best = "\r";
        } else if (column > terminal.shownColumn) {
            int gap = column - terminal.shownColumn;
            if (gap == 1) {
                best = "\x1b[C";
            } else {
                std::snprintf(sequence, sizeof sequence, "\x1b[%dC", gap);
                best = sequence;
            }
            bool sameColours = true;
            for (int c = terminal.shownColumn; c < column && sameColours; ++c) {
                const Cell& cell = ShownAt(terminal, c, row);
                sameColours = cell.attribute == terminal.shownAttribute;
                rewrite += GlyphBytes(cell.character);
            }
            if (sameColours && rewrite.size() < best.size()) best = rewrite;
        }
    }
    out += best;
    terminal.shownRow = row;
    terminal.shownColumn = column;
}

// Scrolls the terminal's rows 1 to 25 up as the model scrolled, so that only
// the new bottom rows are drawn. True for the rows that must be drawn whole.
void ScrollShown(Terminal& terminal, std::string& out, int scrolls,
                 std::array<bool, kScreenRows>& drawRow) {
    AppendMove(terminal, out, 1, kScreenRows);
    // A terminal wider than the screen fills the new rows beyond column 80
    // too, in the colours in force: they must be its own, as around the screen.
    out += "\x1b[0m";
    terminal.shownAttribute = -1;
    out.append(static_cast<std::size_t>(scrolls), '\n');
    std::copy(terminal.shown.begin() + scrolls * kScreenColumns, terminal.shown.end(),
              terminal.shown.begin());
    // What the terminal fills the new rows with depends on the terminal: draw them whole.
    for (int row = kScreenRows - scrolls + 1; row <= kScreenRows; ++row) drawRow[row - 1] = true;
}

}  // namespace

void AttachTerminal(Console& console, Terminal& terminal, int inputFd, int outputFd) {
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.inputIsTerminal = isatty(inputFd) == 1;
    terminal.outputIsTerminal = isatty(outputFd) == 1;
    console.terminal = &terminal;
}

void RenderToTerminal(Terminal& terminal, Console& console) {
    if (terminal.closed || terminal.outputFailed) return;
    Start(terminal);
    for (;;) {
        TakeSignals(terminal);
        TerminalSize size = MeasureTerminal(terminal);
        if (size.columns >= kScreenColumns && size.rows >= kScreenRows) break;
        if (!terminal.sizeMessageShown) ShowSizeMessage(terminal, size);
        if (BreakRequested(terminal) || terminal.outputFailed) return;
        WaitForSignal();
    }
    terminal.sizeMessageShown = false;

    std::string out;
    std::array<bool, kScreenRows> drawRow{};
    if (!terminal.shownValid) {
        out += "\x1b[?7l\x1b[1;25r\x1b[0m\x1b[2J\x1b[H";
        terminal.shownAttribute = -1;
        terminal.shownColumn = 1;
        terminal.shownRow = 1;
        drawRow.fill(true);
    } else if (console.scrollsSinceRender >= 1 && console.scrollsSinceRender < kScreenRows) {
        ScrollShown(terminal, out, console.scrollsSinceRender, drawRow);
    }
    console.scrollsSinceRender = 0;

    const GlyphTable& glyphs = Glyphs();
    out.reserve(out.size() + 4 * sizeof console.cells);
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            std::size_t index = static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
            const Cell& cell = console.cells[index];
            if (!drawRow[row - 1] && cell == terminal.shown[index]) continue;
            if (terminal.shownRow != row || terminal.shownColumn != column) {
                AppendMove(terminal, out, column, row);
            }
            if (terminal.shownAttribute != cell.attribute)
                AppendColours(terminal, out, cell.attribute);
            out.append(glyphs.bytes.data() + 4 * cell.character, glyphs.sizes[cell.character]);
            terminal.shown[index] = cell;
            // Autowrap is off: the cursor stays in column 80, but not every
            // terminal agrees, so the next move is absolute.
            if (column == kScreenColumns) {
                terminal.shownColumn = 0;
                terminal.shownRow = 0;
            } else {
                ++terminal.shownColumn;
            }
        }
    }
    terminal.shownValid = true;

    if (console.bellsSinceRender > 0) {
        out += '\a';
        console.bellsSinceRender = 0;
    }
    AppendMove(terminal, out, console.column, console.row);
    terminal.modelColumn = console.column;
    terminal.modelRow = console.row;
    Send(terminal, out);
}

bool ReadTerminalKeys(Terminal& terminal, std::deque<int>& keys) {
    if (terminal.closed || terminal.inputEnded) return false;
    Start(terminal);
    std::size_t keysBefore = keys.size();
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : kNoticedSignals) sigaddset(&blocked, signalNumber);
    for (;;) {
        if (TakeSignals(terminal)) return true;  // the caller draws again, then waits again
        if (BreakRequested(terminal)) return true;
        pollfd input{terminal.inputFd, POLLIN, 0};
        timespec pendingWait{0, kPendingKeyWaitNanoseconds};
        bool pending = HasPendingBytes(terminal.decoder);
        // Signals are let in only while waiting, so none slips by between the
        // look at the flags and the wait.
        sigset_t previous;
        sigprocmask(SIG_BLOCK, &blocked, &previous);
        int ready;
        int waitError = 0;
        if (gResized != 0 || gResumed != 0 || gBreakSignal != 0) {
            ready = -1;
            waitError = EINTR;
        } else {
            ready = ppoll(&input, 1, pending ? &pendingWait : nullptr, &previous);
            if (ready < 0) waitError = errno;
        }
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (ready < 0) {
            if (waitError == EINTR) continue;
            FinishPendingKeys(terminal.decoder, keys);
            terminal.inputEnded = true;
            return false;
        }
        if (ready == 0) {
            FinishPendingKeys(terminal.decoder, keys);
            if (keys.size() > keysBefore) return true;
            continue;
        }
        char bytes[512];
        ssize_t count = read(terminal.inputFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count <= 0) {
            FinishPendingKeys(terminal.decoder, keys);
            terminal.inputEnded = true;
            return false;
        }
        std::string_view received(bytes, static_cast<std::size_t>(count));
        if (!terminal.inputIsTerminal) {
            // No terminal turns Ctrl+C into a signal here: the byte itself is the break.
            std::size_t breakAt = received.find('\x03');
            if (breakAt != std::string_view::npos) {
                received = received.substr(0, breakAt);
                terminal.breakRequested = true;
            }
        }
        DecodeKeys(terminal.decoder, received, keys);
        if (terminal.breakRequested || keys.size() > keysBefore) return true;
    }
}

bool BreakRequested(const Terminal& terminal) {
    return terminal.breakRequested || BreakSignalled(terminal);
}

void CloseTerminal(Terminal& terminal) {
    if (terminal.closed) return;
    terminal.closed = true;
    if (!terminal.started) return;
    if (!terminal.outputFailed) SendRestoreSequence(terminal);
    RestoreModes(terminal);
    if (gActive == &terminal) {
        RemoveHandlers();
        gActive = nullptr;
        gBreakSignal = 0;
        gResized = 0;
        gResumed = 0;
    }
}

}  // namespace tack
