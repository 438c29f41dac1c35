#include "platform/terminal.h"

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

#include "platform/cp437.h"
#include "platform/paths.h"

namespace tack {

namespace {

constexpr long kPendingKeyWaitNanoseconds = 50'000'000;
// A telnet client answers the request for its window size at once (its size,
// or a refusal); the screen waits for the answer this long at most, then
// counts as 80 x 25.
constexpr auto kWindowSizeAnswerWait = std::chrono::seconds(1);
// A terminal whose resizes are not signalled is asked for its size this
// often while a key is awaited.
constexpr auto kUnsignalledSizeLook = std::chrono::seconds(1);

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
    if (terminal.size.message.shown) {
        out += "\x1b[2J\x1b[H";
    } else {
        out += "\x1b[";
        AppendNumber(out, terminal.shown.modelRow);
        out += ';';
        AppendNumber(out, terminal.shown.modelColumn);
        out += 'H';
    }
    SetRestoreSequence(terminal.restore, out);
}

// The terminal whose restore record the signal handlers hold.
Terminal* gOwner = nullptr;

// Every front end a console is given is a terminal (AttachTerminal).
Terminal& TerminalOf(FrontEnd& frontEnd) { return static_cast<Terminal&>(frontEnd); }

void SetRawMode(Terminal& terminal) {
    if (!terminal.restore.hasModes) return;
    termios raw = terminal.restore.modes;
    // Enter arrives as 13, Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+O as keys; Ctrl+C
    // keeps its signal. Ctrl+\ is the key 28, never a quit; Ctrl+Z suspends
    // only where a job-control shell can resume the program, and is the key
    // 26 elsewhere.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // A terminal that is not the program's controlling one would send its
    // Ctrl+C to another session's foreground: here it arrives as the byte 3.
    if (terminal.connection.breakIsSignal) {
        raw.c_lflag |= ISIG;
    } else {
        raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
    // The screen goes out as it is: every line end the renderer sends is its
    // own CR LF, and the kernel need not look at each byte.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (!SuspensionCanBeResumed()) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(terminal.connection.inputFd, TCSANOW, &raw);
}

// The notice that the screen is sent as UTF-8 although the locale names
// another character set, and how to choose code page 437 instead; empty for
// a UTF-8 or plain ASCII locale.
const std::string& LocaleNotice() {
    static const std::string notice = [] {
        std::string previous = std::setlocale(LC_CTYPE, nullptr);
        std::setlocale(LC_CTYPE, "");
        std::string characterSet = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, previous.c_str());
        if (characterSet == "UTF-8" || characterSet == "ANSI_X3.4-1968") return std::string();
        return std::string(program_invocation_short_name) + ": the locale's character set is " +
               characterSet +
               "; the screen is sent as UTF-8 (TACK_CHARSET=cp437 sends code page 437)\n";
    }();
    return notice;
}

void WriteLocaleNotice() {
    const std::string& notice = LocaleNotice();
    ssize_t ignored = write(STDERR_FILENO, notice.data(), notice.size());
    (void)ignored;
}

// Told once, before the screen starts; the screen's first clear wipes it
// from view, so closing tells it again.
void NoteLocaleCharacterSet(Terminal& terminal) {
    static bool told = false;
    if (told || !terminal.connection.outputIsTerminal || terminal.connection.charset == Charset::kCp437) return;
    told = true;
    if (LocaleNotice().empty()) return;
    WriteLocaleNotice();
    terminal.status.localeNoted = true;
}

// Whether every later change of the output's size will be signalled: see
// TerminalSizing::signalled. Looked at when the terminal starts and after each
// return from a stop.
bool SizeChangesSignalled(const Terminal& terminal) {
    if (!terminal.connection.outputIsTerminal) return true;
    sigset_t blocked;
    if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGWINCH) == 1 ||
        sigismember(&blocked, SIGCONT) == 1) {
        return false;
    }
    return tcgetpgrp(terminal.connection.outputFd) == getpgrp();
}

// The first cause of a break is the one the run ends by.
void RequestBreak(Terminal& terminal, TerminalEnding cause) {
    if (!terminal.breakRequested) terminal.status.ending = cause;
    terminal.breakRequested = true;
}

void AwaitWindowSize(Terminal& terminal);

void Start(Terminal& terminal) {
    if (terminal.status.started || terminal.status.closed) return;
    terminal.status.started = true;
    terminal.input.decoder.cp437 = terminal.connection.charset == Charset::kCp437;
    NoteLocaleCharacterSet(terminal);
    terminal.restore.inputFd = terminal.connection.inputFd;
    terminal.restore.outputFd = terminal.connection.outputFd;
    terminal.restore.hasModes =
        terminal.connection.inputIsTerminal && tcgetattr(terminal.connection.inputFd, &terminal.restore.modes) == 0;
    UpdateRestoreSequence(terminal);
    gOwner = &terminal;
    SetActiveTerminal(&terminal.restore);
    SetRawMode(terminal);
    terminal.shown.valid = false;
    terminal.size.signalled = SizeChangesSignalled(terminal);
    terminal.size.knownColumns = 0;
    if (terminal.connection.telnet) AwaitWindowSize(terminal);
}

