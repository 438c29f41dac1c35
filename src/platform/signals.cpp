#include "platform/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tack {

// Only a break while a terminal is active sets it (otherwise the program ends
// at once), and it is cleared whenever the active terminal changes.
volatile sig_atomic_t gBreaksSignalled = 0;

namespace {

// Everything a handler touches is plain memory set up before it can run.
volatile sig_atomic_t gBreakSignal = 0;  // the first break since the terminal started
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gResumed = 0;
volatile sig_atomic_t gRefusedSuspension = 0;
TerminalRestore* volatile gActive = nullptr;
// A pipe the handlers write a byte to whenever they note something, so that a
// wait on it ends even when the signal came just before the wait began.
int gWakeRead = -1;
int gWakeWrite = -1;

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// Signals whose default action ends the process: each first gives the
// terminal back and removes the unfinished files, then takes its course.
constexpr int kEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGPWR,  SIGSYS,  SIGTRAP,   SIGABRT,   SIGSEGV,
                                  SIGBUS,  SIGFPE,  SIGILL,  SIGSTKFLT, SIGIO};

struct sigaction gPrevious[NSIG];  // the dispositions found at start
bool gInstalled = false;

// The new files not yet renamed, noted and forgotten by any thread and read
// by a handler on any thread: a slot is claimed (kFilling) by one thread
// alone, its folder and name written, and only then shown as kNoted, so a
// handler never reads a name being written. The folder's descriptor stays
// open while its file is noted, so the removal goes to the folder the file
// was made in, whatever its path leads to by then. A file is made and noted inside
// BeginNewFile/EndNewFile (gMaking counts the threads there); the way out
// first says it is ending (gEnding), then waits for those threads, so every
// file made is noted before the removal looks, and none is made after it.
constexpr int kUnfinishedSlots = 64;
enum : int { kFree = 0, kFilling = 1, kNoted = 2 };
struct UnfinishedFile {
    int folderFd;
    char name[NAME_MAX + 1];
};
UnfinishedFile gUnfinished[kUnfinishedSlots];
std::atomic<int> gUnfinishedUsed[kUnfinishedSlots] = {};
std::atomic<bool> gEnding{false};
std::atomic<int> gMaking{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a handler needs lock-free atomics");

// Usable inside a handler; a full pipe already wakes the wait.
void Wake() {
    if (gWakeWrite < 0) return;
    int savedErrno = errno;
    ssize_t ignored = write(gWakeWrite, "", 1);
    (void)ignored;
    errno = savedErrno;
}

// The wake pipe, above the standard descriptors even when one of them was
// closed at the start, so that neither the screen nor the keys go through it.
void MakeWakePipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Both ends are moved before either is given up, so neither can take the
    // number the other leaves.
    auto lifted = [](int fd) {
        return fd > STDERR_FILENO ? fd : fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    };
    int readEnd = lifted(ends[0]);
    int writeEnd = lifted(ends[1]);
    if (readEnd != ends[0]) close(ends[0]);
    if (writeEnd != ends[1]) close(ends[1]);
    if (readEnd < 0 || writeEnd < 0) {
        if (readEnd >= 0) close(readEnd);
        if (writeEnd >= 0) close(writeEnd);
        return;
    }
    gWakeRead = readEnd;
    gWakeWrite = writeEnd;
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

// Usable inside a handler: write(), tcsetattr() and plain memory only.
void GiveBack(TerminalRestore* restore, bool withBreakMark) {
    if (restore == nullptr) return;
    if (restore->outputFailed == 0) {
        int current = restore->current;
        WriteRaw(restore->outputFd, restore->sequences[current], restore->sizes[current]);
        if (withBreakMark) WriteRaw(restore->outputFd, "^C\r\n", 4);
    }
    if (restore->hasModes) tcsetattr(restore->inputFd, TCSANOW, &restore->modes);
}

void RemoveUnfinishedFiles() {
    gEnding.store(true);
    // A thread making a file has its signals blocked, so it is never this
    // one, and it takes no longer than one open().
    while (gMaking.load() != 0) {
    }
    for (int slot = 0; slot < kUnfinishedSlots; ++slot) {
        int expected = kNoted;
        if (gUnfinishedUsed[slot].compare_exchange_strong(expected, kFilling,
                                                          std::memory_order_acquire)) {
            unlinkat(gUnfinished[slot].folderFd, gUnfinished[slot].name, 0);
            gUnfinishedUsed[slot].store(kFree, std::memory_order_release);
        }
    }
}

// Ends the process as the signal would have, after the clean-up.
void EndBySignal(int signalNumber) {
    int savedErrno = errno;
    GiveBack(gActive, false);
    RemoveUnfinishedFiles();
    // Whoever handled the signal before (or the default action) finishes it;
    // a fault comes back when the handler returns, and is then taken so.
    struct sigaction finish = gPrevious[signalNumber];
    if (finish.sa_handler == SIG_IGN) finish.sa_handler = SIG_DFL;
    sigaction(signalNumber, &finish, nullptr);
    raise(signalNumber);
    errno = savedErrno;
}

// A break is taken at the next console operation. A second one before that
// (the program is busy without the console, such as reading an endless line)
// ends the program at once. Without a started terminal there is nobody to
// take it: the program ends now.
void OnBreak(int signalNumber) {
    if (gActive == nullptr) {
        EndBySignal(signalNumber);
        return;
    }
    if (gBreaksSignalled == 0) {
        gBreakSignal = signalNumber;
        gBreaksSignalled = 1;
        Wake();
        return;
    }
    GiveBack(gActive, true);
    RemoveUnfinishedFiles();
    _exit(kBreakExitCode);
}

void OnResize(int) {
    gResized = 1;
    Wake();
}
void OnContinue(int) {
    gResumed = 1;
    Wake();
}

// Ctrl+Z: give the terminal back and stop; raw mode returns on the next wait.
// Where nobody could resume the program, it would stop for ever: it goes on,
// and the key is the program's.
void OnStop(int) {
    int savedErrno = errno;
    if (!SuspensionCanBeResumed()) {
        gRefusedSuspension = 1;
        Wake();
    } else {
        GiveBack(gActive, false);
        kill(getpid(), SIGSTOP);
    }
    errno = savedErrno;
}

// A closed output while a terminal runs is a failed write, which ends the
// program as a break does; otherwise the signal's own course.
void OnBrokenPipe(int signalNumber) {
    if (gActive == nullptr) EndBySignal(signalNumber);
}

void Install(int signalNumber, void (*handler)(int), int flags) {
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = flags;  // no SA_RESTART: a wait returns to look at the flags
    sigaction(signalNumber, &action, nullptr);
}

bool IgnoredAtStart(int signalNumber) { return gPrevious[signalNumber].sa_handler == SIG_IGN; }

void AtExit() {
    RemoveUnfinishedFiles();
    GiveBack(gActive, false);
}

}  // namespace

