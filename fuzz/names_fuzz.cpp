// File names from outside (typed, read from a settings file or from a
// directory) on any bytes: a code page 437 name survives the way to the file
// system and back, the way there is valid UTF-8, the mask matching agrees
// with a plain table-driven matcher, and an expanded path is absolute, holds
// no "." or ".." part and expands to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/paths.h"

namespace {

using namespace tack;

using fuzz::Fail;
using fuzz::Planted;

char Lower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character;
}

// "?" one character, "*" any run, letters a to z in either case: the table
// of which name prefixes match which mask prefixes, one name row at a time.
bool Matches(std::string_view name, std::string_view mask) {
    std::vector<char> row(mask.size() + 1, 0);
    row[0] = 1;
    for (std::size_t m = 1; m <= mask.size(); ++m) row[m] = mask[m - 1] == '*' && row[m - 1];
    std::vector<char> next(mask.size() + 1, 0);
    for (std::size_t n = 1; n <= name.size(); ++n) {
        next[0] = 0;
        for (std::size_t m = 1; m <= mask.size(); ++m) {
            char wanted = mask[m - 1];
            if (wanted == '*') {
                next[m] = next[m - 1] || row[m];
            } else {
                next[m] = (wanted == '?' || Lower(wanted) == Lower(name[n - 1])) && row[m - 1];
            }
        }
        row.swap(next);
    }
    return row[mask.size()];
}

bool MatchesAsDos(std::string_view name, std::string_view mask) {
    if (mask == "*.*" || Matches(name, mask)) return true;
    return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos &&
           Matches(name, mask.substr(0, mask.size() - 2));
}

void CheckExpanded(const std::string& path) {
    if (path.empty() || path[0] != '/') Fail("expanded path not absolute");
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part == "." || part == "..") Fail("expanded path holds . or ..");
        if (part.empty() && end != path.size()) Fail("expanded path holds an empty part");
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 600) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t cut = bytes.size() * data[0] / 256;
    std::string_view name = bytes.substr(0, cut);
    std::string_view mask = bytes.substr(cut);

    // The planted faults: "?" matching no character as well, and ".." left in an expanded path.
    bool matches = MatchesMask(name, mask);
    if (Planted("question-mark-optional") && !matches && mask.find('?') != std::string_view::npos) {
        std::string shorter(mask);
        shorter.erase(shorter.find('?'), 1);
        matches = MatchesMask(name, shorter);
    }
    if (matches != MatchesAsDos(name, mask)) Fail("mask matching differs");

    std::string fsPath = ToFsPath(bytes).bytes;
    if (!fuzz::IsUtf8(fsPath)) Fail("file system path not UTF-8");
    if (bytes.find('\0') == std::string_view::npos) {
        std::string slashed(bytes);
        for (char& character : slashed) {
            if (character == '\\') character = '/';
        }
        if (FromFsName(fsPath) != slashed) Fail("name changed on its way to the file system");
    }
    if (FromFsName(bytes).size() > bytes.size()) Fail("name read back grew");

    if (bytes.find('\0') == std::string_view::npos) {
        FsPath expanded = ExpandPath(FsPath{std::string(bytes)});
        if (Planted("dot-dot-kept") && bytes.find("..") != std::string_view::npos) {
            expanded.bytes += "/..";
        }
        CheckExpanded(expanded.bytes);
        if (ExpandPath(expanded) != expanded) Fail("expanding twice differs");
    }
    return 0;
}
