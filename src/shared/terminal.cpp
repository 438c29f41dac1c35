#include "shared/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shared/cp437.h"
#include "shared/paths.h"

namespace tack {

namespace {

constexpr long kPendingKeyWaitNanoseconds = 50'000'000;

// Writes a row or column number (1 to 999) at the given place; returns its end.
char* PutNumber(char* at, int value) {
    if (value >= 100) *at++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

void AppendNumber(std::string& out, int value) {
    char digits[11];
    char* end = digits + sizeof digits;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && first > digits);
    out.append(first, static_cast<std::size_t>(end - first));
}

// Normal colours, autowrap, full scroll region and a visible cursor, the
// cursor where the program left it (or a clear screen when only the size
// message was up). Kept in the terminal's restore record after every change,
// for the signal handlers.
void UpdateRestoreSequence(Terminal& terminal) {
    std::string out = "\x1b[0m\x1b[?7h\x1b[r\x1b[?25h";
    if (terminal.sizeMessageShown) {
        out += "\x1b[2J\x1b[H";
    } else {
        out += "\x1b[";
        AppendNumber(out, terminal.modelRow);
        out += ';';
        AppendNumber(out, terminal.modelColumn);
        out += 'H';
    }
    SetRestoreSequence(terminal.restore, out);
}

// The terminal whose restore record the signal handlers hold.
Terminal* gOwner = nullptr;

void SetRawMode(Terminal& terminal) {
    if (!terminal.restore.hasModes) return;
    termios raw = terminal.restore.modes;
    // Enter arrives as 13, Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+O as keys; Ctrl+C
    // keeps its signal. Ctrl+\ is the key 28, never a quit; Ctrl+Z suspends
    // only where a job-control shell can resume the program, and is the key
    // 26 elsewhere.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG;
    // The screen goes out as it is: every line end the renderer sends is its
    // own CR LF, and the kernel need not look at each byte.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (!SuspensionCanBeResumed()) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(terminal.inputFd, TCSANOW, &raw);
}

// The screen is sent as UTF-8 whatever the locale says; a locale that names
// another character set is told once, before the screen starts, how to choose
// a code page 437 terminal instead.
void NoteLocaleCharacterSet(const Terminal& terminal) {
    static bool told = false;
    if (told || !terminal.outputIsTerminal || terminal.charset == Charset::kCp437) return;
    told = true;
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "");
    std::string characterSet = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, previous.c_str());
    if (characterSet == "UTF-8" || characterSet == "ANSI_X3.4-1968") return;
    std::string notice = std::string(program_invocation_short_name) +
                         ": the locale's character set is " + characterSet +
                         "; the screen is sent as UTF-8 (TACK_CHARSET=cp437 sends code page 437)\n";
    ssize_t ignored = write(STDERR_FILENO, notice.data(), notice.size());
    (void)ignored;
}

// Whether every later change of the output's size will be signalled: see
// Terminal::sizeSignalled. Looked at when the terminal starts and after each
// return from a stop.
bool SizeChangesSignalled(const Terminal& terminal) {
    if (!terminal.outputIsTerminal) return true;
    sigset_t blocked;
    if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGWINCH) == 1 ||
        sigismember(&blocked, SIGCONT) == 1) {
        return false;
    }
    return tcgetpgrp(terminal.outputFd) == getpgrp();
}

void Start(Terminal& terminal) {
    if (terminal.started || terminal.closed) return;
    terminal.started = true;
    terminal.decoder.cp437 = terminal.charset == Charset::kCp437;
    NoteLocaleCharacterSet(terminal);
    terminal.restore.inputFd = terminal.inputFd;
    terminal.restore.outputFd = terminal.outputFd;
    terminal.restore.hasModes =
        terminal.inputIsTerminal && tcgetattr(terminal.inputFd, &terminal.restore.modes) == 0;
    UpdateRestoreSequence(terminal);
    gOwner = &terminal;
    SetActiveTerminal(&terminal.restore);
    SetRawMode(terminal);
    terminal.shownValid = false;
    terminal.sizeSignalled = SizeChangesSignalled(terminal);
    terminal.knownColumns = 0;
}

bool BreakSignalled(const Terminal& terminal) { return gOwner == &terminal && tack::BreakSignalled(); }

