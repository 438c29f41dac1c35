/*
 * Runs a program under test on a pseudo-terminal, or on one end of a socket pair, and keeps what
 * it shows in a libvterm screen that tests can query. Start forks and execs the program and fills
 * the Session which the other functions share. There is no reader in the background: output moves
 * only while a call waits, from ReadOutput through Drain and FeedScreen into the screen, so a test
 * waits for a text or state before it looks at cells. The end of the program is noticed by
 * CheckExit during such a wait, and NoteExit then takes the terminal modes and the last output.
 * The rest turns received bytes and mode settings into values and texts that a failed test can
 * print.
 */
#include "harness.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <regex>
#include <utility>

#include "platform/cp437.h"

extern char** environ;

namespace tack::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// After the program ended, how long a process it left behind may keep the
// terminal open before the last output is taken as read.
constexpr std::chrono::milliseconds kDrainGuard{5000};
// The longest single wait in poll. Waits are cut into such slices so that the end of the program
// is noticed even when no output wakes the poll.
constexpr int kPollSliceMs = 20;

// Takes the descriptor by reference and leaves -1 behind, so closing twice does nothing and cannot
// hit a number the system has since given to another file.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Drain depends on this: it reads until EAGAIN, and on a blocking descriptor its last read would
// hang.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// libvterm's getters take a non-const terminal even to read from it; the cast lets functions that
// get a const Session use them.
VTermScreen* ScreenOf(const Session& session) {
    return vterm_obtain_screen(const_cast<VTerm*>(session.terminal));
}

VTermState* StateLayerOf(const Session& session) {
    return vterm_obtain_state(const_cast<VTerm*>(session.terminal));
}

// The user pointer is the Session that Start registered. Cursor visibility and the alternate
// screen are noted as they change, for StateOf to report.
int OnTermProperty(VTermProp property, VTermValue* value, void* user) {
    auto& session = *static_cast<Session*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) session.cursorVisible = value->boolean;
    if (property == VTERM_PROP_ALTSCREEN) session.altScreen = value->boolean;
    return 1;
}

int OnBell(void* user) {
    ++static_cast<Session*>(user)->bells;
    return 1;
}

// Runs inside vterm_input_write, so it only collects; FeedScreen sends the collected bytes once
// that call is back.
void OnTerminalReply(const char* bytes, size_t length, void* user) {
    static_cast<Session*>(user)->replies.append(bytes, length);
}

// A row that leaves the top of the screen, kept as a terminal's scrollback keeps it.
int OnScrollbackPush(int columns, const VTermScreenCell* cells, void* user) {
    // A cell without a character counts as a blank, and the value 0xFFFFFFFF marks the second
    // column of a wide character, which adds nothing. Only the first code point of a cell is kept,
    // without combining marks.
    std::string text;
    for (int column = 0; column < columns; ++column) {
        const uint32_t character = cells[column].chars[0];
        if (character == 0) {
            text += ' ';
        } else if (character != 0xFFFFFFFF) {
            AppendUtf8(text, character);
        }
    }
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row is kept as
    // an empty string.
    static_cast<Session*>(user)->scrollback.push_back(
        text.substr(0, text.find_last_not_of(' ') + 1));
    return 1;
}

// Damage and cursor moves need no callback, since cells and cursor are read from libvterm when a
// test asks for them.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = OnTermProperty,
    .bell = OnBell,
    .resize = nullptr,
    .sb_pushline = OnScrollbackPush,
    .sb_popline = nullptr,
};

// The environment of the program: ours, TERM=xterm, then the options' changes.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& changes) {
    // Keyed by name with the whole "NAME=value" as the value, so a later entry replaces an earlier
    // one instead of standing beside it.
    std::map<std::string, std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        entries[text.substr(0, text.find('='))] = text;
    }
    // Set before the changes are applied, so an option such as "TERM=vt100" still wins, and a bare
    // "TERM" takes the variable out.
    entries["TERM"] = "TERM=xterm";
    for (const std::string& change : changes) {
        std::size_t equals = change.find('=');
        if (equals == std::string::npos) {
            entries.erase(change);
        } else {
            entries[change.substr(0, equals)] = change;
        }
    }
    std::vector<std::string> environment;
    for (const auto& [name, entry] : entries) environment.push_back(entry);
    return environment;
}

// In the child between fork and exec: only async-signal-safe calls.
// With jobControl: the session leader forks the program into its own
// process group, makes that the terminal's foreground group, reports the
// program's process id and ends as the program ends.
[[noreturn]] void LeadJob(int slave, int jobFd, int reportFd, const std::function<void()>& exec) {
    // Two processes come out of this: the child becomes the program, and the parent stays as
    // session leader to pass on how the program ended.
    pid_t job = fork();
    if (job == 0) {
        close(jobFd);
        // The group must exist before tcsetpgrp names it. The leader makes the same call below, so
        // the group is there whichever of the two runs first.
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);  // a background group may not take the terminal otherwise
        tcsetpgrp(slave, getpid());
        exec();
    }
    // The leader never execs, so close-on-exec would not close its copy, and the read of the
    // report in Start would block until the program ended.
    close(reportFd);  // the program's copy tells of a failed exec
    // If the fork failed this sends -1, which Start does not accept as a process id.
    ssize_t ignored = write(jobFd, &job, sizeof job);
    (void)ignored;
    close(jobFd);
    if (job < 0) _exit(127);
    setpgid(job, job);
    int waitStatus = 0;
    while (waitpid(job, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    // The leader dies of the same signal, so that the waitpid in CheckExit sees a signal and not
    // an exit code. The default action is restored first because the leader inherits ignored
    // signals, such as SIGPIPE from Start.
    if (WIFSIGNALED(waitStatus)) {
        signal(WTERMSIG(waitStatus), SIG_DFL);
        kill(getpid(), WTERMSIG(waitStatus));
    }
    _exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 127);
}