bool BreakSignalled(const Terminal& terminal) {
    return TakesSignals(terminal) && tack::BreakSignalled();
}

// Takes in a resize or a return from suspension; true when the screen must
// be drawn again.
bool TakeSignals(Terminal& terminal) {
    if (gOwner != &terminal) return false;
    bool redraw = false;
    if (TakeResume()) {
        SetRawMode(terminal);
        terminal.size.message.shown = false;
        terminal.size.signalled = SizeChangesSignalled(terminal);
        terminal.size.knownColumns = 0;
        redraw = true;
    }
    if (TakeResize()) {
        terminal.size.knownColumns = 0;
        redraw = true;
    }
    if (redraw) terminal.shown.valid = false;
    return redraw;
}

// Takes in a new window size from a telnet client (or a return from
// suspension, a resize); true when the screen must be drawn again.
bool TakeSizeChanges(Terminal& terminal) {
    bool redraw = TakeSignals(terminal);
    if (terminal.input.telnet.windowSizeChanged) {
        terminal.input.telnet.windowSizeChanged = false;
        terminal.size.knownColumns = 0;
        terminal.shown.valid = false;
        redraw = true;
    }
    return redraw;
}

// Writes bytes as they are: the screen's, or a telnet command.
void SendRaw(Terminal& terminal, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0 && !terminal.status.outputFailed) {
        ssize_t written = write(terminal.connection.outputFd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait{terminal.connection.outputFd, POLLOUT, 0};
                poll(&wait, 1, -1);
                continue;
            }
            // Nobody sees the screen any more: the program ends as on a break.
            terminal.status.outputFailed = true;
            terminal.restore.outputFailed = 1;
            RequestBreak(terminal, TerminalEnding::kHangUp);
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Sends screen bytes: on a telnet connection every 255 goes twice.
void Send(Terminal& terminal, std::string_view bytes) {
    if (!terminal.connection.telnet || bytes.find('\xff') == std::string_view::npos) {
        SendRaw(terminal, bytes);
        return;
    }
    std::string doubled;
    AppendTelnetOutput(doubled, bytes);
    SendRaw(terminal, doubled);
}

struct TerminalSize {
    int columns = kScreenColumns;
    int rows = kScreenRows;
};

TerminalSize MeasureTerminal(Terminal& terminal) {
    TerminalSize size;
    if (terminal.connection.telnet) {
        // What the client last reported (NAWS); a part it gives as 0 is unknown.
        const TelnetInput& reported = terminal.input.telnet;
        if (reported.windowColumns > 0) size.columns = reported.windowColumns;
        if (reported.windowRows > 0) size.rows = reported.windowRows;
        return size;
    }
    if (terminal.size.signalled && terminal.size.knownColumns > 0) {
        size.columns = terminal.size.knownColumns;
        size.rows = terminal.size.knownRows;
        return size;
    }
    winsize window{};
    if (ioctl(terminal.connection.outputFd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
    }
    terminal.size.knownColumns = size.columns;
    terminal.size.knownRows = size.rows;
    return size;
}

// The too-small message, broken between words to the width the terminal has
// and cut to its rows.
void ShowSizeMessage(Terminal& terminal, TerminalSize size) {
    std::string text = "This program needs a terminal of 80 x " +
                       std::to_string(terminal.size.minimumRows) + "; this one is " +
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
    if (!terminal.size.message.shown) terminal.size.message.since = TerminalClock::now();
    terminal.size.message.shown = true;
    terminal.size.message.columns = size.columns;
    terminal.size.message.rows = size.rows;
    UpdateRestoreSequence(terminal);
    terminal.shown.valid = false;
    terminal.shown.attribute = -1;
    terminal.shown.column = 0;
    terminal.shown.row = 0;
}

// Key data cut before a byte 3 where Ctrl+C is no signal: that byte
// requests the break, and what follows it is dropped.
std::string_view CutAtBreak(Terminal& terminal, std::string_view data) {
    if (terminal.connection.breakIsSignal) return data;
    std::size_t breakAt = data.find('\x03');
    if (breakAt == std::string_view::npos) return data;
    RequestBreak(terminal, TerminalEnding::kBreakKey);
    return data.substr(0, breakAt);
}

// The key data of bytes received: telnet commands taken out, then cut at a break.
std::string_view KeyData(Terminal& terminal, std::string_view received, std::string& data) {
    if (terminal.connection.telnet) {
        FilterTelnetInput(terminal.input.telnet, received, data);
        received = data;
    }
    return CutAtBreak(terminal, received);
}

// Ends the wait as a break when a time limit of the caller has passed: the
// end of the caller's time, or the idle limit counted from idleStart.
bool TimeLimitPassed(Terminal& terminal, TerminalClock::time_point idleStart) {
    const TerminalClock::time_point now = TerminalClock::now();
    const bool idle = terminal.limits.idle.count() > 0 && now - idleStart >= terminal.limits.idle;
    if (now < terminal.limits.endOfTime && !idle) return false;
    terminal.timedOut = true;
    RequestBreak(terminal,
                 now >= terminal.limits.endOfTime ? TerminalEnding::kTimeUp : TerminalEnding::kIdle);
    return true;
}

// How long the next wait may last: the short wait for the rest of a key, the
// caller's time limits (the idle limit counted from idleStart), and the next
// look at a size that is not signalled. Null: no limit.
const timespec* WaitLimit(const Terminal& terminal, TerminalClock::time_point idleStart,
                          bool pending, timespec& limit) {
    const TerminalClock::time_point now = TerminalClock::now();
    TerminalClock::time_point end = terminal.limits.endOfTime;
    if (terminal.limits.idle.count() > 0) end = std::min(end, idleStart + terminal.limits.idle);
    if (pending) end = std::min(end, now + std::chrono::nanoseconds(kPendingKeyWaitNanoseconds));
    if (terminal.connection.outputIsTerminal && !terminal.size.signalled) {
        end = std::min(end, now + kUnsignalledSizeLook);
    }
    if (end == TerminalClock::time_point::max()) return nullptr;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now);
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    limit.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    return &limit;
}

// Waits for a resize (or a break) while the too-small message stands. Keys
// typed meanwhile are dropped, so none reaches the prompt the message hides;
// the end of key input is a break, and so is Ctrl+C read as a byte. A
// telnet client's new window size comes in here too, and the caller's time
// limits still hold.
void WaitWhileTooSmall(Terminal& terminal) {
    if (TimeLimitPassed(terminal, terminal.size.message.since)) return;
    sigset_t previous = BlockNotedSignals();
    int ready = -1;
    pollfd input{terminal.connection.inputFd, POLLIN, 0};
    timespec limit{};
    if (!SignalNoted()) {
        ready = ppoll(&input, terminal.input.ended ? 0 : 1,
                      WaitLimit(terminal, terminal.size.message.since, false, limit), &previous);
    }
    UnblockSignals(previous);
    if (ready <= 0 || terminal.input.ended) return;
    char bytes[512];
    ssize_t count = read(terminal.connection.inputFd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
        terminal.input.ended = true;
        RequestBreak(terminal, TerminalEnding::kHangUp);
        return;
    }
    std::string data;
    KeyData(terminal, std::string_view(bytes, static_cast<std::size_t>(count)), data);
    terminal.input.decoder = KeyDecoder{};  // a key half received is dropped too
    terminal.input.decoder.cp437 = terminal.connection.charset == Charset::kCp437;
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
    // Both tables made at once: each look passes one guard.
    static const std::array<GlyphTable, 2> tables = {
        [] {
            GlyphTable glyphs;
            for (int c = 0; c < 256; ++c) {
                std::string utf8;
                AppendUtf8(utf8, Cp437Glyph(static_cast<std::uint8_t>(c)));
                SetGlyph(glyphs, c, utf8);
            }
            glyphs.asciiAsItself = AsciiAsItself(glyphs);
            return glyphs;
        }(),
        [] {
            GlyphTable glyphs;
            for (int c = 0; c < 256; ++c) {
                const char code =
                    static_cast<char>(TerminalCharacter(static_cast<std::uint8_t>(c)));
                SetGlyph(glyphs, c, std::string_view(&code, 1));
            }
            glyphs.asciiAsItself = AsciiAsItself(glyphs);
            return glyphs;
        }()};
    return tables[charset == Charset::kCp437 ? 1 : 0];
}

std::string_view GlyphBytes(const Terminal& terminal, std::uint8_t code) {
    return Glyphs(terminal.connection.charset).Bytes(code);
}

// The SGR sequence of each attribute, made once: at most 14 bytes, and the
// sixteenth holds their count, so that one 16-byte copy and one add send it.
struct ColourTable {
    std::array<std::array<char, 16>, 256> entries{};
    static constexpr std::size_t kCountAt = 15;
    // Copies the attribute's sixteen table bytes to out; returns the end of its own.
    char* Put(char* out, std::uint8_t attribute) const {
        std::memcpy(out, entries[attribute].data(), 16);
        return out + static_cast<std::uint8_t>(out[kCountAt]);
    }
};

// The colours as one SGR sequence: both colour numbers have two digits.
const ColourTable& Colour() {
    static const ColourTable table = [] {
        ColourTable colourTable;
        for (int attribute = 0; attribute < 256; ++attribute) {
            const Colours colours = ColoursOf(static_cast<std::uint8_t>(attribute));
            char sgr[] = "\x1b[0;5;30;40m";
            char* at = sgr + 4;
            if (colours.blink) at += 2;
            const int foreground =
                (colours.foreground < 8 ? 30 : 90) + SgrColour(colours.foreground);
            *at++ = static_cast<char>('0' + foreground / 10);
            *at++ = static_cast<char>('0' + foreground % 10);
            *at++ = ';';
            *at++ = '4';
            *at++ = static_cast<char>('0' + SgrColour(colours.background));
            *at++ = 'm';
            std::array<char, 16>& entry = colourTable.entries[static_cast<std::size_t>(attribute)];
            std::copy(sgr, at, entry.begin());
            entry[ColourTable::kCountAt] = static_cast<char>(at - sgr);
        }
        return colourTable;
    }();
    return table;
}

// The colours at out (room for sixteen bytes) unless the terminal has them
// already; returns the end.
char* PutColours(Terminal& terminal, char* out, std::uint8_t attribute) {
    if (terminal.shown.attribute == attribute) return out;
    terminal.shown.attribute = attribute;
    return Colour().Put(out, attribute);
}

void AppendColours(Terminal& terminal, std::string& out, std::uint8_t attribute) {
    char sgr[16];
    out.append(sgr, static_cast<std::size_t>(PutColours(terminal, sgr, attribute) - sgr));
}

std::size_t Digits(int number) { return number >= 10 ? 2 : 1; }

// The cursor to a place on the screen, written at out; returns the end.
char* PutAbsoluteMove(char* out, int column, int row) {
    *out++ = '\x1b';
    *out++ = '[';
    out = PutNumber(out, row);
    if (column != 1) {
        *out++ = ';';
        out = PutNumber(out, column);
    }
    *out++ = 'H';
    return out;
}

// Moves the terminal cursor with the fewest bytes: not at all, CR, backspaces or a step left, a step right or rewriting the
// cells already shown in between, or an absolute position. The lengths are
// counted first; only the move chosen is written. Rows and columns are at
// most two digits.
void AppendMove(Terminal& terminal, std::string& out, int column, int row) {
    if (terminal.shown.row == row && terminal.shown.column == column) return;
    enum class Way { kAbsolute, kReturn, kBackspaces, kLeft, kRight, kRewrite };
    Way way = Way::kAbsolute;
    std::size_t best = column == 1 ? 3 + Digits(row) : 4 + Digits(row) + Digits(column);
    auto consider = [&](std::size_t length, Way candidate) {
        if (length < best) {
            best = length;
            way = candidate;
        }
    };
    const int gap = column - terminal.shown.column;
    if (terminal.shown.column > 0 && terminal.shown.row == row) {
        if (column == 1) consider(1, Way::kReturn);
        if (gap < 0) {
            consider(static_cast<std::size_t>(-gap), Way::kBackspaces);
            consider(-gap == 1 ? 3 : 3 + Digits(-gap), Way::kLeft);
        } else {
            consider(gap == 1 ? 3 : 3 + Digits(gap), Way::kRight);
            std::size_t rewrite = 0;
            bool sameColours = true;
            for (int c = terminal.shown.column; c < column && sameColours && rewrite < best; ++c) {
                const Cell& cell = CellAt(terminal.shown.cells, c, row);
                sameColours = cell.attribute == terminal.shown.attribute;
                rewrite += GlyphBytes(terminal, cell.character).size();
            }
            if (sameColours) consider(rewrite, Way::kRewrite);
        }
    }
    char move[16];
    char* at = move;
    switch (way) {
        case Way::kAbsolute:
            at = PutAbsoluteMove(at, column, row);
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
            for (int c = terminal.shown.column; c < column; ++c) {
                out += GlyphBytes(terminal, CellAt(terminal.shown.cells, c, row).character);
            }
            break;
    }
    out.append(move, static_cast<std::size_t>(at - move));
    terminal.shown.row = row;
    terminal.shown.column = column;
}

// Rows that must be drawn whole, whatever the terminal is thought to show.
using RowsToDraw = std::array<bool, kScreenRows>;

// Scrolls the terminal's rows (1 to 25, or 1 to 24) up as far as the model
// scrolled and the window moved down it, so that only the new bottom rows are
// drawn. True for the rows that must be drawn whole.
void ScrollShown(Terminal& terminal, std::string& out, int scrolls, RowsToDraw& drawRow) {
    const int rows = terminal.shown.viewRows;
    AppendMove(terminal, out, 1, rows);
    // A terminal wider than the screen fills the new rows beyond column 80
    // too, in the colours in force: they must be its own, as around the screen.
    out += "\x1b[0m";
    terminal.shown.attribute = -1;
    out.append(static_cast<std::size_t>(scrolls), '\n');
    std::copy(terminal.shown.cells.begin() + scrolls * kScreenColumns,
              terminal.shown.cells.begin() + rows * kScreenColumns, terminal.shown.cells.begin());
    // What the terminal fills the new rows with depends on the terminal: draw them whole.
    for (int row = rows - scrolls + 1; row <= rows; ++row) drawRow[row - 1] = true;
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
        message = "TACK_CHARSET must be utf8 or cp437, not \"" +
                  Cp437ToUtf8(ShownName(FsPath{std::string(name)})) + "\"";
        return false;
    }
    return true;
}