void InstallSignalHandlers() {
    if (gInstalled) return;
    gInstalled = true;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        sigaction(signalNumber, nullptr, &gPrevious[signalNumber]);
    }
    // A signal the parent chose to ignore (nohup's SIGHUP, a background
    // job's SIGINT) stays ignored; only a started terminal takes Ctrl+C.
    for (int signalNumber : kBreakSignals) {
        if (!IgnoredAtStart(signalNumber)) Install(signalNumber, OnBreak, 0);
    }
    for (int signalNumber : kEndingSignals) {
        if (!IgnoredAtStart(signalNumber)) Install(signalNumber, EndBySignal, SA_NODEFER);
    }
    Install(SIGWINCH, OnResize, 0);
    Install(SIGCONT, OnContinue, 0);
    Install(SIGPIPE, OnBrokenPipe, 0);
    Install(SIGXFSZ, SIG_IGN, 0);
    std::atexit(AtExit);
}

void SetRestoreSequence(TerminalRestore& restore, std::string_view bytes) {
    int next = 1 - restore.current;
    std::size_t size = bytes.size() < sizeof restore.sequences[0] ? bytes.size() : 0;
    std::memcpy(restore.sequences[next], bytes.data(), size);
    restore.sizes[next] = size;
    restore.current = next;
}