// Runs in the forked child and does not return: it ends in the program's exec or in _exit(127).
// _exit is used so that buffers and exit handlers copied from the test process are not run a
// second time.
[[noreturn]] void RunChild(const Session& session, const LaunchOptions& options, int inputFd,
                           int outputFd, int errorFd, int reportFd, int jobFd, char* const* argv,
                           char* const* envp) {
    // A new session has no controlling terminal yet, which TIOCSCTTY needs. It also makes this
    // process the leader of a group with its own process id, the group that the Session destructor
    // kills.
    setsid();
    // On a board connection the slave is a socket and the call fails; the result is not looked at,
    // as no controlling terminal is needed there.
    ioctl(session.slave, TIOCSCTTY, 0);
    // The copies made by dup2 lack the close-on-exec flag, so descriptors 0 to 2 survive the exec
    // while the originals close.
    dup2(inputFd, 0);
    dup2(outputFd, 1);
    dup2(errorFd, 2);
    const std::function<void()> exec = [&] {
        // Ignored signals stay ignored across exec. Start ignores SIGPIPE and LeadJob ignores
        // SIGTTOU, and the program would otherwise start with both switched off.
        for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask is inherited across exec too, so it is emptied for the same reason.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // An empty working directory means the current one. If chdir fails the exec is skipped,
        // and its errno goes down the same report pipe as that of a failed exec.
        if (options.workingDirectory.empty() || chdir(options.workingDirectory.c_str()) == 0) {
            execvpe(argv[0], argv, envp);
        }
        int failure = errno;
        // Reached only on failure. After a successful exec the pipe closes by its close-on-exec
        // flag, and Start reads end of file instead of an error number.
        ssize_t ignored = write(reportFd, &failure, sizeof failure);
        (void)ignored;
        _exit(127);
    };
    if (options.boardConnection) {
        dup2(session.slave, kBoardHandle);  // without close-on-exec: the door's handle
    }
    if (options.jobControl) LeadJob(session.slave, jobFd, reportFd, exec);
    exec();
    _exit(127);
}

// Feeds bytes from the terminal side into the screen and sends back the
// terminal's answers to queries, as a real terminal would.
void FeedScreen(Session& session, std::string_view bytes) {
    // Keeps the raw bytes, before any decoding, because StateOf later replays the control
    // sequences from them.
    session.received.append(bytes);
    std::string decoded;
    if (session.boardScreen) {
        // A code page 437 terminal on a telnet connection: IAC IAC is one 255,
        // and other commands are taken out (a request for the window size
        // answered); escape sequences and the codes such terminals act on go
        // as they are, every other byte shows its glyph.
        constexpr unsigned char kIac = 0xFF, kWill = 0xFB, kDo = 0xFD, kDont = 0xFE, kNaws = 0x1F;
        // telnetState lives in the session because a command can be split between two reads. 0 is
        // plain data, 1 means an IAC was just seen, and a larger value is the WILL, WONT, DO or
        // DONT whose option byte comes next.
        for (char character : bytes) {
            auto byte = static_cast<unsigned char>(character);
            if (session.telnetState == 0 && byte == kIac) {
                session.telnetState = 1;
                continue;
            }
            // After IAC, the codes 251 to 254 wait for one more byte, and others end the command
            // here. A second IAC skips this branch and goes on below as the data byte 255.
            if (session.telnetState == 1 && byte != kIac) {
                session.telnetState = byte >= kWill && byte <= kDont ? byte : 0;
                continue;
            }
            if (session.telnetState > 1) {
                // The answer to DO NAWS is WILL NAWS followed by a subnegotiation with width and
                // height, two bytes each, high byte first. A screen of 80 by 25 sends 0 80 0 25.
                if (session.telnetState == kDo && byte == kNaws && session.answersWindowSize) {
                    int rows = 0, columns = 0;
                    vterm_get_size(session.terminal, &rows, &columns);
                    session.replies += "\xff\xfb\x1f\xff\xfa\x1f";
                    for (int value : {columns, rows}) {
                        for (int part : {value / 256, value % 256}) {
                            session.replies += static_cast<char>(part);
                            // Inside a subnegotiation a 255 must be doubled, or it would read as
                            // the start of a command. 255 columns go out as 0 255 255.
                            if (part == 0xFF) session.replies += static_cast<char>(part);
                        }
                    }
                    session.replies += "\xff\xf0";
                }
                session.telnetState = 0;
                continue;
            }
            session.telnetState = 0;
            const bool acts = byte == 0 || (byte >= 7 && byte <= 15) || byte == 24 || byte == 26 ||
                              byte == 27 || byte == 127;
            if ((byte >= 0x20 && byte < 0x7F) || acts) {
                decoded += character;
            } else if (byte == 155) {
                // The screen reads UTF-8, where the code point U+009B is these two bytes; a bare
                // 155 would be an invalid sequence.
                decoded += "\xc2\x9b";  // the 8-bit CSI, as such terminals take it
            } else {
                AppendUtf8(decoded, Cp437Glyph(byte));
            }
        }
        // The view now points into decoded, which is declared outside this block so that it is
        // still alive for the write below.
        bytes = decoded;
    }
    // The callbacks run during this call, so answers to the program's queries are in replies when
    // it returns.
    vterm_input_write(session.terminal, bytes.data(), bytes.size());
    // The master does not block, so the write may take only a part. What is left stays in replies
    // and goes out with the next bytes fed.
    if (!session.replies.empty() && session.master >= 0) {
        ssize_t written = write(session.master, session.replies.data(), session.replies.size());
        if (written > 0) session.replies.erase(0, static_cast<std::size_t>(written));
    }
}

