#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "platform/terminalcodes.h"
#include "platform/terminalparts.h"

namespace tack {

namespace {

// A terminal's size in columns and rows; unknown, it counts as the screen's.
struct WindowSize {
    int columns = kScreenColumns;
    int rows = kScreenRows;
};

// What a telnet client last reported, the size kept while resizes are
// signalled, or the size measured now (and kept).
WindowSize MeasureTerminal(Terminal& terminal) {
    WindowSize size;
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

// Takes in a new window size from a telnet client (or a return from
// suspension, a resize); true when the screen must be drawn again.
bool TakeSizeChanges(Terminal& terminal) {
    bool redraw = TakeResizeAndResume(terminal);
    if (terminal.input.telnet.windowSizeChanged) {
        terminal.input.telnet.windowSizeChanged = false;
        terminal.size.knownColumns = 0;
        terminal.shown.valid = false;
        redraw = true;
    }
    return redraw;
}

// The too-small message, broken between words to the width the terminal has
// and cut to its rows.
void ShowSizeMessage(Terminal& terminal, WindowSize size) {
    std::string text = "This program needs a terminal of 80 x " +
                       std::to_string(terminal.size.minimumRows) + "; this one is " +
                       std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                       ". Please make it larger.";
    std::string out(control::kNormalRendition);
    out += control::kWholeScrollRegion;
    out += control::kAutowrapOff;
    out += control::kEraseScreen;
    out += control::kCursorHome;
    std::size_t width = static_cast<std::size_t>(size.columns);
    std::string line;
    int rows = 0;
    auto endLine = [&]() {
        if (rows > 0) out += control::kNewLine;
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

}  // namespace

bool WaitForScreenSize(Terminal& terminal) {
    WindowSize size;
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

bool UnsignalledSizeChanged(Terminal& terminal) {
    if (!terminal.connection.outputIsTerminal || terminal.size.signalled) return false;
    const int columns = terminal.size.knownColumns;
    const int rows = terminal.size.knownRows;
    WindowSize size = MeasureTerminal(terminal);
    if (size.columns == columns && size.rows == rows) return false;
    terminal.shown.valid = false;
    return true;
}

}  // namespace tack