// Takes in a resize or a return from suspension; true when the screen must
// be drawn again.
bool TakeSignals(Terminal& terminal) {
    if (gOwner != &terminal) return false;
    bool redraw = false;
    if (TakeResume()) {
        SetRawMode(terminal);
        terminal.sizeMessageShown = false;
        terminal.sizeSignalled = SizeChangesSignalled(terminal);
        terminal.knownColumns = 0;
        redraw = true;
    }
    if (TakeResize()) {
        terminal.knownColumns = 0;
        redraw = true;
    }
    if (redraw) terminal.shownValid = false;
    return redraw;
}

void Send(Terminal& terminal, std::string_view bytes) {
    std::string doubled;
    if (terminal.telnet && bytes.find('\xff') != std::string_view::npos) {
        AppendTelnetOutput(doubled, bytes);
        bytes = doubled;
    }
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
            terminal.restore.outputFailed = 1;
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

TerminalSize MeasureTerminal(Terminal& terminal) {
    TerminalSize size;
    if (terminal.sizeSignalled && terminal.knownColumns > 0) {
        size.columns = terminal.knownColumns;
        size.rows = terminal.knownRows;
        return size;
    }
    winsize window{};
    if (ioctl(terminal.outputFd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
    }
    terminal.knownColumns = size.columns;
    terminal.knownRows = size.rows;
    return size;
}

// The too-small message, broken between words to the width the terminal has
// and cut to its rows.
void ShowSizeMessage(Terminal& terminal, TerminalSize size) {
    std::string text = "This program needs a terminal of 80 x 25; this one is " +
                       std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                       ". Please make it larger.";
    std::string out = "\x1b[0m\x1b[r\x1b[?7l\x1b[2J\x1b[H";
    std::size_t width = static_cast<std::size_t>(size.columns);
    std::string line;
    int rows = 0;
    auto endLine = [&]() {
        if (rows > 0) out += "\r\n";
        out += line;
        line.clear();
        ++rows;
    };
    std::size_t at = 0;
    while (at < text.size() && rows < size.rows) {
        std::size_t wordEnd = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, wordEnd - at);
        at = wordEnd + 1;
        while (word.size() > width) {  // a word wider than the terminal is cut
            if (!line.empty()) endLine();
            line = word.substr(0, width);
            word.erase(0, width);
            endLine();
        }
        if (!line.empty() && line.size() + 1 + word.size() > width) endLine();
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty() && rows < size.rows) endLine();
    Send(terminal, out);
    terminal.sizeMessageShown = true;
    terminal.sizeMessageColumns = size.columns;
    terminal.sizeMessageRows = size.rows;
    UpdateRestoreSequence(terminal);
    terminal.shownValid = false;
    terminal.shownAttribute = -1;
    terminal.shownColumn = 0;
    terminal.shownRow = 0;
}

// Waits for a resize (or a break) while the too-small message stands. Keys
// typed meanwhile are dropped, so none reaches the prompt the message hides;
// the end of key input is a break, and so is Ctrl+C from input that is not a
// terminal.
void WaitWhileTooSmall(Terminal& terminal) {
    sigset_t previous = BlockNotedSignals();
    int ready = -1;
    pollfd input{terminal.inputFd, POLLIN, 0};
    if (!SignalNoted()) ready = ppoll(&input, terminal.inputEnded ? 0 : 1, nullptr, &previous);
    UnblockSignals(previous);
    if (ready <= 0 || terminal.inputEnded) return;
    char bytes[512];
    ssize_t count = read(terminal.inputFd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
        terminal.inputEnded = true;
        terminal.breakRequested = true;
        return;
    }
    if (!terminal.inputIsTerminal &&
        std::string_view(bytes, static_cast<std::size_t>(count)).find('\x03') !=
            std::string_view::npos) {
        terminal.breakRequested = true;
    }
    terminal.decoder = KeyDecoder{};  // a key half received is dropped too
}

// The UTF-8 bytes of each code's glyph, made once: at most three bytes, and
// the fourth holds their count, so that one 4-byte copy and one add send it.
struct GlyphTable {
    std::array<std::array<char, 4>, 256> entries{};
    bool asciiAsItself = false;  // the codes 32 to 126 go as their own byte
    static constexpr std::size_t kCountAt = 3;
    std::string_view Bytes(std::uint8_t code) const {
        return std::string_view(entries[code].data(),
                                static_cast<std::uint8_t>(entries[code][kCountAt]));
    }
    // Copies the glyph's four table bytes to out; returns the end of its own.
    char* Put(char* out, std::uint8_t code) const {
        std::memcpy(out, entries[code].data(), 4);
        return out + static_cast<std::uint8_t>(out[kCountAt]);
    }
};

void SetGlyph(GlyphTable& glyphs, int code, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), glyphs.entries[static_cast<std::size_t>(code)].begin());
    glyphs.entries[static_cast<std::size_t>(code)][GlyphTable::kCountAt] =
        static_cast<char>(bytes.size());
}