// Reads whatever one descriptor has; closes it at its end.
void Drain(Session& session, int& fd) {
    // The descriptor is a reference to the session's own member: closing it here sets that member
    // to -1, and ReadOutput stops polling it. The member also decides where the bytes go, the
    // master's to the screen and those of the two pipes to their own strings.
    char buffer[4096];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            std::string_view bytes(buffer, static_cast<std::size_t>(count));
            if (fd == session.master) {
                FeedScreen(session, bytes);
            } else if (fd == session.outputFd) {
                session.pipedOutput.append(bytes);
            } else {
                session.pipedErrors.append(bytes);
            }
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) return;
        CloseFd(fd);  // end of file, or EIO once no process holds the terminal
        return;
    }
}

// Waits up to waitMs for output and reads it; false when every output has ended.
bool ReadOutput(Session& session, int waitMs) {
    // Sources that are closed or were never opened are left out. A timeout or an interrupted poll
    // still returns true, so false means only that nothing is left to read from.
    int* sources[] = {&session.master, &session.outputFd, &session.errorFd};
    pollfd polls[3];
    int* polled[3];
    nfds_t count = 0;
    for (int* fd : sources) {
        if (*fd < 0) continue;
        polls[count] = {*fd, POLLIN, 0};
        polled[count++] = fd;
    }
    if (count == 0) return false;
    if (poll(polls, count, waitMs) <= 0) return true;
    for (nfds_t i = 0; i < count; ++i) {
        // Any event counts, not just POLLIN: a hang-up may come alone, and Drain has to read the
        // end of file to close the descriptor.
        if (polls[i].revents != 0) Drain(session, *polled[i]);
    }
    return true;
}

// The program has ended: keep its terminal modes, then read its last output.
void NoteExit(Session& session, int waitStatus) {
    session.status.ended = true;
    if (WIFEXITED(waitStatus)) session.status.code = WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) session.status.signal = WTERMSIG(waitStatus);
    // The modes are read before the slave is closed. The session keeps its own slave open for
    // this, since the terminal can be asked only while there is a descriptor for it.
    tcgetattr(session.slave, &session.modesAfter);
    // While the session holds a slave, the master never reports that its last user is gone, and
    // the loop below would run until the guard.
    CloseFd(session.slave);
    CloseFd(session.inputFd);
    Clock::time_point giveUp = Clock::now() + kDrainGuard;
    // Stops once every output has ended, or after kDrainGuard if a process left behind still holds
    // one open.
    while (Clock::now() < giveUp && ReadOutput(session, kPollSliceMs)) {
    }
}

// Notes the end of the program if it has ended.
bool CheckExit(Session& session) {
    // A process can be reaped only once, so the first success is remembered and later calls do not
    // ask waitpid again.
    if (session.status.ended) return true;
    if (session.pid < 0) return false;
    int waitStatus = 0;
    // With WNOHANG the result is 0 while the program runs, so only its own process id means that
    // it has ended.
    if (waitpid(session.pid, &waitStatus, WNOHANG) != session.pid) return false;
    NoteExit(session, waitStatus);
    return true;
}

// The next slice to wait: 3000 ms left give 20, 7 ms give 7, and a time already past gives 0. A
// negative value must not reach poll, which would take it as waiting without limit.
int RemainingMs(Clock::time_point giveUp) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kPollSliceMs));
}

// The flag may cover several bits, as CSIZE does, so comparisons use the whole masked value.
struct FlagName {
    tcflag_t flag;
    const char* name;
};

