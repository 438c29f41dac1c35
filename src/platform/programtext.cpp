/*
 * Builds a program's plain messages as whole strings and sends them through WriteAll, which does
 * the writing for the rest. A failure on standard output becomes a complaint on standard error and
 * exit code 1; a complaint that cannot be written is dropped, as nothing looks at its result.
 */
#include "platform/programtext.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tack {

namespace {

int WriteOut(const Program& program, std::string_view text) {
    if (WriteAll(STDOUT_FILENO, text)) return 0;
    const char* reason = errno != 0 ? std::strerror(errno) : "nothing written";
    Complain(program.name, std::string("write error: ") + reason);
    return 1;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes, HangUp hangUp) {
    // MSG_NOSIGNAL holds back SIGPIPE for one send, but send works on sockets alone. On another
    // descriptor the first send gives ENOTSOCK, and the same turn and those after it use write.
    bool socket = hangUp == HangUp::kFailsWrite;
    while (!bytes.empty()) {
        ssize_t count = socket ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : -1;
        if (count < 0 && socket && errno == ENOTSOCK) socket = false;
        if (!socket) count = write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A write that returns 0 need not set errno, so an old value is cleared here; WriteOut
            // then says "nothing written" instead of an unrelated reason.
            if (count == 0) errno = 0;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::string ComplaintLine(std::string_view programName, std::string_view message) {
    std::string line(programName);
    line += ": ";
    line += message;
    line += "\n";
    return line;
}

void Complain(std::string_view programName, std::string_view message) {
    WriteAll(STDERR_FILENO, ComplaintLine(programName, message));
}

int RefuseArguments(const Program& program, std::string_view problem) {
    std::string text = ComplaintLine(program.name, problem);
    text += "Try '";
    text += program.name;
    text += " --help' for more.\n";
    WriteAll(STDERR_FILENO, text);
    return 1;
}

std::string VersionText(std::string_view programName) {
    std::string text(programName);
    text += " (tack) " TACK_VERSION
            "\n"
            "Copyright (C) 2026 The tack developers.\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n";
    return text;
}

int ShowUsage(const Program& program) { return WriteOut(program, program.usage); }

int ShowVersion(const Program& program) { return WriteOut(program, VersionText(program.name)); }

}  // namespace tack