void AttachTerminal(Console& console, Terminal& terminal, int inputFd, int outputFd) {
    terminal.connection.inputFd = inputFd;
    terminal.connection.outputFd = outputFd;
    terminal.connection.inputIsTerminal = isatty(inputFd) == 1;
    terminal.connection.outputIsTerminal = isatty(outputFd) == 1;
    // Only the controlling terminal sends its Ctrl+C to this program's
    // session (tcgetpgrp fails on any other).
    terminal.connection.breakIsSignal = terminal.connection.inputIsTerminal && tcgetpgrp(inputFd) != -1;
    console.frontEnd = &terminal;
}

namespace {

// Waits while the terminal is smaller than the program needs, the size
// message standing in the meantime; then knows how many rows to show. False
// when the program is to end instead.
bool WaitForScreenSize(Terminal& terminal) {
    TerminalSize size;
    for (;;) {
        TakeSizeChanges(terminal);
        size = MeasureTerminal(terminal);
        if (size.columns >= kScreenColumns && size.rows >= terminal.size.minimumRows) break;
        if (!terminal.size.message.shown || terminal.size.message.columns != size.columns ||
            terminal.size.message.rows != size.rows) {
            ShowSizeMessage(terminal, size);
        }
        if (BreakRequested(terminal) || terminal.status.outputFailed) return false;
        WaitWhileTooSmall(terminal);
    }
    if (terminal.size.message.shown) {
        terminal.size.message.shown = false;
        UpdateRestoreSequence(terminal);
    }
    const int rows = std::min(size.rows, kScreenRows);
    if (rows != terminal.shown.viewRows) {
        terminal.shown.viewRows = rows;
        terminal.shown.valid = false;
    }
    return true;
}

// The first model row the terminal shows: with fewer rows than the model,
// the top rows, unless the cursor stands below them; then the rows down to
// the cursor's, as a screen of the model's height scrolled by the rows the
// terminal lacks. (A clear, which puts the cursor on row 1, brings the top
// rows back.)
int ViewTop(const Terminal& terminal, const Console& console) {
    return std::max(1, console.row - terminal.shown.viewRows + 1);
}

// The glyphs of a row's 80 cells, each change of colours sent before its
// cell, written at out (room for twenty bytes a cell); returns their end.
char* PutRow(Terminal& terminal, const GlyphTable& glyphs, const Cell* cells, char* out) {
    int sent = 0;  // the cells before it are written
    auto putCell = [&]() {
        out = PutColours(terminal, out, cells[sent].attribute);
        out = glyphs.Put(out, cells[sent].character);
        ++sent;
    };
#if defined(__SSE2__)
    if (glyphs.asciiAsItself) {
        // Where the processor has SSE2: the characters packed into bytes, a
        // bit for each cell that needs more than its byte (other colours than
        // the cell before, or for the first the terminal's; a character that
        // is not printable ASCII), and the stretches between such cells
        // copied as they were packed.
        static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);
        static_assert(kScreenColumns % 16 == 0 && kScreenColumns <= 128);
        alignas(16) char characters[kScreenColumns + 16];
        std::uint64_t odd[2] = {};  // cells 0 to 63, 64 to 127
        const __m128i characterBits = _mm_set1_epi16(0x00FF);
        const __m128i belowSpace = _mm_set1_epi8(31);
        const __m128i delete_ = _mm_set1_epi8(127);
        // Unknown colours (-1) are other colours than any cell's.
        const int before =
            terminal.shown.attribute < 0 ? ~cells[0].attribute : terminal.shown.attribute;
        __m128i attributesBefore = _mm_set1_epi8(static_cast<char>(before));
        for (int from = 0; from < kScreenColumns; from += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + from));
            const __m128i high =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + from + 8));
            const __m128i bytes = _mm_packus_epi16(_mm_and_si128(low, characterBits),
                                                   _mm_and_si128(high, characterBits));
            _mm_store_si128(reinterpret_cast<__m128i*>(characters + from), bytes);
            const __m128i attributes =
                _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
            // Each cell's attribute beside the one of the cell before it.
            const __m128i previous =
                _mm_or_si128(_mm_slli_si128(attributes, 1), _mm_srli_si128(attributesBefore, 15));
            attributesBefore = attributes;
            // 32 to 126 as signed bytes; those from 128 on are below zero.
            const __m128i fit = _mm_and_si128(
                _mm_cmpeq_epi8(attributes, previous),
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_)));
            const auto misfits = static_cast<std::uint64_t>(~_mm_movemask_epi8(fit) & 0xFFFF);
            odd[from / 64] |= misfits << (from % 64);
        }
        // The packed bytes of the cells from sent up to end, sixteen at a time.
        auto putStretch = [&](int end) {
            for (int at = sent; at < end; at += 16) {
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + (at - sent)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + at)));
            }
            out += end - sent;
            sent = end;
        };
        for (int half = 0; half < 2; ++half) {
            for (std::uint64_t bits = odd[half]; bits != 0; bits &= bits - 1) {
                putStretch(half * 64 + std::countr_zero(bits));
                putCell();
            }
        }
        putStretch(kScreenColumns);
    }
