/*
 * Runs the viewer for one caller of a board. RunDoor reads the drop file into a DropFile,
 * PrepareDoor turns that into console options or a refusal, and only then is the screen file
 * opened and shown. Checks that fail put a one-line reason into a string passed by reference,
 * which RunDoor hands to Complain. The console run gets the address of RunDoor's TerminalEnd;
 * after it, TellTimeLimit words that ending for the caller and DoorEnding words it for the log.
 */
#include "view/door.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/textfile.h"
#include "view/viewer.h"

namespace tack {

namespace {

// A drop file is a few hundred bytes; more than this is not one.
constexpr std::size_t kLargestDropFile = 64 * 1024;

constexpr const char* kAnsiNeeded =
    "This bulletin needs an ANSI terminal: choose ANSI emulation and try again.\r\n";
// The caller's last line when a time limit ends the viewing.
constexpr std::string_view kTimeUpNotice = "Your time is up. Goodbye!";
constexpr std::string_view kIdleNotice = "No key was pressed for too long. Goodbye!";

// The lines of the text, ended by CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // The lines are views into text, which must outlive them. A final line end adds no empty line:
    // "a\r\nb\r\n" gives two lines. A blank line in the middle is kept, so later lines keep their
    // numbers.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        std::size_t next = end + 1;
        // CR LF counts as one end; taken as two it would add an empty line and shift the fields
        // after it.
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        text.remove_prefix(next);
    }
    return lines;
}

// A decimal number between blanks. A count too large for its type is not a
// number, unless saturate says that it then stands for the most there is.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, bool saturate = false) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters make it no number: "12x" stops at the x. On overflow the end returned is
    // still past the last digit, so a number that is too large gets through to the next test.
    if (end != text.data() + text.size()) return false;
    // from_chars leaves value alone on overflow, so the most is stored here. A number too far
    // below zero fails even with saturate.
    if (error == std::errc::result_out_of_range && saturate && text.front() != '-') {
        value = std::numeric_limits<Number>::max();
        return true;
    }
    return error == std::errc();
}

// What a file type is called in a message.
const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "a regular file";
}

}  // namespace

// Fields are stored one at a time, so after a false result dropFile may be partly filled and must
// not be used.
bool ReadDropFile(const FsPath& path, DropFile& dropFile, std::string& reason) {
    const std::string shown = Cp437ToUtf8(ShownName(path));
    // A FIFO or a device is refused before it is opened (an open could wait
    // for a writer, or act on the device), and again after, without waiting,
    // should the name have changed in between.
    struct stat status {};
    auto refuseKind = [&](mode_t mode) {
        reason = "the drop file " + shown + " is " + KindOfFile(mode) + ", not a regular file";
        return false;
    };
    if (stat(path.bytes.c_str(), &status) != 0) {
        reason = "cannot read the drop file " + shown;
        return false;
    }
    if (!S_ISREG(status.st_mode)) return refuseKind(status.st_mode);
    int fd = open(path.bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = "cannot read the drop file " + shown;
        return false;
    }
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return refuseKind(status.st_mode);
    }
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    // The size is tested before each append, so text passes the limit by at most one buffer of
    // 4096 bytes. A file of exactly 65536 bytes is accepted: the next read gives 0.
    while ((count = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kLargestDropFile) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    if (count < 0) {
        reason = "cannot read the drop file " + shown;
        return false;
    }
    if (text.size() > kLargestDropFile) {
        reason = "the drop file " + shown + " is not a DOOR32.SYS file (too long)";
        return false;
    }
    std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() < 11) {
        reason = "the drop file " + shown + " has " + std::to_string(lines.size()) +
                 " lines; a DOOR32.SYS file has at least 11";
        return false;
    }
    struct Field {
        int line;  // counted from 1
        const char* what;
        int* value;
    };
    int kind = 0;
    const Field fields[] = {{1, "connection kind", &kind},
                            {2, "connection handle", &dropFile.handle},
                            {10, "emulation", &dropFile.emulation},
                            {11, "node", &dropFile.node}};
    auto notANumber = [&](int line, const char* what) {
        reason = "line " + std::to_string(line) + " of the drop file " + shown + " (the " + what +
                 ") is not a number";
        return false;
    };
    for (const Field& field : fields) {
        if (!ParseNumber(lines[static_cast<std::size_t>(field.line - 1)], *field.value)) {
            return notANumber(field.line, field.what);
        }
    }
    // More minutes than can be counted are as many as can be.
    if (!ParseNumber(lines[8], dropFile.minutesLeft, true)) return notANumber(9, "minutes left");
    // Must come before the cast: PrepareDoor's switch knows these three kinds, and another value
    // would pass through it as if the connection were local.
    if (kind < 0 || kind > 2) {
        reason = "line 1 of the drop file " + shown + " names no connection kind (0, 1 or 2)";
        return false;
    }
    dropFile.kind = static_cast<ConnectionKind>(kind);
    return true;
}