// Describes one flag word, or gives an empty string when it did not change. With ECHO and ICANON
// switched off it gives "c_lflag: ICANON ECHO cleared; ", in the order of the table. The closing
// "; " is what ModeDifferences joins with and cuts at the end.
std::string FlagChanges(const char* field, tcflag_t before, tcflag_t after,
                        const std::vector<FlagName>& names) {
    if (before == after) return {};
    std::string set, cleared;
    tcflag_t named = 0;
    for (const FlagName& entry : names) {
        named |= entry.flag;
        if ((before & entry.flag) == (after & entry.flag)) continue;
        // A field of several bits is listed as set when its new value is not 0, so a change from
        // CS7 to CS8 reads "CSIZE set".
        std::string& list = (after & entry.flag) ? set : cleared;
        list += std::string(list.empty() ? "" : " ") + entry.name;
    }
    std::string text = std::string(field) + ":";
    if (!set.empty()) text += " " + set + " set";
    if (!cleared.empty()) text += " " + cleared + " cleared";
    // Bits outside the table are shown in hexadecimal, so a change without a name still turns up
    // in the text.
    if ((before & ~named) != (after & ~named)) {
        char other[64];
        snprintf(other, sizeof other, " other bits %#x -> %#x", before & ~named, after & ~named);
        text += other;
    }
    return text + "; ";
}

// Three bytes are the least a complete CSI has. StateOf relies on this when it subtracts 3 from
// the size to get the parameters.
bool IsCsi(const std::string& sequence) {
    return sequence.size() >= 3 && sequence[0] == '\x1b' && sequence[1] == '[';
}

// The numbers of a CSI's parameters ("2;10" gives 2, 10; a missing one is 0).
std::vector<int> CsiNumbers(std::string_view parameters) {
    // Starts with one 0, so the result is never empty and callers may read numbers[0]. Other
    // characters are passed over: "?7;25" gives 7, 25.
    std::vector<int> numbers{0};
    for (char digit : parameters) {
        if (digit == ';') {
            // No digit is added once a number has reached 100000, so it stays below a million and
            // a long run of digits cannot overflow the int.
            numbers.push_back(0);
        } else if (digit >= '0' && digit <= '9' && numbers.back() < 100000) {
            numbers.back() = numbers.back() * 10 + (digit - '0');
        }
    }
    return numbers;
}

}  // namespace

Session::~Session() {
    // Only a program that has not been reaped is killed. After the reaping its process id may
    // belong to another process.
    if (pid > 0 && !status.ended) {
        if (programPid != pid) kill(-programPid, SIGKILL);  // the job's own process group
        kill(-pid, SIGKILL);  // the process group of the session's leader, created by setsid
        int waitStatus = 0;
        // SIGKILL cannot be caught, so this wait is short, and it leaves no zombie behind in the
        // test process.
        waitpid(pid, &waitStatus, 0);
    }
    CloseFd(master);
    CloseFd(slave);
    CloseFd(inputFd);
    CloseFd(outputFd);
    CloseFd(errorFd);
    if (terminal != nullptr) vterm_free(terminal);
}

LaunchOptions Program(std::string path, std::vector<std::string> arguments) {
    LaunchOptions options;
    options.program = std::move(path);
    options.arguments = std::move(arguments);
    return options;
}