#endif
    while (sent < kScreenColumns) putCell();
    return out;
}

// Draws a row whole, made in one buffer and appended at once.
void DrawWholeRow(Terminal& terminal, const GlyphTable& glyphs, const Cell* cells, Cell* shown,
                  std::string& out, int row) {
    char bytes[kScreenColumns * 20 + 16];
    char* end = bytes;
    if (terminal.shown.column == 0) {
        end = PutAbsoluteMove(end, 1, row);  // from an unknown place only this move is sure
    } else if (terminal.shown.row != row || terminal.shown.column != 1) {
        AppendMove(terminal, out, 1, row);
    }
    end = PutRow(terminal, glyphs, cells, end);
    out.append(bytes, static_cast<std::size_t>(end - bytes));
    std::copy(cells, cells + kScreenColumns, shown);
    // Autowrap is off: the cursor stays in column 80, but not every
    // terminal agrees, so the next move is absolute.
    terminal.shown.column = 0;
    terminal.shown.row = 0;
}

// Draws the cells of a model row that differ from what a terminal row shows
// (every cell when whole): the changed cells of one colour go out as one run
// of glyphs.
void DrawRow(Terminal& terminal, const GlyphTable& glyphs, const Console& console, std::string& out,
             int row, int modelRow, bool whole) {
    const Cell* cells = RowAt(console, modelRow).data();
    Cell* shown = terminal.shown.cells.data() + static_cast<std::size_t>((row - 1) * kScreenColumns);
    if (whole) {
        DrawWholeRow(terminal, glyphs, cells, shown, out, row);
        return;
    }
    if (std::equal(cells, cells + kScreenColumns, shown)) return;
    int index = 0;  // the column less one
    while (index < kScreenColumns) {
        if (cells[index] == shown[index]) {
            ++index;
            continue;
        }
        const int column = index + 1;
        if (terminal.shown.row != row || terminal.shown.column != column) {
            AppendMove(terminal, out, column, row);
        }
        const std::uint8_t attribute = cells[index].attribute;
        AppendColours(terminal, out, attribute);
        // The run: this cell and those that follow in the same colours that
        // differ from what is shown.
        int runEnd = index + 1;
        while (runEnd < kScreenColumns && cells[runEnd].attribute == attribute &&
               !(cells[runEnd] == shown[runEnd])) {
            ++runEnd;
        }
        char run[4 * kScreenColumns + 16];
        char* end = run;
        end = PutGlyphs(glyphs, cells + index, cells + runEnd, end);
        out.append(run, static_cast<std::size_t>(end - run));
        std::copy(cells + index, cells + runEnd, shown + index);
        // Autowrap is off: the cursor stays in column 80, but not every
        // terminal agrees, so the next move is absolute.
        if (runEnd == kScreenColumns) {
            terminal.shown.column = 0;
            terminal.shown.row = 0;
        } else {
            terminal.shown.column += runEnd - index;
        }
        index = runEnd;
    }
}