bool AsciiAsItself(const GlyphTable& glyphs) {
    for (int code = 32; code < 127; ++code) {
        const std::string_view bytes = glyphs.Bytes(static_cast<std::uint8_t>(code));
        if (bytes.size() != 1 || bytes[0] != static_cast<char>(code)) return false;
    }
    return true;
}

// The first column (less one) from at on whose cell has other colours than
// attribute; the screen's width when there is none. Eight cells at a time
// where the processor has SSE2.
int ColourRunEnd(const Cell* cells, int at, std::uint8_t attribute) {
#if defined(__SSE2__)
    static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);
    const __m128i attributes = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(attribute << 8));
    while (kScreenColumns - at >= 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + at));
        const auto same = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(eight, attributes), wanted)));
        if (same != 0xFFFF) return at + std::countr_one(same) / 2;
        at += 8;
    }
#endif
    while (at < kScreenColumns && cells[at].attribute == attribute) ++at;
    return at;
}

// The glyphs of the cells from first up to last, written at out (which has
// room for four bytes a cell, and for sixteen more); returns their end.
// Sixteen cells at a time where the processor has SSE2 and their characters
// are printable ASCII (the common case, each its own byte).
char* PutGlyphs(const GlyphTable& glyphs, const Cell* first, const Cell* last, char* out) {
#if defined(__SSE2__)
    if (glyphs.asciiAsItself) {
        const __m128i characters = _mm_set1_epi16(0x00FF);
        const __m128i belowSpace = _mm_set1_epi8(31);
        const __m128i delete_ = _mm_set1_epi8(127);
        while (last - first >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8));
            const __m128i bytes =
                _mm_packus_epi16(_mm_and_si128(low, characters), _mm_and_si128(high, characters));
            // 32 to 126 as signed bytes; those from 128 on are below zero.
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const int ascii = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable)));
            out += ascii;
            first += ascii;
            if (ascii < 16) out = glyphs.Put(out, first++->character);
        }
        if (last - first >= 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            const __m128i bytes =
                _mm_packus_epi16(_mm_and_si128(eight, characters), _mm_setzero_si128());
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
            const int ascii =
                std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFu);
            out += ascii;
            first += ascii;
        }
    }
#endif
    for (; first < last; ++first) out = glyphs.Put(out, first->character);
    return out;
}

// For a code page 437 terminal each code is its own byte, but those the
// terminal would act on go as the nearest glyph it shows.
const GlyphTable& Glyphs(Charset charset) {
    static const GlyphTable utf8Table = [] {
        GlyphTable glyphs;
        for (int c = 0; c < 256; ++c) {
            std::string utf8;
            AppendUtf8(utf8, Cp437Glyph(static_cast<std::uint8_t>(c)));
            SetGlyph(glyphs, c, utf8);
        }
        glyphs.asciiAsItself = AsciiAsItself(glyphs);
        return glyphs;
    }();
    static const GlyphTable cp437Table = [] {
        GlyphTable glyphs;
        for (int c = 0; c < 256; ++c) {
            const char code = static_cast<char>(AnsiCharacter(static_cast<std::uint8_t>(c)));
            SetGlyph(glyphs, c, std::string_view(&code, 1));
        }
        glyphs.asciiAsItself = AsciiAsItself(glyphs);
        return glyphs;
    }();
    return charset == Charset::kCp437 ? cp437Table : utf8Table;
}

std::string_view GlyphBytes(const Terminal& terminal, std::uint8_t code) {
    return Glyphs(terminal.charset).Bytes(code);
}