// Returns true only once the exec has succeeded; otherwise session.error says which step failed.
// Descriptors already stored in the session at a failure are closed by its destructor.
bool Start(Session& session, const LaunchOptions& options) {
    // A write to the input pipe of a program that has ended must fail, not kill the tests.
    signal(SIGPIPE, SIG_IGN);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    if (options.boardConnection) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            session.error = std::string("socketpair: ") + strerror(errno);
            return false;
        }
        // The two ends stand in for master and slave, so the code that reads, writes and closes is
        // the same for both kinds of connection.
        session.master = ends[0];
        session.slave = ends[1];
        session.boardScreen = true;
        session.answersWindowSize = options.answersWindowSize;
    } else if (openpty(&session.master, &session.slave, nullptr, nullptr, &size) != 0) {
        session.error = std::string("openpty: ") + strerror(errno);
        return false;
    }
    // openpty sets no close-on-exec flag. Without it the program would inherit the master and an
    // extra copy of the slave.
    fcntl(session.master, F_SETFD, FD_CLOEXEC);
    fcntl(session.slave, F_SETFD, FD_CLOEXEC);
    // The modes before the program touches them, to hold against modesAfter from NoteExit.
    tcgetattr(session.slave, &session.modesBefore);

    // Pipes: [0] read end, [1] write end; the child's ends are closed here after the fork.
    int inputPipe[2] = {-1, -1}, outputPipe[2] = {-1, -1}, errorPipe[2] = {-1, -1};
    int report[2] = {-1, -1}, job[2] = {-1, -1};
    if ((options.jobControl && pipe2(job, O_CLOEXEC) != 0) ||
        (options.inputPipe && pipe2(inputPipe, O_CLOEXEC) != 0) ||
        (options.outputPipe && pipe2(outputPipe, O_CLOEXEC) != 0) ||
        (options.errorPipe && pipe2(errorPipe, O_CLOEXEC) != 0) || pipe2(report, O_CLOEXEC) != 0) {
        session.error = std::string("pipe: ") + strerror(errno);
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1], errorPipe[0],
                       errorPipe[1], report[0], report[1], job[0], job[1]}) {
            if (fd >= 0) close(fd);
        }
        return false;
    }

    // The texts and pointer arrays are built before the fork, because the child may not allocate
    // safely. argv and envp point into these strings, so the vectors must not change after the
    // pointers are taken.
    std::vector<std::string> argumentTexts{options.program};
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environmentTexts = BuildEnvironment(options.environment);
    std::vector<char*> argv, envp;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // A door's standard descriptors lead nowhere: its caller is on the socket.
    int nullFd = options.boardConnection ? open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    // What each standard descriptor gets unless the options ask for a pipe in its place.
    int terminalEnd = options.boardConnection ? nullFd : session.slave;
    session.pid = fork();
    if (session.pid == 0) {
        RunChild(session, options, options.inputPipe ? inputPipe[0] : terminalEnd,
                 options.outputPipe ? outputPipe[1] : terminalEnd,
                 options.errorPipe ? errorPipe[1] : terminalEnd, report[1], job[1], argv.data(),
                 envp.data());
    }
    if (nullFd >= 0) close(nullFd);
    int forkError = errno;
    // The parent must give up the child's ends. With a write end still open here, the reads of the
    // job and report pipes and of the output pipes would never see end of file.
    for (int fd : {inputPipe[0], outputPipe[1], errorPipe[1], report[1], job[1]}) {
        if (fd >= 0) close(fd);
    }
    session.inputFd = inputPipe[1];
    session.inputIsPipe = options.inputPipe;
    session.outputFd = outputPipe[0];
    session.errorFd = errorPipe[0];
    if (session.pid < 0) {
        close(report[0]);
        if (job[0] >= 0) close(job[0]);
        session.error = std::string("fork: ") + strerror(forkError);
        return false;
    }
    // Without job control the session leader is the program itself. With it, the id read below
    // replaces this one, so that SendSignal reaches the program and not its leader.
    session.programPid = session.pid;
    if (job[0] >= 0) {
        pid_t jobPid = -1;
        ssize_t count = 0;
        do {
            count = read(job[0], &jobPid, sizeof jobPid);
        } while (count < 0 && errno == EINTR);
        close(job[0]);
        if (count == sizeof jobPid && jobPid > 0) session.programPid = jobPid;
    }
    int execError = 0;
    ssize_t got = 0;
    // Blocks until the exec is decided: end of file means that it worked, a whole int is the errno
    // of the failure.
    do {
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == sizeof execError) {
        int waitStatus = 0;
        waitpid(session.pid, &waitStatus, 0);
        // Marked as ended because the process was reaped just above; the destructor must not
        // signal its id any more.
        session.status = {true, WEXITSTATUS(waitStatus), 0};
        session.error = "cannot start " + options.program + ": " + strerror(execError);
        return false;
    }

    // O_NONBLOCK belongs to the open end and not to the connection, so the program's own ends stay
    // blocking, as it would find them elsewhere.
    for (int fd : {session.master, session.inputFd, session.outputFd, session.errorFd}) {
        if (fd >= 0) SetNonBlocking(fd);
    }
    session.terminal = vterm_new(options.rows, options.columns);
    vterm_set_utf8(session.terminal, 1);
    // libvterm keeps the address of the session for its callbacks, so from here on the session
    // must stay where it is in memory.
    vterm_output_set_callback(session.terminal, OnTerminalReply, &session);
    VTermScreen* screen = vterm_obtain_screen(session.terminal);
    // Without this libvterm's screen layer does not switch to an alternate buffer when the program
    // asks for one.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_set_callbacks(screen, &kScreenCallbacks, &session);
    // Comes after the callbacks are set, so that the properties the reset puts in place reach
    // OnTermProperty.
    vterm_screen_reset(screen, 1);
    return true;
}

void TypeKeys(Session& session, std::string_view bytes) {
    // A reference, because ReadOutput below may close the master when the program goes away; the
    // loop then sees -1 and stops.
    int& fd = session.inputIsPipe ? session.inputFd : session.master;
    if (fd < 0 || session.status.ended) return;
    Clock::time_point giveUp = Clock::now() + kWaitGuard;
    while (!bytes.empty() && fd >= 0 && Clock::now() < giveUp) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return;  // the program no longer reads (EPIPE)
        } else {
            // The input is full. A program blocked on its own output would not read on until
            // someone takes that output, so waiting without reading could lock both sides.
            ReadOutput(session, kPollSliceMs);  // let the program catch up with its output
        }
    }
}

// The program reads end of file on its standard input once the pipe is empty. Without an input
// pipe the descriptor is -1 and nothing happens.
void CloseInput(Session& session) { CloseFd(session.inputFd); }

// Looks at one row at a time, so a text that wraps onto the next row is not found. RowText cuts
// trailing blanks, so a text that ends in a blank matches only where something follows it on the
// row.
bool WaitForText(Session& session, std::string_view text, std::chrono::milliseconds timeout) {
    return WaitForScreen(
        session,
        [text](const Session& current) {
            int rows = 0, columns = 0;
            vterm_get_size(current.terminal, &rows, &columns);
            for (int row = 1; row <= rows; ++row) {
                if (RowText(current, row).find(text) != std::string::npos) return true;
            }
            return false;
        },
        timeout);
}