// Brings what the terminal shows up to the model's whole-screen changes: the
// first screen cleared and drawn whole, or the model's scrolls (and the
// window's moves down the model) done by the terminal itself. The rows that
// leave the terminal's top go into its scrollback showing what the model
// holds, as they would on a screen of the model's height scrolled by the
// rows the terminal lacks.
void PrepareRender(Terminal& terminal, Console& console, std::string& out, RowsToDraw& drawRow) {
    const int top = ViewTop(terminal, console);
    if (!terminal.shown.valid) {
        out += "\x1b[?7l\x1b[1;";
        AppendNumber(out, terminal.shown.viewRows);
        out += "r\x1b[0m\x1b[2J\x1b[H";
        terminal.shown.attribute = -1;
        terminal.shown.column = 1;
        terminal.shown.row = 1;
        drawRow.fill(true);
        // The rows the window has just moved past, scrolled up and away first.
        const int above = top - terminal.shown.viewTop;
        if (above > 0) {
            for (int row = 1; row <= above; ++row) {
                DrawRow(terminal, Glyphs(terminal.connection.charset), console, out, row,
                        terminal.shown.viewTop + row - 1, true);
            }
            ScrollShown(terminal, out, above, drawRow);
        }
    } else {
        const int scrolls = console.scrollsSinceRender + top - terminal.shown.viewTop;
        // Otherwise the terminal keeps its rows, and the cells that differ are drawn.
        if (scrolls >= 1 && scrolls < kScreenRows) {
            const int leaving = std::min(scrolls, terminal.shown.viewRows);
            for (int row = 1; row <= leaving; ++row) {
                const int modelRow = row + terminal.shown.viewTop - 1 - console.scrollsSinceRender;
                if (modelRow >= 1) {
                    DrawRow(terminal, Glyphs(terminal.connection.charset), console, out, row, modelRow, false);
                }
            }
            ScrollShown(terminal, out, leaving, drawRow);
        }
    }
    terminal.shown.viewTop = top;
    console.scrollsSinceRender = 0;
}

