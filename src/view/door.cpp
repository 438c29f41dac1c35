#include "view/door.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace tack {

namespace {

// A drop file is a few hundred bytes; more than this is not one.
constexpr std::size_t kLargestDropFile = 64 * 1024;

// The lines of the text, ended by CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        std::size_t next = end + 1;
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
    if (end != text.data() + text.size()) return false;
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
    if (kind < 0 || kind > 2) {
        reason = "line 1 of the drop file " + shown + " names no connection kind (0, 1 or 2)";
        return false;
    }
    dropFile.kind = static_cast<ConnectionKind>(kind);
    return true;
}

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
    length = sizeof listening;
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
    const auto countable = (Clock::time_point::max() - now) / std::chrono::minutes(1);
    if (minutesLeft >= countable) return Clock::time_point::max();
    return now + std::chrono::minutes(minutesLeft);
}

}  // namespace tack