// Tests the condition before it waits, so a screen that already fits returns at once. It is tested
// once more after the end of the program or the deadline, because CheckExit may just have read the
// last output.
bool WaitForScreen(Session& session, const std::function<bool(const Session&)>& ready,
                   std::chrono::milliseconds timeout) {
    if (session.terminal == nullptr) return false;
    Clock::time_point giveUp = Clock::now() + timeout;
    for (;;) {
        if (ready(session)) return true;
        // An ended program changes nothing more: fail at once rather than at the guard.
        if (CheckExit(session) || Clock::now() >= giveUp) return ready(session);
        ReadOutput(session, RemainingMs(giveUp));
    }
}

ExitStatus WaitForExit(Session& session, std::chrono::milliseconds timeout) {
    if (session.pid < 0) return session.status;  // never started: nothing to wait for
    Clock::time_point giveUp = Clock::now() + timeout;
    while (!CheckExit(session) && Clock::now() < giveUp) {
        // With every output closed ReadOutput returns at once even though the program may still
        // run; the sleep keeps this loop from spinning.
        if (!ReadOutput(session, RemainingMs(giveUp))) usleep(kPollSliceMs * 1000);
    }
    return session.status;
}

// The emulator is resized first, so that what the program redraws lands on a screen of the new
// size. The ioctl on the master makes the kernel send SIGWINCH to the foreground process group.
void Resize(Session& session, int columns, int rows) {
    if (session.terminal == nullptr) return;
    vterm_set_size(session.terminal, rows, columns);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (session.master >= 0) ioctl(session.master, TIOCSWINSZ, &size);
}

void SendSignal(Session& session, int signal) {
    // Goes to the one process, not to its group, and not after the end, when the id may have been
    // given away.
    if (session.programPid > 0 && !session.status.ended) kill(session.programPid, signal);
}

ScreenCell CellAt(const Session& session, int column, int row) {
    if (session.terminal == nullptr) return {};
    return ShownCell(ScreenOf(session), column, row);
}

// Rows and columns count from 1. Trailing blanks are cut, so a blank row gives an empty string.
std::string RowText(const Session& session, int row) {
    if (session.terminal == nullptr) return {};
    int rows = 0, columns = 0;
    vterm_get_size(session.terminal, &rows, &columns);
    std::string text;
    for (int column = 1; column <= columns; ++column)
        text += CellAt(session, column, row).character;
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string ScreenText(const Session& session) {
    if (session.terminal == nullptr) return {};
    int rows = 0, columns = 0;
    vterm_get_size(session.terminal, &rows, &columns);
    std::vector<std::string> lines;
    for (int row = 1; row <= rows; ++row) lines.push_back(RowText(session, row));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string text;
    // Blank rows between texts stay as empty lines; those at the bottom are dropped above, so a
    // blank screen gives an empty string.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

CursorPosition Cursor(const Session& session) {
    if (session.terminal == nullptr) return {};
    VTermPos position{};
    vterm_state_get_cursorpos(StateLayerOf(session), &position);
    // libvterm counts from 0, the tests from 1.
    return {position.col + 1, position.row + 1};
}

// Gathers its answer from three places: flags kept by OnTermProperty, a replay of all bytes
// received so far for autowrap and the scroll region, and libvterm's current pen.
TerminalState StateOf(const Session& session) {
    TerminalState state;
    if (session.terminal == nullptr) return state;
    state.cursorVisible = session.cursorVisible;
    state.altScreen = session.altScreen;
    // libvterm keeps autowrap and the scroll region to itself: follow the sequences.
    int top = 0, bottom = 0;
    for (const std::string& sequence : ControlSequences(session.received)) {
        // A full reset (ESC c) or a soft reset (CSI ! p) undoes both settings. The first literal
        // is split because "\x1bc" would be read as one hexadecimal escape.
        if (sequence ==
                "\x1b"
                "c" ||
            sequence == "\x1b[!p") {
            state.autowrap = true;
            top = bottom = 0;
        } else if (IsCsi(sequence)) {
            char final = sequence.back();
            // Drops the two bytes of ESC [ and the final byte: "\x1b[2;10r" leaves "2;10".
            std::string_view parameters = std::string_view(sequence).substr(2, sequence.size() - 3);
            bool isPrivate = !parameters.empty() && parameters.front() == '?';
            std::vector<int> numbers = CsiNumbers(parameters);
            if (isPrivate && (final == 'h' || final == 'l')) {
                // One sequence may set several modes, so "?7;25l" switches autowrap off as well as
                // the cursor.
                if (std::find(numbers.begin(), numbers.end(), 7) != numbers.end()) {
                    state.autowrap = final == 'h';
                }
            } else if (!isPrivate && final == 'r') {
                // 0 stands for a side not given. A bare "\x1b[r" leaves both at 0, which below
                // becomes the whole screen.
                top = numbers[0];
                bottom = numbers.size() > 1 ? numbers[1] : 0;
            }
        }
    }
    int rows = 0, columns = 0;
    vterm_get_size(session.terminal, &rows, &columns);
    state.scrollTop = top > 0 ? top : 1;
    // A bottom past the last row is cut to it: "2;99r" on 25 rows gives 2 to 25.
    state.scrollBottom = bottom > 0 ? std::min(bottom, rows) : rows;

    VTermState* layer = StateLayerOf(session);
    VTermValue value{};
    for (VTermAttr attribute : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK,
                                VTERM_ATTR_REVERSE, VTERM_ATTR_STRIKE}) {
        // From here on penIsDefault is only ever cleared: one attribute away from its default is
        // enough.
        vterm_state_get_penattr(layer, attribute, &value);
        if (value.boolean) state.penIsDefault = false;
    }
    // Underline is a number in libvterm, for its several styles, so it cannot go through the
    // boolean loop above.
    vterm_state_get_penattr(layer, VTERM_ATTR_UNDERLINE, &value);
    if (value.number != 0) state.penIsDefault = false;
    vterm_state_get_penattr(layer, VTERM_ATTR_FOREGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) state.penIsDefault = false;
    vterm_state_get_penattr(layer, VTERM_ATTR_BACKGROUND, &value);
    if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) state.penIsDefault = false;
    return state;
}

