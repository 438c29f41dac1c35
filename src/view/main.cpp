// tackvue: shows a screen file made by tackgen, acting on its clear, pause and
// colour codes and pausing for a key every 24 lines; with --door, to a
// board's caller over the connection its drop file names.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "platform/version.h"
#include "view/door.h"
#include "view/viewer.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackvue FILE\n"
    "       tackvue --door=DROPFILE FILE   (or --door DROPFILE FILE)\n"
    "Shows the screen file FILE (made by tackgen) on the 80 x 25 console: the\n"
    "@CLS@, @PAUSE@ and colour codes act, and after every 24 lines \"PAUSE \" waits\n"
    "for any key. A terminal of 80 x 24 shows the 24 rows that hold the cursor.\n"
    "Exit code 0 when the whole file was shown, 1 when no file was named or it\n"
    "cannot be opened, 255 on Ctrl+C, a hang-up or a time limit, otherwise the\n"
    "error number of a failed read.\n"
    "\n"
    "  --door=DROPFILE  run as a board's door: DROPFILE is its DOOR32.SYS drop\n"
    "                   file; a telnet connection (kind 2) carries keys and screen,\n"
    "                   a local one (kind 0) is standard input and output. The\n"
    "                   screen is in code page 437; the caller's minutes left and\n"
    "                   TACK_IDLE_MINUTES without a key end it with exit code 255.\n"
    "                   Standard error gets one line saying how the door ended.\n"
    "\n"
    "Environment: TACK_CHARSET=utf8 (the default without --door) or cp437;\n"
    "TACK_IDLE_MINUTES: minutes without a key after which the viewer ends (a\n"
    "fraction allowed; 0 never, the default without --door; 5 in a door).\n";

constexpr const char* kDefaultIdleMinutesInADoor = "5";
// A terminal of 24 rows shows the 24 rows of the screen that hold the cursor.
constexpr int kFewestRows = 24;
constexpr const char* kAnsiNeeded =
    "This bulletin needs an ANSI terminal: choose ANSI emulation and try again.\r\n";
constexpr const char* kNotThere = " Sorry Cannot read a file that not there!";
// The caller's last line when a time limit ends the viewing.
constexpr const char* kTimeUpNotice = "Your time is up. Goodbye!";
constexpr const char* kIdleNotice = "No key was pressed for too long. Goodbye!";

