#include "view/door.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <vector>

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

bool ParseNumber(std::string_view text, int& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ReadDropFile(const FsPath& path, DropFile& dropFile, std::string& reason) {
    const std::string shown = ShownName(path);
    int fd = open(path.bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = "cannot read the drop file " + shown;
        return false;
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
                            {9, "minutes left", &dropFile.minutesLeft},
                            {10, "emulation", &dropFile.emulation},
                            {11, "node", &dropFile.node}};
    for (const Field& field : fields) {
        if (!ParseNumber(lines[static_cast<std::size_t>(field.line - 1)], *field.value)) {
            reason = "line " + std::to_string(field.line) + " of the drop file " + shown +
                     " (the " + field.what + ") is not a number";
            return false;
        }
    }
    if (kind < 0 || kind > 2) {
        reason = "line 1 of the drop file " + shown + " names no connection kind (0, 1 or 2)";
        return false;
    }
    dropFile.kind = static_cast<ConnectionKind>(kind);
    return true;
}

}  // namespace tack