// GoogleTest finds this function by its name and prints the state with it when a comparison fails.
void PrintTo(const TerminalState& state, std::ostream* out) {
    *out << "{cursorVisible " << state.cursorVisible << ", autowrap " << state.autowrap
         << ", altScreen " << state.altScreen << ", scroll " << state.scrollTop << ".."
         << state.scrollBottom << ", penIsDefault " << state.penIsDefault << "}";
}

// Gives an empty string for equal modes, so a test can compare with "" and get the differences as
// its failure message. Each part ends in "; ", and the last one is cut off.
std::string ModeDifferences(const termios& before, const termios& after) {
    std::string text;
    text += FlagChanges("c_iflag", before.c_iflag, after.c_iflag,
                        {{IGNBRK, "IGNBRK"},
                         {BRKINT, "BRKINT"},
                         {IGNPAR, "IGNPAR"},
                         {PARMRK, "PARMRK"},
                         {INPCK, "INPCK"},
                         {ISTRIP, "ISTRIP"},
                         {INLCR, "INLCR"},
                         {IGNCR, "IGNCR"},
                         {ICRNL, "ICRNL"},
                         {IXON, "IXON"},
                         {IXANY, "IXANY"},
                         {IXOFF, "IXOFF"},
                         {IMAXBEL, "IMAXBEL"},
                         {IUTF8, "IUTF8"}});
    text += FlagChanges("c_oflag", before.c_oflag, after.c_oflag,
                        {{OPOST, "OPOST"},
                         {ONLCR, "ONLCR"},
                         {OCRNL, "OCRNL"},
                         {ONOCR, "ONOCR"},
                         {ONLRET, "ONLRET"}});
    // The baud rate bits are not in this table; a change in them shows up under "other bits".
    text += FlagChanges("c_cflag", before.c_cflag, after.c_cflag,
                        {{CSIZE, "CSIZE"},
                         {CSTOPB, "CSTOPB"},
                         {CREAD, "CREAD"},
                         {PARENB, "PARENB"},
                         {PARODD, "PARODD"},
                         {HUPCL, "HUPCL"},
                         {CLOCAL, "CLOCAL"}});
    text += FlagChanges("c_lflag", before.c_lflag, after.c_lflag,
                        {{ISIG, "ISIG"},
                         {ICANON, "ICANON"},
                         {ECHO, "ECHO"},
                         {ECHOE, "ECHOE"},
                         {ECHOK, "ECHOK"},
                         {ECHONL, "ECHONL"},
                         {NOFLSH, "NOFLSH"},
                         {TOSTOP, "TOSTOP"},
                         {ECHOCTL, "ECHOCTL"},
                         {ECHOKE, "ECHOKE"},
                         {IEXTEN, "IEXTEN"}});
    for (int index = 0; index < NCCS; ++index) {
        if (before.c_cc[index] == after.c_cc[index]) continue;
        text += "c_cc[" + std::to_string(index) + "]: " + std::to_string(before.c_cc[index]) +
                " -> " + std::to_string(after.c_cc[index]) + "; ";
    }
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

// Picks the control characters and escape sequences out of the bytes, in order, and passes over
// the text between them: "ab\x1b[1mc\r" gives "\x1b[1m" and "\r". A sequence cut off by the end of
// the input is returned as far as it goes.
std::vector<std::string> ControlSequences(std::string_view bytes) {
    std::vector<std::string> sequences;
    std::size_t at = 0;
    auto byteAt = [&bytes](std::size_t index) { return static_cast<unsigned char>(bytes[index]); };
    while (at < bytes.size()) {
        unsigned char byte = byteAt(at);
        std::size_t end = at + 1;
        if (byte == 0x1B && end < bytes.size()) {
            // The byte after ESC decides the form. Bytes from 0x20 to 0x2F are intermediates and
            // lead on to a further byte, so ESC ( B is one entry of three bytes.
            unsigned char kind = byteAt(end++);
            if (kind == '[') {
                while (end < bytes.size() && byteAt(end) >= 0x20 && byteAt(end) <= 0x3F) ++end;
                // The final byte is taken only if it is a valid one. Any other byte is left for
                // the next round, so a control character inside a broken CSI becomes an entry of
                // its own.
                if (end < bytes.size() && byteAt(end) >= 0x40 && byteAt(end) <= 0x7E) ++end;
            } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
                // A string, ended by ST (ESC \) or, for OSC, by BEL.
                while (end < bytes.size()) {
                    if (kind == ']' && byteAt(end) == 0x07) {
                        ++end;
                        break;
                    }
                    if (byteAt(end) == 0x1B && end + 1 < bytes.size() && bytes[end + 1] == '\\') {
                        end += 2;
                        break;
                    }
                    ++end;
                }
            } else if (kind < 0x20 || kind == 0x7F) {
                end = at + 1;  // ESC and a control: two entries
            } else {
                while (end < bytes.size() && kind >= 0x20 && kind <= 0x2F) kind = byteAt(end++);
            }
        } else if (byte == 0xC2 && end < bytes.size() && byteAt(end) >= 0x80 &&
                   byteAt(end) <= 0x9F) {
            // A C1 control in UTF-8, such as C2 9B. It has to be tested before the text branch
            // below, which would pass over C2 as part of a letter.
            end = at + 2;
        } else if (byte >= 0x20 && byte != 0x7F) {
            // Text, which includes the bytes of multi-byte characters from 0x80 up, gives no
            // entry.
            ++at;
            continue;
        }
        sequences.emplace_back(bytes.substr(at, end - at));
        at = end;
    }
    return sequences;
}