void SetActiveTerminal(TerminalRestore* restore) {
    InstallSignalHandlers();
    if (restore != nullptr && gWakeRead < 0) MakeWakePipe();
    sigset_t previous = BlockNotedSignals();
    gActive = restore;
    gBreaksSignalled = 0;
    gBreakSignal = 0;
    gResized = 0;
    gResumed = 0;
    gRefusedSuspension = 0;
    TakeWakes();
    // Ctrl+C is the console's break key whatever the parent did.
    if (restore != nullptr) {
        Install(SIGTSTP, OnStop, 0);
        Install(SIGINT, OnBreak, 0);
    } else {
        sigaction(SIGTSTP, &gPrevious[SIGTSTP], nullptr);
        if (IgnoredAtStart(SIGINT)) sigaction(SIGINT, &gPrevious[SIGINT], nullptr);
    }
    UnblockSignals(previous);
}

int BreakSignalNumber() { return BreakSignalled() ? static_cast<int>(gBreakSignal) : 0; }

bool TakeResize() {
    if (gResized == 0) return false;
    gResized = 0;
    return true;
}

bool TakeResume() {
    if (gResumed == 0) return false;
    gResumed = 0;
    return true;
}

bool TakeRefusedSuspension() {
    if (gRefusedSuspension == 0) return false;
    gRefusedSuspension = 0;
    return true;
}

bool SignalNoted() {
    return gBreaksSignalled != 0 || gResized != 0 || gResumed != 0 || gRefusedSuspension != 0;
}

int SignalWakeFd() { return gWakeRead; }

void TakeWakes() {
    if (gWakeRead < 0) return;
    char bytes[64];
    while (read(gWakeRead, bytes, sizeof bytes) > 0) {
    }
}

bool SuspensionCanBeResumed() {
    pid_t group = getpgrp();
    pid_t session = getsid(0);
    if (session == getpid()) return false;
    pid_t parent = getppid();
    return getsid(parent) == session && getpgid(parent) != group;
}

sigset_t BlockNotedSignals() {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (int signalNumber : kNotedSignals) sigaddset(&blocked, signalNumber);
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    return previous;
}

void UnblockSignals(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void EndAtOnce(int exitCode, std::string_view message) {
    TerminalRestore* restore = gActive;
    GiveBack(restore, false);
    RemoveUnfinishedFiles();
    int fd = restore != nullptr && restore->outputFailed == 0 ? restore->outputFd : STDERR_FILENO;
    WriteRaw(fd, message.data(), message.size());
    _exit(exitCode);
}

int NoteUnfinishedFile(int folderFd, std::string_view name) {
    if (name.size() > NAME_MAX) return -1;
    for (int slot = 0; slot < kUnfinishedSlots; ++slot) {
        int expected = kFree;
        if (!gUnfinishedUsed[slot].compare_exchange_strong(expected, kFilling,
                                                           std::memory_order_acquire)) {
            continue;
        }
        gUnfinished[slot].folderFd = folderFd;
        std::memcpy(gUnfinished[slot].name, name.data(), name.size());
        gUnfinished[slot].name[name.size()] = '\0';
        gUnfinishedUsed[slot].store(kNoted, std::memory_order_release);
        return slot;
    }
    return -1;
}

void BeginNewFile(sigset_t& previous) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    gMaking.fetch_add(1);
    if (gEnding.load()) {
        // The program is ending on another thread, which waits for nobody
        // but those already making a file: this one makes none.
        gMaking.fetch_sub(1);
        for (;;) pause();
    }
}

void EndNewFile(const sigset_t& previous) {
    gMaking.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ForgetUnfinishedFile(int slot) {
    if (slot >= 0 && slot < kUnfinishedSlots) {
        gUnfinishedUsed[slot].store(kFree, std::memory_order_release);
    }
}

}  // namespace tack