// The colours as one SGR sequence: both colour numbers have two digits.
void AppendColours(Terminal& terminal, std::string& out, std::uint8_t attribute) {
    if (terminal.shownAttribute == attribute) return;
    const Colours colours = ColoursOf(attribute);
    char sgr[] = "\x1b[0;5;30;40m";
    char* at = sgr + 4;
    if (colours.blink) at += 2;
    const int foreground = (colours.foreground < 8 ? 30 : 90) + SgrColour(colours.foreground);
    *at++ = static_cast<char>('0' + foreground / 10);
    *at++ = static_cast<char>('0' + foreground % 10);
    *at++ = ';';
    *at++ = '4';
    *at++ = static_cast<char>('0' + SgrColour(colours.background));
    *at++ = 'm';
    out.append(sgr, static_cast<std::size_t>(at - sgr));
    terminal.shownAttribute = attribute;
}

std::size_t Digits(int number) { return number >= 10 ? 2 : 1; }

// Moves the terminal cursor with the fewest bytes: not at all, CR, backspaces or a step left, a step right or rewriting the
// cells already shown in between, or an absolute position. The lengths are
// counted first; only the move chosen is written. Rows and columns are at
// most two digits.
void AppendMove(Terminal& terminal, std::string& out, int column, int row) {
    if (terminal.shownRow == row && terminal.shownColumn == column) return;
    enum class Way { kAbsolute, kReturn, kBackspaces, kLeft, kRight, kRewrite };
    Way way = Way::kAbsolute;
    std::size_t best = column == 1 ? 3 + Digits(row) : 4 + Digits(row) + Digits(column);
    auto consider = [&](std::size_t length, Way candidate) {
        if (length < best) {
            best = length;
            way = candidate;
        }
    };
    const int gap = column - terminal.shownColumn;
    if (terminal.shownColumn > 0 && terminal.shownRow == row) {
        if (column == 1) consider(1, Way::kReturn);
        if (gap < 0) {
            consider(static_cast<std::size_t>(-gap), Way::kBackspaces);
            consider(-gap == 1 ? 3 : 3 + Digits(-gap), Way::kLeft);
        } else {
            consider(gap == 1 ? 3 : 3 + Digits(gap), Way::kRight);
            std::size_t rewrite = 0;
            bool sameColours = true;
            for (int c = terminal.shownColumn; c < column && sameColours && rewrite < best; ++c) {
                const Cell& cell = CellAt(terminal.shown, c, row);
                sameColours = cell.attribute == terminal.shownAttribute;
                rewrite += GlyphBytes(terminal, cell.character).size();
            }
            if (sameColours) consider(rewrite, Way::kRewrite);
        }
    }
    char move[16];
    char* at = move;
    switch (way) {
        case Way::kAbsolute:
            *at++ = '\x1b';
            *at++ = '[';
            at = PutNumber(at, row);
            if (column != 1) {
                *at++ = ';';
                at = PutNumber(at, column);
            }
            *at++ = 'H';
            break;
        case Way::kReturn:
            *at++ = '\r';
            break;
        case Way::kBackspaces:
            out.append(static_cast<std::size_t>(-gap), '\b');
            break;
        case Way::kLeft:
        case Way::kRight:
            *at++ = '\x1b';
            *at++ = '[';
            if (gap != 1 && gap != -1) at = PutNumber(at, gap < 0 ? -gap : gap);
            *at++ = gap < 0 ? 'D' : 'C';
            break;
        case Way::kRewrite:
            for (int c = terminal.shownColumn; c < column; ++c) {
                out += GlyphBytes(terminal, CellAt(terminal.shown, c, row).character);
            }
            break;
    }
    out.append(move, static_cast<std::size_t>(at - move));
    terminal.shownRow = row;
    terminal.shownColumn = column;
}

// Rows that must be drawn whole, whatever the terminal is thought to show.
using RowsToDraw = std::array<bool, kScreenRows>;