// Asks the system about the descriptor and reads or writes nothing on it, so no byte from the
// caller is lost. The tests narrow step by step: open, a socket, a stream, not listening,
// connected. The first to fail gives the reason.
bool CheckTelnetHandle(int handle, std::string& reason) {
    const std::string what = "the drop file's connection handle " + std::to_string(handle) + " is ";
    struct stat status {};
    if (handle < 0 || fstat(handle, &status) != 0) {
        reason = what + "not open";
        return false;
    }
    auto refuse = [&](const std::string& kind) {
        reason = what + kind + ", not a connected stream socket";
        return false;
    };
    if (!S_ISSOCK(status.st_mode)) return refuse(KindOfFile(status.st_mode));
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof type;
    if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        return refuse(type == SOCK_DGRAM ? "a datagram socket" : "a socket of another type");
    }
    // The calls overwrite length with the size they filled in, so it is set again before each one.
    length = sizeof listening;
    // Refuses on a clear yes; if the query itself fails, the handle goes on to the next test.
    if (getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) {
        return refuse("a listening socket");
    }
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0 &&
        errno == ENOTCONN) {
        return refuse("a socket that is not connected");
    }
    return true;
}

std::chrono::steady_clock::time_point EndOfCallersTime(std::chrono::steady_clock::time_point now,
                                                       long long minutesLeft) {
    using Clock = std::chrono::steady_clock;
    if (minutesLeft <= 0) return now;
    // The whole minutes from now to the clock's last point. Comparing counts first keeps the
    // addition below from overflowing. With 64-bit nanosecond ticks there are at most about 153
    // million of them, so 2147483647 minutes gives no end.
    const auto countable = (Clock::time_point::max() - now) / std::chrono::minutes(1);
    if (minutesLeft >= countable) return Clock::time_point::max();
    return now + std::chrono::minutes(minutesLeft);
}

bool ReadIdleLimit(const char* value, IdleLimit& idle, std::string& message) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it otherwise, so an old error would be
    // taken for its own.
    errno = 0;
    double minutes = std::strtod(value, &end);
    // At most a year; "nan", "inf" and hexadecimal forms are not minutes.
    bool plain = std::strspn(value, "0123456789.") == std::strlen(value);
    // The digits-and-points test also keeps out exponents such as "1e3". A lone "." passes it, but
    // strtod converts nothing and *end is the point; "1.2.3" fails likewise at its second point.
    // The bound is 525600 minutes, itself allowed.
    if (*value == '\0' || *end != '\0' || errno != 0 || !plain || !(minutes >= 0) ||
        minutes > 60.0 * 24 * 365) {
        message = "TACK_IDLE_MINUTES must be a number of minutes (0 for never), not \"" +
                  Cp437ToUtf8(ShownName(FsPath{value})) + "\"";
        return false;
    }
    idle.minutes = value;
    // The count is in units of 60 seconds, so "0.5" becomes 30 seconds; 0 stays zero, which means
    // no limit.
    idle.limit = std::chrono::duration_cast<TerminalClock::duration>(
        std::chrono::duration<double, std::ratio<60>>(minutes));
    return true;
}

bool IdleLimitFromEnvironment(const char* fallback, IdleLimit& idle, std::string& message) {
    // A variable that is set but empty does not get the fallback: ReadIdleLimit sees the empty
    // text and refuses it.
    const char* value = std::getenv("TACK_IDLE_MINUTES");
    return ReadIdleLimit(value != nullptr ? value : fallback, idle, message);
}

std::string_view TimeLimitNotice(const TerminalEnd& ending) {
    switch (ending.how) {
        case TerminalEnding::kTimeUp:
            return kTimeUpNotice;
        case TerminalEnding::kIdle:
            return kIdleNotice;
        default:
            return {};
    }
}

void TellTimeLimit(const TerminalEnd& ending, int fd) {
    std::string_view notice = TimeLimitNotice(ending);
    if (notice.empty()) return;
    WriteAll(fd, "\r\n" + std::string(notice) + "\r\n", HangUp::kFailsWrite);
}