// A line of its own on standard error, the program's name first; the
// message is text as shown (UTF-8, every name and value as glyphs).
void TellOnStandardError(const std::string& message) {
    std::string line = std::string("tackvue: ") + message + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

// Refuses to run: the message on standard error, exit code 1.
int Refuse(const std::string& message) {
    TellOnStandardError(message);
    return 1;
}

// Bytes to the caller, outside the screen: a closed connection only loses them.
void SendToCaller(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// TACK_IDLE_MINUTES: minutes (a fraction allowed), 0 for never; the value in
// force is kept as written, for the messages.
bool IdleLimit(const char* fallback, tack::TerminalClock::duration& limit, std::string& shown,
               std::string& message) {
    const char* value = std::getenv("TACK_IDLE_MINUTES");
    if (value == nullptr) value = fallback;
    char* end = nullptr;
    errno = 0;
    double minutes = std::strtod(value, &end);
    // At most a year; "nan", "inf" and hexadecimal forms are not minutes.
    bool plain = std::strspn(value, "0123456789.") == std::strlen(value);
    if (*value == '\0' || *end != '\0' || errno != 0 || !plain || !(minutes >= 0) ||
        minutes > 60.0 * 24 * 365) {
        message = "TACK_IDLE_MINUTES must be a number of minutes (0 for never), not \"" +
                  tack::Cp437ToUtf8(tack::ShownName(tack::FsPath{value})) + "\"";
        return false;
    }
    shown = value;
    limit = std::chrono::duration_cast<tack::TerminalClock::duration>(
        std::chrono::duration<double, std::ratio<60>>(minutes));
    return true;
}

// Opens the screen file; false after the viewer's own message, which goes to
// messageFd as a line ended by lineEnd.
bool OpenScreenFile(tack::TextReader& reader, const char* name, int messageFd,
                    std::string_view lineEnd, int& exitCode) {
    try {
        // The name keeps its own bytes for the file system.
        if (tack::OpenTextReader(reader, tack::ArgumentPath(name)) != 0) {
            SendToCaller(messageFd, std::string(kNotThere) + std::string(lineEnd));
            exitCode = 1;
            return false;
        }
    } catch (const std::bad_alloc&) {
        exitCode = tack::ReportNoMemory(messageFd);
        return false;
    }
    return true;
}

// The caller's last line, below the last screen, when a time limit ended it.
void TellTimeLimit(const tack::TerminalEnd& ending, int fd) {
    const char* notice = ending.how == tack::TerminalEnding::kTimeUp ? kTimeUpNotice
                         : ending.how == tack::TerminalEnding::kIdle ? kIdleNotice
                                                                     : nullptr;
    if (notice != nullptr) SendToCaller(fd, std::string("\r\n") + notice + "\r\n");
}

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

// The door's line for the board's log: how it ended.
std::string DoorEnding(int exitCode, const tack::TerminalEnd& ending,
                       const std::string& idleMinutes) {
    std::string how;
    if (exitCode == 0) {
        how = "the whole bulletin was shown";
    } else if (exitCode != 255) {
        how = "runtime error " + std::to_string(exitCode) + " reading the screen file";
    } else {
        switch (ending.how) {
            case tack::TerminalEnding::kBreakKey:
                how = "the caller pressed Ctrl+C";
                break;
            case tack::TerminalEnding::kBreakSignal:
                how = "stopped by " + SignalName(ending.signal);
                break;
            case tack::TerminalEnding::kHangUp:
                how = "the caller hung up";
                break;
            case tack::TerminalEnding::kIdle:
                how = "no key for " + idleMinutes + " minutes (TACK_IDLE_MINUTES)";
                break;
            case tack::TerminalEnding::kTimeUp:
                how = "the caller's time was up";
                break;
            case tack::TerminalEnding::kNone:
                how = "broken off";
                break;
        }
    }
    return "door ended: " + how;
}

int RunDoor(std::string_view dropFileName, const char* screenFile) {
    tack::DropFile dropFile;
    std::string reason;
    if (!tack::ReadDropFile(tack::ArgumentPath(dropFileName), dropFile, reason)) {
        return Refuse(reason);
    }
    tack::ConsoleOptions options;
    switch (dropFile.kind) {
        case tack::ConnectionKind::kSerial:
            return Refuse("the drop file names a serial connection (kind 1); only local (0) "
                          "and telnet (2) connections can be served");
        case tack::ConnectionKind::kLocal:
            break;
        case tack::ConnectionKind::kTelnet:
            if (!tack::CheckTelnetHandle(dropFile.handle, reason)) return Refuse(reason);
            options.inputFd = dropFile.handle;
            options.outputFd = dropFile.handle;
            options.telnet = true;
            break;
    }
    if (dropFile.emulation == 0) {
        SendToCaller(options.outputFd, kAnsiNeeded);
        TellOnStandardError(
            "door ended: the caller's emulation is plain ASCII (line 10 of the "
            "drop file is 0); told that ANSI is needed");
        return 1;
    }
    std::string message;
    std::string idleMinutes;
    if (!tack::CharsetFromEnvironment(tack::Charset::kCp437, options.charset, message) ||
        !IdleLimit(kDefaultIdleMinutesInADoor, options.idleLimit, idleMinutes, message)) {
        return Refuse(message);
    }
    options.endOfTime = tack::EndOfCallersTime(tack::TerminalClock::now(), dropFile.minutesLeft);
    options.minimumRows = kFewestRows;
    tack::TerminalEnd ending;
    options.ending = &ending;
    tack::InstallSignalHandlers();
    tack::PrepareForNoMemory();
    tack::TextReader reader;
    int exitCode = 0;
    // The caller is told on the connection; the sysop on standard error.
    if (!OpenScreenFile(reader, screenFile, options.outputFd, "\r\n", exitCode)) {
        TellOnStandardError("door ended: cannot read the screen file " +
                            tack::Cp437ToUtf8(tack::ShownName(tack::ArgumentPath(screenFile))) +
                            "; the caller was told so");
        return exitCode;
    }
    exitCode = tack::RunConsoleProgram(
        [&](tack::Console& console) { return tack::ViewScreenFile(console, reader); }, &options);
    TellTimeLimit(ending, options.outputFd);
    TellOnStandardError(DoorEnding(exitCode, ending, idleMinutes));
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    if (tack::ShowHelpOrVersion(argc, argv, "tackvue", kUsage)) return 0;
    constexpr std::string_view kDoorOption = "--door";
    if (argc >= 2 && std::string_view(argv[1]) == kDoorOption) {
        if (argc < 4) return Refuse("--door DROPFILE needs the screen file to show");
        return RunDoor(argv[2], argv[3]);
    }
    if (argc >= 2 && std::string_view(argv[1]).starts_with("--door=")) {
        if (argc < 3) return Refuse("--door=DROPFILE needs the screen file to show");
        return RunDoor(std::string_view(argv[1]).substr(kDoorOption.size() + 1), argv[2]);
    }
    // These messages come before the console starts: ordinary lines, the
    // screen left as it is.
    if (argc < 2) {
        std::fputs(" Syntax: TACKVUE filename\n\n where filename is a file created by TackGen\n",
                   stdout);
        return 1;
    }
    tack::InstallSignalHandlers();
    tack::PrepareForNoMemory();
    tack::TextReader reader;
    int exitCode = 0;
    if (!OpenScreenFile(reader, argv[1], STDOUT_FILENO, "\n", exitCode)) return exitCode;
    tack::ConsoleOptions options;
    std::string idleMinutes;
    std::string message;
    if (!tack::StandardConsoleOptions(options)) return 1;
    if (!IdleLimit("0", options.idleLimit, idleMinutes, message)) return Refuse(message);
    options.minimumRows = kFewestRows;
    tack::TerminalEnd ending;
    options.ending = &ending;
    exitCode = tack::RunConsoleProgram(
        [&](tack::Console& console) { return tack::ViewScreenFile(console, reader); }, &options);
    TellTimeLimit(ending, options.outputFd);
    return exitCode;
}
