// The real terminal behind a console, its front end (platform/console.h):
// raw key input decoded into PC key codes, and the model's cells shown with
// code page 437 glyphs and colours. Terminal modes, rendering and key waits
// live behind this header; the signals that concern a terminal are taken from
// platform/signals.h.
#pragma once

#include <chrono>
#include <string>

#include "platform/console.h"
#include "platform/keydecoder.h"
#include "platform/signals.h"
#include "platform/telnet.h"

namespace tack {

// How glyphs go out: UTF-8 (the default), or one code page 437 byte each for
// the terminals of a board's callers and a console with a PC font.
enum class Charset { kUtf8, kCp437 };

// The character set TACK_CHARSET chooses ("utf8" or "cp437"; unset: the
// fallback). False, with a one-line message for any other value (text as
// shown: UTF-8, the value's bytes as glyphs).
bool CharsetFromEnvironment(Charset fallback, Charset& chosen, std::string& message);

using TerminalClock = std::chrono::steady_clock;

// What ended a program's run on its terminal.
enum class TerminalEnding {
    kNone,         // no break: the program ended by itself
    kBreakKey,     // Ctrl+C read as a byte (from input that is no controlling terminal, or a
                   // telnet interrupt, break or abort)
    kBreakSignal,  // SIGINT (Ctrl+C on the controlling terminal), SIGTERM or SIGHUP
    kHangUp,       // the end of key input, or a screen that can no longer be written
    kIdle,         // no key within the idle limit
    kTimeUp,       // the end of the caller's time
};

struct TerminalEnd {
    TerminalEnding how = TerminalEnding::kNone;
    int signal = 0;  // kBreakSignal: which
};

// What the terminal is and how it speaks: set when it is attached and by the
// program before it starts.
struct TerminalConnection {
    int inputFd = 0;
    int outputFd = 1;
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    // Input is the program's controlling terminal, whose Ctrl+C is a signal.
    // From any other input (a pipe, a socket, a terminal of another session,
    // as under setsid) the byte 3 is the break, and the terminal's own keys
    // for signals are off while the program runs.
    bool breakIsSignal = false;
    Charset charset = Charset::kUtf8;
    bool telnet = false;  // a board's telnet connection: IAC doubled out, commands taken out
};

// Where the terminal is in its life.
struct TerminalStatus {
    bool started = false;       // raw mode set at the first screen or key operation
    bool closed = false;        // modes given back; nothing more is sent
    bool outputFailed = false;  // a write failed; the program is asked to end
    TerminalEnding ending = TerminalEnding::kNone;  // the first cause of breakRequested
    bool localeNoted = false;  // the locale's character set was told on standard error
};

// What the terminal displays now, as far as the renderer knows.
struct ShownScreen {
    bool valid = false;  // cells matches what the terminal displays
    ScreenCells cells;   // by terminal row
    int column = 0;      // terminal cursor as last sent; 0 when unknown
    int row = 0;
    int attribute = -1;  // attribute of the colours last sent; -1 when unknown
    // The model rows the terminal shows: all 25, or on a terminal of 24 rows
    // the 24 from viewTop on: rows 1 to 24, or 2 to 25 while the cursor is
    // on row 25.
    int viewRows = kScreenRows;
    int viewTop = 1;
    // The terminal position of the model's cursor at the last render: where
    // closing leaves it.
    int modelColumn = 1;
    int modelRow = 1;
};

// The too-small message, while it stands where the screen would.
struct SizeMessage {
    bool shown = false;
    int columns = 0;  // the size it gives
    int rows = 0;
    TerminalClock::time_point since{};  // when it came up
};

// The terminal's size: what the program needs, and what was measured.
struct TerminalSizing {
    // Rows the terminal needs: the screen's 25, or 24 for a program whose
    // screen may show its 24 rows that hold the cursor (the viewer).
    int minimumRows = kScreenRows;
    // The size last measured, kept while a resize is sure to be signalled:
    // output that is no terminal, or the controlling terminal with the
    // program in its foreground (a resize then sends SIGWINCH, and a return
    // to the foreground SIGCONT). Zero columns: measure again.
    bool signalled = false;
    int knownColumns = 0;
    int knownRows = 0;
    SizeMessage message;
};

// Key input on its way to PC key codes.
struct TerminalInput {
    KeyDecoder decoder;
    TelnetInput telnet;  // a telnet connection's commands taken out
    std::string early;   // telnet data that came while the window size was awaited
    bool ended = false;  // end of key input (or a read error) seen
};

// Time limits of a caller (a door): a key wait longer than idle (zero: none)
// or reaching the end of the caller's time ends the program as a break does.
struct CallerLimits {
    TerminalClock::duration idle{};
    TerminalClock::time_point endOfTime = TerminalClock::time_point::max();
};

// The one front end (FrontEnd: breakRequested, timedOut), its state grouped
// by what it serves.
struct Terminal : FrontEnd {
    TerminalConnection connection;
    TerminalStatus status;
    ShownScreen shown;
    TerminalSizing size;
    TerminalInput input;
    CallerLimits limits;
    // The saved modes and the bytes that give the terminal back, on every way out.
    TerminalRestore restore;
    std::string renderOut;  // the bytes of the render being made
};

// Attaches a terminal on the given descriptors to the console. Nothing is sent
// until the first screen operation.
void AttachTerminal(Console& console, Terminal& terminal, int inputFd, int outputFd);

// What has ended (or is ending) the run: to be asked before the terminal is closed.
TerminalEnd HowTerminalEnded(const Terminal& terminal);

// Gives the terminal back its modes, autowrap, scroll region, colours and a
// visible cursor, leaving the cursor where the program left it. Idempotent.
void CloseTerminal(Terminal& terminal);

// Shows the last screen and gives the terminal back its modes on every way
// out of the scope that holds it (a program's main routine).
struct TerminalGuard {
    Console& console;
    Terminal& terminal;
    ~TerminalGuard() {
        Flush(console);
        CloseTerminal(terminal);
    }
};

}  // namespace tack
