// The one owner of every signal of every program. A break (Ctrl+C, SIGTERM,
// SIGHUP) is noted for the console to take at its next operation, or ends a
// program without a started terminal at once; a resize, a suspension and a
// return from it are noted for the terminal. Every way out by a signal first
// gives the terminal back and removes the unfinished new files.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace tack {

// What a signal handler needs to give a started terminal back: the modes to
// put back and the bytes to send. The terminal keeps it up to date.
struct TerminalRestore {
    int inputFd = 0;
    int outputFd = 1;
    bool hasModes = false;
    termios modes{};
    // Two copies of the restore sequence: the terminal writes the one not in
    // use and then flips current, so a handler never sends a half-written one.
    char sequences[2][64] = {};
    std::size_t sizes[2] = {};
    volatile sig_atomic_t current = 0;
    volatile sig_atomic_t outputFailed = 0;  // nothing more is sent once set
};

// The exit code of a program ended by a break, whichever way it came.
inline constexpr int kBreakExitCode = 255;

// Installs the handlers. Every program calls it at its start; idempotent.
// SIGXFSZ is ignored, so a write beyond the file size limit fails instead.
void InstallSignalHandlers();

// Sets the restore sequence of a terminal record safely for the handlers.
void SetRestoreSequence(TerminalRestore& restore, std::string_view bytes);

// A started terminal takes the breaks from now on, and every way out gives it
// back first; null when the terminal is given back. The flags are cleared.
void SetActiveTerminal(TerminalRestore* restore);

// Set by the handlers at a break (SIGINT, SIGTERM, SIGHUP) while a terminal
// is active, cleared when one becomes active or is given back; read it
// through BreakSignalled.
extern volatile sig_atomic_t gBreaksSignalled;

// What the handlers noted since the terminal became active. Inline: every
// console operation asks for a break.
inline bool BreakSignalled() { return gBreaksSignalled != 0; }
int BreakSignalNumber();  // the signal of that break (SIGINT, SIGTERM or SIGHUP); 0 when none
bool TakeResize();        // true once per SIGWINCH
bool TakeResume();        // true once per SIGCONT
bool SignalNoted();       // any of the three (or a refused suspension) is waiting
// A Ctrl+Z that nobody could have resumed: the program takes it as key 26.
bool TakeRefusedSuspension();

// True when a job-control shell can bring the program back after it stops:
// it does not lead its own session, and its parent is another process group
// of the same session (so the process group is not orphaned). Usable in a
// signal handler.
bool SuspensionCanBeResumed();

// Once a terminal is active, every noted signal also makes this descriptor
// readable (-1 if it could not be made), so a wait on it with the input never
// misses a signal that came between a look at the flags and the wait.
// TakeWakes empties it: before the look at the flags, not after.
int SignalWakeFd();
void TakeWakes();

// Waits only ever let the noted signals in while they block, so none slips by
// between a look at the flags and the wait: block them, look, then wait with
// the returned mask (ppoll, sigsuspend), then unblock.
sigset_t BlockNotedSignals();
void UnblockSignals(const sigset_t& previous);

// Ends the program now, as a fatal signal would but with an exit code: the
// terminal given back, the unfinished files removed, then message written to
// the terminal (standard error when none is active). For a way out that can
// no longer take the ordinary one, such as no memory left even for a report.
[[noreturn]] void EndAtOnce(int exitCode, std::string_view message);

// New files not yet renamed over their old ones, each a name in a folder that
// stays open until the file is forgotten: removed on every way out by a
// signal or exit. Returns a slot for ForgetUnfinishedFile (-1 when the name is
// too long or every slot is taken: that file then stays behind a signal).
int NoteUnfinishedFile(int folderFd, std::string_view name);
void ForgetUnfinishedFile(int slot);

// Making a new file and noting it is one step for every way out, whichever
// thread it takes: between BeginNewFile and EndNewFile this thread takes no
// signal, and a way out waits until the file is noted. Only open() and
// NoteUnfinishedFile belong there (nothing that can wait long or allocate).
// When the program is already ending, BeginNewFile does not return.
void BeginNewFile(sigset_t& previous);
void EndNewFile(const sigset_t& previous);

}  // namespace tack