// Scrolls the terminal's rows 1 to 25 up as the model scrolled, so that only
// the new bottom rows are drawn. True for the rows that must be drawn whole.
void ScrollShown(Terminal& terminal, std::string& out, int scrolls, RowsToDraw& drawRow) {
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

bool CharsetFromEnvironment(Charset fallback, Charset& chosen, std::string& message) {
    const char* value = std::getenv("TACK_CHARSET");
    chosen = fallback;
    if (value == nullptr) return true;
    std::string_view name = value;
    if (name == "utf8") {
        chosen = Charset::kUtf8;
    } else if (name == "cp437") {
        chosen = Charset::kCp437;
    } else {
        message = "TACK_CHARSET must be utf8 or cp437, not \"" + ShownName(FsPath{std::string(name)}) +
                  "\"";
        return false;
    }
    return true;
}

void AttachTerminal(Console& console, Terminal& terminal, int inputFd, int outputFd) {
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    terminal.inputIsTerminal = isatty(inputFd) == 1;
    terminal.outputIsTerminal = isatty(outputFd) == 1;
    console.terminal = &terminal;
}

namespace {

// Waits while the terminal is smaller than the screen, the size message
// standing in the meantime. False when the program is to end instead.
bool WaitForScreenSize(Terminal& terminal) {
    for (;;) {
        TakeSignals(terminal);
        TerminalSize size = MeasureTerminal(terminal);
        if (size.columns >= kScreenColumns && size.rows >= kScreenRows) break;
        if (!terminal.sizeMessageShown || terminal.sizeMessageColumns != size.columns ||
            terminal.sizeMessageRows != size.rows) {
            ShowSizeMessage(terminal, size);
        }
        if (BreakRequested(terminal) || terminal.outputFailed) return false;
        WaitWhileTooSmall(terminal);
    }
    if (terminal.sizeMessageShown) {
        terminal.sizeMessageShown = false;
        UpdateRestoreSequence(terminal);
    }
    return true;
}

// Brings what the terminal shows up to the model's whole-screen changes: the
// first screen cleared and drawn whole, or the model's scrolls done by the
// terminal itself.
void PrepareRender(Terminal& terminal, Console& console, std::string& out, RowsToDraw& drawRow) {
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
}

// Draws every cell that differs from what the terminal shows (every cell of a
// row to draw whole): unchanged rows are skipped whole, and the changed cells
// of one colour go out as one run of glyphs.
void DrawChangedCells(Terminal& terminal, const Console& console, std::string& out,
                      const RowsToDraw& drawRow) {
    const GlyphTable& glyphs = Glyphs(terminal.charset);
    out.reserve(out.size() + 8 * sizeof console.cells);
    for (int row = 1; row <= kScreenRows; ++row) {
        const std::size_t rowStart = static_cast<std::size_t>((row - 1) * kScreenColumns);
        const Cell* cells = console.cells.data() + rowStart;
        Cell* shown = terminal.shown.data() + rowStart;
        const bool whole = drawRow[row - 1];
        if (!whole && std::equal(cells, cells + kScreenColumns, shown)) continue;
        int index = 0;  // the column less one
        while (index < kScreenColumns) {
            if (!whole && cells[index] == shown[index]) {
                ++index;
                continue;
            }
            const int column = index + 1;
            if (terminal.shownRow != row || terminal.shownColumn != column) {
                AppendMove(terminal, out, column, row);
            }
            const std::uint8_t attribute = cells[index].attribute;
            AppendColours(terminal, out, attribute);
            // The run: this cell and those that follow in the same colours
            // (and differ from what is shown, in a row not drawn whole).
            int runEnd = index + 1;
            if (whole) {
                runEnd = ColourRunEnd(cells, runEnd, attribute);
            } else {
                while (runEnd < kScreenColumns && cells[runEnd].attribute == attribute &&
                       !(cells[runEnd] == shown[runEnd])) {
                    ++runEnd;
                }
            }
            char run[4 * kScreenColumns + 16];
            char* end = run;
            end = PutGlyphs(glyphs, cells + index, cells + runEnd, end);
            out.append(run, static_cast<std::size_t>(end - run));
            std::copy(cells + index, cells + runEnd, shown + index);
            // Autowrap is off: the cursor stays in column 80, but not every
            // terminal agrees, so the next move is absolute.
            if (runEnd == kScreenColumns) {
                terminal.shownColumn = 0;
                terminal.shownRow = 0;
            } else {
                terminal.shownColumn += runEnd - index;
            }
            index = runEnd;
        }
    }
    terminal.shownValid = true;
}

// The bells rung since the last render, then the cursor where the model has
// it; closing the terminal leaves it there too.
void PlaceCursor(Terminal& terminal, Console& console, std::string& out) {
    if (console.bellsSinceRender > 0) {
        out += '\a';
        console.bellsSinceRender = 0;
    }
    AppendMove(terminal, out, console.column, console.row);
    if (terminal.modelColumn != console.column || terminal.modelRow != console.row) {
        terminal.modelColumn = console.column;
        terminal.modelRow = console.row;
        UpdateRestoreSequence(terminal);
    }
}

}  // namespace

void RenderToTerminal(Terminal& terminal, Console& console) {
    if (terminal.closed || terminal.outputFailed) return;
    Start(terminal);
    if (!WaitForScreenSize(terminal)) return;
    // One buffer for every render: it keeps its room from screen to screen.
    std::string& out = terminal.renderOut;
    out.clear();
    RowsToDraw drawRow{};
    PrepareRender(terminal, console, out, drawRow);
    DrawChangedCells(terminal, console, out, drawRow);
    PlaceCursor(terminal, console, out);
    Send(terminal, out);
}

namespace {

// How long the next wait may last: the short wait for the rest of a key,
// and the caller's time limits. Null: no limit.
const timespec* WaitLimit(const Terminal& terminal, TerminalClock::time_point idleEnd,
                          bool pending, timespec& limit) {
    TerminalClock::time_point end = std::min(idleEnd, terminal.endOfTime);
    if (pending) {
        end = std::min(end, TerminalClock::now() + std::chrono::nanoseconds(kPendingKeyWaitNanoseconds));
    }
    if (end == TerminalClock::time_point::max()) return nullptr;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - TerminalClock::now());
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    limit.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    return &limit;
}

}  // namespace