// Draws every cell that differs from what the terminal shows (every cell of a
// row to draw whole); unchanged rows are skipped whole.
void DrawChangedCells(Terminal& terminal, const Console& console, std::string& out,
                      const RowsToDraw& drawRow) {
    out.reserve(out.size() + 8 * sizeof(ScreenCells));
    const GlyphTable& glyphs = Glyphs(terminal.connection.charset);
    for (int row = 1; row <= terminal.shown.viewRows; ++row) {
        DrawRow(terminal, glyphs, console, out, row, row + terminal.shown.viewTop - 1, drawRow[row - 1]);
    }
    terminal.shown.valid = true;
}

// The bells rung since the last render, then the cursor where the model has
// it; closing the terminal leaves it there too.
void PlaceCursor(Terminal& terminal, Console& console, std::string& out) {
    if (console.bellsSinceRender > 0) {
        out += '\a';
        console.bellsSinceRender = 0;
    }
    const int row = console.row - terminal.shown.viewTop + 1;
    AppendMove(terminal, out, console.column, row);
    if (terminal.shown.modelColumn != console.column || terminal.shown.modelRow != row) {
        terminal.shown.modelColumn = console.column;
        terminal.shown.modelRow = row;
        UpdateRestoreSequence(terminal);
    }
}

// "Are you there?" from a telnet client gets a short answer at the cursor,
// which the terminal then shows until the next render puts the model back.
void AnswerAreYouThere(Terminal& terminal) {
    terminal.input.telnet.areYouThere = false;
    constexpr std::string_view kAnswer = "[Yes]";
    if (!terminal.shown.valid || terminal.shown.row == 0) {
        Send(terminal, kAnswer);  // on the size message, or before the first screen
        return;
    }
    std::string out;
    AppendColours(terminal, out, kStartAttribute);
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - terminal.shown.column + 1);
    const std::string_view answer = kAnswer.substr(0, std::min(room, kAnswer.size()));
    out += answer;
    for (char character : answer) {
        CellAt(terminal.shown.cells, terminal.shown.column, terminal.shown.row) =
            Cell{static_cast<std::uint8_t>(character), kStartAttribute};
        if (terminal.shown.column < kScreenColumns) ++terminal.shown.column;
    }
    if (answer.size() == room) terminal.shown.column = 0;  // at column 80: not every terminal agrees
    if (terminal.shown.column == 0) terminal.shown.row = 0;
    // The cursor goes back where the model has it.
    if (terminal.shown.row == 0) {
        out += "\x1b[";
        AppendNumber(out, terminal.shown.modelRow);
        out += ';';
        AppendNumber(out, terminal.shown.modelColumn);
        out += 'H';
        terminal.shown.row = terminal.shown.modelRow;
        terminal.shown.column = terminal.shown.modelColumn;
    } else {
        AppendMove(terminal, out, terminal.shown.modelColumn, terminal.shown.modelRow);
    }
    Send(terminal, out);
}

