// Texts as the tests spell them: lines joined and cut at CR LF (the line end
// of every file the programs write), a text repeated, and bytes shown
// readably in a failure message. For the tests and the fuzz targets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tack {

// The lines, each ended by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes.append(line).append("\r\n");
    return bytes;
}

// The lines of bytes, cut at each CR LF; a last line without one counts too
// (EndsWithLineEnd tells whether there is one).
inline std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find("\r\n");
        lines.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 2);
    }
    return lines;
}

// Whether every line of bytes ends with CR LF (an empty text has no line).
inline bool EndsWithLineEnd(std::string_view bytes) {
    return bytes.empty() || (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n");
}

// The text count times over.
inline std::string Repeat(std::string_view text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated.append(text);
    return repeated;
}

// Bytes as readable text: a control byte (0-31, 127) as ^ and its letter.
inline std::string Shown(std::string_view bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        if (c < 32 || c == 127) {
            shown.append(1, '^').append(1, static_cast<char>(c ^ 64));
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace tack
