#include "platform/terminal.h"

#include <errno.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/programtext.h"
#include "platform/rendertables.h"
#include "platform/terminalcodes.h"
#include "platform/terminalparts.h"

namespace tack {

namespace {

// The terminal whose restore record the signal handlers hold.
Terminal* gOwner = nullptr;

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
        return "the locale's character set is " + characterSet +
               "; the screen is sent as UTF-8 (TACK_CHARSET=cp437 sends code page 437)";
    }();
    return notice;
}

// On standard error, under the name the program was started by.
void WriteLocaleNotice() { Complain(program_invocation_short_name, LocaleNotice()); }

// Told once, before the screen starts; the screen's first clear wipes it
// from view, so closing tells it again.
void NoteLocaleCharacterSet(Terminal& terminal) {
    static bool told = false;
    if (told || !terminal.connection.outputIsTerminal ||
        terminal.connection.charset == Charset::kCp437)
        return;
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

bool BreakSignalled(const Terminal& terminal) {
    return TakesSignals(terminal) && tack::BreakSignalled();
}

}  // namespace

void UpdateRestoreSequence(Terminal& terminal) {
    std::string out(control::kNormalRendition);
    out += control::kAutowrapOn;
    out += control::kWholeScrollRegion;
    out += control::kShowCursor;
    if (terminal.size.message.shown) {
        out += control::kEraseScreen;
        out += control::kCursorHome;
    } else {
        control::AppendCursorPosition(out, terminal.shown.modelRow, terminal.shown.modelColumn);
    }
    SetRestoreSequence(terminal.restore, out);
}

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

void RequestBreak(Terminal& terminal, TerminalEnding cause) {
    if (!terminal.breakRequested) terminal.status.ending = cause;
    terminal.breakRequested = true;
}

void StartTerminal(Terminal& terminal) {
    if (terminal.status.started || terminal.status.closed) return;
    terminal.status.started = true;
    MakeRenderTables();
    terminal.input.decoder.cp437 = terminal.connection.charset == Charset::kCp437;
    NoteLocaleCharacterSet(terminal);
    terminal.restore.inputFd = terminal.connection.inputFd;
    terminal.restore.outputFd = terminal.connection.outputFd;
    terminal.restore.hasModes =
        terminal.connection.inputIsTerminal &&
        tcgetattr(terminal.connection.inputFd, &terminal.restore.modes) == 0;
    UpdateRestoreSequence(terminal);
    gOwner = &terminal;
    SetActiveTerminal(&terminal.restore);
    SetRawMode(terminal);
    terminal.shown.valid = false;
    terminal.size.signalled = SizeChangesSignalled(terminal);
    terminal.size.knownColumns = 0;
    if (terminal.connection.telnet) AwaitWindowSize(terminal);
}

bool TakeResizeAndResume(Terminal& terminal) {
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
    terminal.connection.breakIsSignal =
        terminal.connection.inputIsTerminal && tcgetpgrp(inputFd) != -1;
    console.frontEnd = &terminal;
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