// Waits for a telnet client's answer to the request for its window size
// (its size, or a refusal), at most a short while; keys typed meanwhile are
// kept for the first key wait.
void AwaitWindowSize(Terminal& terminal) {
    SendRaw(terminal, kTelnetAskWindowSize);
    const TerminalClock::time_point giveUp = TerminalClock::now() + kWindowSizeAnswerWait;
    const TelnetInput& telnet = terminal.input.telnet;
    while (!telnet.windowSizeReported && !telnet.windowSizeRefused && !terminal.input.ended &&
           !BreakRequested(terminal) && terminal.input.early.find('\x03') == std::string::npos) {
        const auto left = giveUp - TerminalClock::now();
        if (left <= TerminalClock::duration::zero()) break;
        const int wakeFd = SignalWakeFd();
        pollfd waits[2] = {{terminal.connection.inputFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        int ready = poll(waits, wakeFd < 0 ? 1 : 2, static_cast<int>(milliseconds));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (waits[1].revents != 0) {
            TakeWakes();  // a break is looked at above; nothing else matters yet
            continue;
        }
        char bytes[512];
        ssize_t count = read(terminal.connection.inputFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count <= 0) break;  // the first key wait finds the end again
        FilterTelnetInput(terminal.input.telnet,
                          std::string_view(bytes, static_cast<std::size_t>(count)),
                          terminal.input.early);
    }
    // The first screen is drawn for this size: it is no change.
    terminal.input.telnet.windowSizeChanged = false;
}

}  // namespace

void ShowChanges(FrontEnd& frontEnd, Console& console) {
    Terminal& terminal = TerminalOf(frontEnd);
    if (terminal.status.closed || terminal.status.outputFailed) return;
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

// Decodes the key data received into keys; true when the caller must hear
// at once (a key, a break, a new window size).
bool TakeKeyData(Terminal& terminal, std::string_view received, std::size_t keysBefore,
                 std::deque<int>& keys) {
    std::string data;
    received = KeyData(terminal, received, data);
    DecodeKeys(terminal.input.decoder, received, keys);
    if (terminal.input.telnet.areYouThere) AnswerAreYouThere(terminal);
    return terminal.breakRequested || keys.size() > keysBefore ||
           terminal.input.telnet.windowSizeChanged;
}

// A terminal whose resizes are not signalled, looked at again: true (the
// screen to be drawn again) when its size has changed.
bool UnsignalledSizeChanged(Terminal& terminal) {
    if (!terminal.connection.outputIsTerminal || terminal.size.signalled) return false;
    const int columns = terminal.size.knownColumns;
    const int rows = terminal.size.knownRows;
    TerminalSize size = MeasureTerminal(terminal);
    if (size.columns == columns && size.rows == rows) return false;
    terminal.shown.valid = false;
    return true;
}

}  // namespace

bool ReadKeys(FrontEnd& frontEnd, std::deque<int>& keys) {
    Terminal& terminal = TerminalOf(frontEnd);
    if (terminal.status.closed || terminal.input.ended) return false;
    Start(terminal);
    std::size_t keysBefore = keys.size();
    const TerminalClock::time_point idleStart = TerminalClock::now();
    if (!terminal.input.early.empty()) {
        const std::string early = std::move(terminal.input.early);
        terminal.input.early.clear();
        DecodeKeys(terminal.input.decoder, CutAtBreak(terminal, early), keys);
        if (terminal.breakRequested || keys.size() > keysBefore) return true;
    }
    if (terminal.input.telnet.areYouThere) AnswerAreYouThere(terminal);
    for (;;) {
        if (TakeSignals(terminal)) return true;  // the caller draws again, then waits again
        if (terminal.input.telnet.windowSizeChanged) return true;  // so does a new window size
        if (BreakRequested(terminal)) return true;
        if (TakeRefusedSuspension()) {
            // From now on Ctrl+Z arrives as its byte; this one is the key itself.
            SetRawMode(terminal);
            keys.push_back(26);
            return true;
        }
        // The caller's time is up, or nobody pressed a key for too long.
        if (TimeLimitPassed(terminal, idleStart)) return true;
        timespec limit{};
        bool pending = HasPendingBytes(terminal.input.decoder);
        // A signal noted after the look at the flags makes the wake
        // descriptor readable, so the wait ends at once. Without one, the
        // signals are let in only while waiting.
        const int wakeFd = SignalWakeFd();
        pollfd waits[2] = {{terminal.connection.inputFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        sigset_t previous;
        if (wakeFd < 0) previous = BlockNotedSignals();
        int ready;
        int waitError = 0;
        if (SignalNoted()) {
            ready = -1;
            waitError = EINTR;
        } else {
            ready = ppoll(waits, wakeFd < 0 ? 1 : 2, WaitLimit(terminal, idleStart, pending, limit),
                          wakeFd < 0 ? &previous : nullptr);
            if (ready < 0) waitError = errno;
        }
        if (wakeFd < 0) UnblockSignals(previous);
        if (ready < 0) {
            if (waitError == EINTR) continue;
            FinishPendingKeys(terminal.input.decoder, keys);
            terminal.input.ended = true;
            return false;
        }
        if (ready > 0 && waits[1].revents != 0) {
            TakeWakes();  // then the flags are looked at again
            continue;
        }
        if (ready == 0) {
            if (pending) FinishPendingKeys(terminal.input.decoder, keys);
            if (keys.size() > keysBefore) return true;
            if (UnsignalledSizeChanged(terminal)) return true;
            continue;
        }
        char bytes[512];
        ssize_t count = read(terminal.connection.inputFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count <= 0) {
            FinishPendingKeys(terminal.input.decoder, keys);
            terminal.input.ended = true;
            return false;
        }
        if (TakeKeyData(terminal, std::string_view(bytes, static_cast<std::size_t>(count)),
                        keysBefore, keys)) {
            return true;
        }
    }
}

bool TakesSignals(const FrontEnd& frontEnd) { return gOwner == &frontEnd; }

TerminalEnd HowTerminalEnded(const Terminal& terminal) {
    if (terminal.breakRequested) return {terminal.status.ending, 0};
    if (BreakSignalled(terminal)) return {TerminalEnding::kBreakSignal, BreakSignalNumber()};
    if (terminal.input.ended || terminal.status.outputFailed) return {TerminalEnding::kHangUp, 0};
    return {};
}

void CloseTerminal(Terminal& terminal) {
    if (terminal.status.closed) return;
    terminal.status.closed = true;
    if (!terminal.status.started) return;
    if (!terminal.status.outputFailed) {
        int current = terminal.restore.current;
        Send(terminal, std::string_view(terminal.restore.sequences[current],
                                        terminal.restore.sizes[current]));
    }
    if (terminal.restore.hasModes) {
        tcsetattr(terminal.connection.inputFd, TCSANOW, &terminal.restore.modes);
    }
    if (gOwner == &terminal) {
        SetActiveTerminal(nullptr);
        gOwner = nullptr;
    }
    // The screen took the notice from view at once: now it can be read.
    if (terminal.status.localeNoted && isatty(STDERR_FILENO) == 1) WriteLocaleNotice();
}

}  // namespace tack