bool ReadTerminalKeys(Terminal& terminal, std::deque<int>& keys) {
    if (terminal.closed || terminal.inputEnded) return false;
    Start(terminal);
    std::size_t keysBefore = keys.size();
    const TerminalClock::time_point idleEnd = terminal.idleLimit.count() > 0
                                                  ? TerminalClock::now() + terminal.idleLimit
                                                  : TerminalClock::time_point::max();
    for (;;) {
        if (TakeSignals(terminal)) return true;  // the caller draws again, then waits again
        if (BreakRequested(terminal)) return true;
        if (TakeRefusedSuspension()) {
            // From now on Ctrl+Z arrives as its byte; this one is the key itself.
            SetRawMode(terminal);
            keys.push_back(26);
            return true;
        }
        const TerminalClock::time_point deadline = std::min(idleEnd, terminal.endOfTime);
        if (deadline != TerminalClock::time_point::max() && TerminalClock::now() >= deadline) {
            // The caller's time is up, or nobody pressed a key for too long.
            terminal.timedOut = true;
            terminal.breakRequested = true;
            return true;
        }
        timespec limit{};
        bool pending = HasPendingBytes(terminal.decoder);
        // A signal noted after the look at the flags makes the wake
        // descriptor readable, so the wait ends at once. Without one, the
        // signals are let in only while waiting.
        const int wakeFd = SignalWakeFd();
        pollfd waits[2] = {{terminal.inputFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        sigset_t previous;
        if (wakeFd < 0) previous = BlockNotedSignals();
        int ready;
        int waitError = 0;
        if (SignalNoted()) {
            ready = -1;
            waitError = EINTR;
        } else {
            ready = ppoll(waits, wakeFd < 0 ? 1 : 2, WaitLimit(terminal, idleEnd, pending, limit),
                          wakeFd < 0 ? &previous : nullptr);
            if (ready < 0) waitError = errno;
        }
        if (wakeFd < 0) UnblockSignals(previous);
        if (ready < 0) {
            if (waitError == EINTR) continue;
            FinishPendingKeys(terminal.decoder, keys);
            terminal.inputEnded = true;
            return false;
        }
        if (ready > 0 && waits[1].revents != 0) {
            TakeWakes();  // then the flags are looked at again
            continue;
        }
        if (ready == 0) {
            if (pending) FinishPendingKeys(terminal.decoder, keys);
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
        std::string data;
        if (terminal.telnet) {
            FilterTelnetInput(terminal.telnetInput, received, data);
            received = data;
        }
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
    if (!terminal.outputFailed) {
        int current = terminal.restore.current;
        Send(terminal, std::string_view(terminal.restore.sequences[current],
                                        terminal.restore.sizes[current]));
    }
    if (terminal.restore.hasModes) {
        tcsetattr(terminal.inputFd, TCSANOW, &terminal.restore.modes);
    }
    if (gOwner == &terminal) {
        SetActiveTerminal(nullptr);
        gOwner = nullptr;
    }
}

}  // namespace tack
