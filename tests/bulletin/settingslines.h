// The lines of settings files as the tests spell them out: the four comment
// lines that both writers put first, and whole files joined with CR LF.
#pragma once

#include <string>
#include <vector>

namespace tack::testing {

inline const std::vector<std::string> kSettingsComments = {
    "; Use the \";\" to Comment out Lines.  Place the  \";\" at the beginning",
    "; of a line to Comment the entire Line.  If placed after a Command",
    "; the rest of the line will be commented out.",
    ";",
};

// The four comment lines, then the data lines.
inline std::vector<std::string> SettingsLines(const std::vector<std::string>& dataLines) {
    std::vector<std::string> lines = kSettingsComments;
    lines.insert(lines.end(), dataLines.begin(), dataLines.end());
    return lines;
}

// The lines each ended by CR LF, as the writers write them.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace tack::testing