// The whole sequence must match. A scroll region passes only as a reset or as rows 1 to 24 or 25,
// and only the private modes 7 and 25 are let through, so "\x1b[2;10r" and "\x1b[?1049h" are
// refused.
bool IsRendererSequence(const std::string& sequence) {
    static const std::regex kOwn(
        "\r|\n|\b|\a|\x1b\\[[0-9;]*[mHCDJK]|\x1b\\[(1;2[45])?r|\x1b\\[\\?(7|25)[hl]");
    return std::regex_match(sequence, kOwn);
}

// Each step's keys are sent only after its row shows exactly the step's text, so keys cannot run
// ahead of the program. The keys of the last step are sent without waiting for their effect.
// Returns an empty string when all steps passed, otherwise what was awaited and the screen as it
// stood.
std::string PlaySteps(Session& session, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // The text must equal the whole row without its trailing blanks; leading blanks count. A
        // cursorColumn of 0 leaves the cursor unchecked.
        auto shown = [&](const Session& s) {
            return RowText(s, step.row) == step.text &&
                   (step.cursorColumn == 0 ||
                    Cursor(s) == CursorPosition{step.cursorColumn, step.row});
        };
        if (!WaitForScreen(session, shown)) {
            std::string where =
                "waiting for \"" + step.text + "\" on row " + std::to_string(step.row);
            if (step.cursorColumn != 0) {
                where += " with the cursor in column " + std::to_string(step.cursorColumn);
            }
            return where + "\n" + ScreenText(session);
        }
        TypeKeys(session, step.keys);
    }
    return "";
}

// Plays both sides of one connection in a single thread: listen, connect, send a byte, accept,
// receive it. Returns an empty string when the byte arrives, otherwise the step that failed and
// its error, which a test can give as its reason to skip.
std::string LoopbackUnreachable() {
    // A loopback connection is made, or refused, at once; the guard only
    // bounds a network that drops what is sent.
    constexpr int kGuardMilliseconds = 5000;
    auto ready = [](int fd, short events) {
        pollfd waiting{fd, events, 0};
        int count = poll(&waiting, 1, kGuardMilliseconds);
        // A poll that times out does not set errno, and failed would print an older error.
        if (count == 0) errno = ETIMEDOUT;
        return count == 1;
    };
    auto failed = [](const char* step) {
        return std::string("127.0.0.1 cannot be reached here (") + step + ": " +
               std::strerror(errno) + ")";
    };
    // The port stays 0, so the system picks a free one at bind; getsockname then writes it into
    // address for the connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The client does not block, so connect returns with EINPROGRESS and the wait for it is
    // bounded by ready.
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int server = -1;
    int error = 0;
    socklen_t size = sizeof error;
    char byte = 0;
    std::string reason;
    if (listener < 0 || client < 0) {
        reason = failed("socket");
    } else if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
               listen(listener, 1) != 0 ||
               getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        reason = failed("listen");
    } else if (connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0 &&
               errno != EINPROGRESS) {
        reason = failed("connect");
    } else if (!ready(client, POLLOUT)) {
        reason = failed("connect");
    } else if (getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        // A refused connection makes the socket ready as well, and its error comes as a value from
        // SO_ERROR; it is put into errno for failed to print.
        errno = error;
        reason = failed("connect");
    } else if (send(client, "?", 1, MSG_NOSIGNAL) != 1) {
        // The system completes the connection in the listener's queue, so the client can send
        // before accept4 is called.
        reason = failed("send");
    } else if (!ready(listener, POLLIN) ||
               (server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0) {
        reason = failed("accept");
    } else if (!ready(server, POLLIN) || recv(server, &byte, 1, 0) != 1) {
        reason = failed("receive");
    }
    // All paths end here; a socket that was not opened is still -1 and is skipped.
    for (int fd : {server, client, listener}) {
        if (fd >= 0) close(fd);
    }
    return reason;
}

}  // namespace tack::e2e