// The connection goes into options before the emulation is looked at, because RunDoor sends its
// ANSI message to options.outputFd when the answer is kNeedsAnsi. This function sets no reason for
// that answer, so RunDoor words its own.
DoorStart PrepareDoor(const DropFile& dropFile, TerminalClock::time_point now,
                      ConsoleOptions& options, IdleLimit& idle, std::string& reason) {
    switch (dropFile.kind) {
        case ConnectionKind::kSerial:
            reason =
                "the drop file names a serial connection (kind 1); only local (0) "
                "and telnet (2) connections can be served";
            return DoorStart::kRefused;
        case ConnectionKind::kLocal:
            break;
        case ConnectionKind::kTelnet:
            if (!CheckTelnetHandle(dropFile.handle, reason)) return DoorStart::kRefused;
            options.inputFd = dropFile.handle;
            options.outputFd = dropFile.handle;
            options.telnet = true;
            break;
    }
    if (dropFile.emulation == 0) return DoorStart::kNeedsAnsi;
    if (!CharsetFromEnvironment(Charset::kCp437, options.charset, reason) ||
        !IdleLimitFromEnvironment(kIdleMinutesInADoor, idle, reason)) {
        return DoorStart::kRefused;
    }
    options.idleLimit = idle.limit;
    options.endOfTime = EndOfCallersTime(now, dropFile.minutesLeft);
    options.minimumRows = kViewerRows;
    return DoorStart::kServe;
}

namespace {

std::string SignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "signal " + std::to_string(signalNumber);
    }
}

}  // namespace

std::string DoorEnding(int exitCode, const TerminalEnd& ending, std::string_view idleMinutes) {
    std::string how;
    // The exit code decides first, and ending is read only for kBreakExitCode. Exit code 5, for
    // example, gives "door ended: runtime error 5 reading the screen file", whatever ending holds.
    if (exitCode == 0) {
        how = "the whole bulletin was shown";
    } else if (exitCode != kBreakExitCode) {
        how = "runtime error " + std::to_string(exitCode) + " reading the screen file";
    } else {
        switch (ending.how) {
            case TerminalEnding::kBreakKey:
                how = "the caller pressed Ctrl+C";
                break;
            case TerminalEnding::kBreakSignal:
                how = "stopped by " + SignalName(ending.signal);
                break;
            case TerminalEnding::kHangUp:
                how = "the caller hung up";
                break;
            case TerminalEnding::kIdle:
                how = "no key for " + std::string(idleMinutes) + " minutes (TACK_IDLE_MINUTES)";
                break;
            case TerminalEnding::kTimeUp:
                how = "the caller's time was up";
                break;
            case TerminalEnding::kNone:
                how = "broken off";
                break;
        }
    }
    return "door ended: " + how;
}

int RunDoor(const Program& viewer, std::string_view dropFileName, const char* screenFile) {
    auto refuse = [&viewer](const std::string& reason) {
        Complain(viewer.name, reason);
        return 1;
    };
    DropFile dropFile;
    std::string reason;
    if (!ReadDropFile(ArgumentPath(dropFileName), dropFile, reason)) return refuse(reason);
    ConsoleOptions options;
    IdleLimit idle;
    switch (PrepareDoor(dropFile, TerminalClock::now(), options, idle, reason)) {
        case DoorStart::kRefused:
            return refuse(reason);
        case DoorStart::kNeedsAnsi:
            WriteAll(options.outputFd, kAnsiNeeded, HangUp::kFailsWrite);
            return refuse(
                "door ended: the caller's emulation is plain ASCII (line 10 of the "
                "drop file is 0); told that ANSI is needed");
        case DoorStart::kServe:
            break;
    }
    TerminalEnd ending;
    // Only the address is handed on, so ending has to live until TellTimeLimit and DoorEnding have
    // read it after the run.
    options.ending = &ending;
    TextReader reader;
    int exitCode = 0;
    // The caller is told on the connection; the sysop on standard error.
    if (!OpenScreenFile(reader, screenFile, options.outputFd, "\r\n", exitCode)) {
        Complain(viewer.name, "door ended: cannot read the screen file " +
                                  Cp437ToUtf8(ShownName(ArgumentPath(screenFile))) +
                                  "; the caller was told so");
        return exitCode;
    }
    exitCode = RunConsoleProgram([&](Console& console) { return ViewScreenFile(console, reader); },
                                 &options);
    TellTimeLimit(ending, options.outputFd);
    Complain(viewer.name, DoorEnding(exitCode, ending, idle.minutes));
    return exitCode;
}

}  // namespace tack
