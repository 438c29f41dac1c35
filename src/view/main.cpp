// tackvue: shows a screen file made by tackgen, acting on its clear, pause and
// colour codes and pausing for a key every 24 lines; with --door, to a
// board's caller over the connection its drop file names.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/paths.h"
#include "shared/program.h"
#include "shared/textfile.h"
#include "shared/version.h"
#include "view/door.h"
#include "view/viewer.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackvue FILE\n"
    "       tackvue --door=DROPFILE FILE\n"
    "Shows the screen file FILE (made by tackgen) on the 80 x 25 console: the\n"
    "@CLS@, @PAUSE@ and colour codes act, and after every 24 lines \"PAUSE \" waits\n"
    "for any key. Exit code 0 when the whole file was shown, 1 when no file was\n"
    "named or it cannot be opened, otherwise the error number of a failed read.\n"
    "\n"
    "  --door=DROPFILE  run as a board's door: DROPFILE is its DOOR32.SYS drop\n"
    "                   file; a telnet connection (kind 2) carries keys and screen,\n"
    "                   a local one (kind 0) is standard input and output. The\n"
    "                   screen is 80 x 25 in code page 437; the caller's minutes\n"
    "                   left and TACK_IDLE_MINUTES (default 5, 0 never; a fraction\n"
    "                   allowed) without a key at a pause end it with exit code 255.\n"
    "\n"
    "Environment: TACK_CHARSET=utf8 (the default without --door) or cp437.\n";

constexpr int kDefaultIdleMinutes = 5;
constexpr const char* kAnsiNeeded =
    "This bulletin needs an ANSI terminal: please choose ANSI emulation and try again.\r\n";

// A line of its own on standard error, the program's name first; exit code 1.
int Refuse(const std::string& message) {
    std::string line = std::string("tackvue: ") + message + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    return 1;
}

// Bytes to the caller, before any screen: a closed connection only loses them.
void SendToCaller(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// TACK_IDLE_MINUTES: minutes (a fraction allowed), 0 for never.
bool IdleLimit(tack::TerminalClock::duration& limit, std::string& message) {
    limit = std::chrono::minutes(kDefaultIdleMinutes);
    const char* value = std::getenv("TACK_IDLE_MINUTES");
    if (value == nullptr) return true;
    char* end = nullptr;
    errno = 0;
    double minutes = std::strtod(value, &end);
    // At most a year; "nan", "inf" and hexadecimal forms are not minutes.
    bool plain = std::strspn(value, "0123456789.") == std::strlen(value);
    if (*value == '\0' || *end != '\0' || errno != 0 || !plain || !(minutes >= 0) ||
        minutes > 60.0 * 24 * 365) {
        message = "TACK_IDLE_MINUTES must be a number of minutes (0 for never), not \"" +
                  tack::ShownName(tack::FsPath{value}) + "\"";
        return false;
    }
    limit = std::chrono::duration_cast<tack::TerminalClock::duration>(
        std::chrono::duration<double, std::ratio<60>>(minutes));
    return true;
}

// Opens the screen file; false after the viewer's own message.
bool OpenScreenFile(tack::TextReader& reader, const char* name, int& exitCode) {
    try {
        // The name keeps its own bytes for the file system.
        if (tack::OpenTextReader(reader, tack::ArgumentPath(name)) != 0) {
            std::fputs(" Sorry Cannot read a file that not there!\n", stdout);
            exitCode = 1;
            return false;
        }
    } catch (const std::bad_alloc&) {
        exitCode = tack::ReportNoMemory(STDOUT_FILENO);
        return false;
    }
    return true;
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
            if (dropFile.handle < 0 || fcntl(dropFile.handle, F_GETFD) < 0) {
                return Refuse("the drop file's connection handle " +
                              std::to_string(dropFile.handle) + " is not open");
            }
            options.inputFd = dropFile.handle;
            options.outputFd = dropFile.handle;
            options.telnet = true;
            break;
    }
    if (dropFile.emulation == 0) {
        SendToCaller(options.outputFd, kAnsiNeeded);
        return 1;
    }
    std::string message;
    if (!tack::CharsetFromEnvironment(tack::Charset::kCp437, options.charset, message) ||
        !IdleLimit(options.idleLimit, message)) {
        return Refuse(message);
    }
    options.endOfTime = tack::TerminalClock::now() + std::chrono::minutes(dropFile.minutesLeft);
    tack::InstallSignalHandlers();
    tack::PrepareForNoMemory();
    tack::TextReader reader;
    int exitCode = 0;
    if (!OpenScreenFile(reader, screenFile, exitCode)) return exitCode;
    return tack::RunConsoleProgram(
        [&](tack::Console& console) { return tack::ViewScreenFile(console, reader); }, &options);
}

}  // namespace

int main(int argc, char** argv) {
    if (tack::ShowHelpOrVersion(argc, argv, "tackvue", kUsage)) return 0;
    constexpr std::string_view kDoorOption = "--door=";
    if (argc >= 2 && std::string_view(argv[1]).substr(0, kDoorOption.size()) == kDoorOption) {
        if (argc < 3) return Refuse("--door=DROPFILE needs the screen file to show");
        return RunDoor(std::string_view(argv[1]).substr(kDoorOption.size()), argv[2]);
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
    if (!OpenScreenFile(reader, argv[1], exitCode)) return exitCode;
    return tack::RunConsoleProgram(
        [&](tack::Console& console) { return tack::ViewScreenFile(console, reader); });
}
