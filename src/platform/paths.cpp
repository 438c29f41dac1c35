/*
 * Turns DOS-style names into file system paths and back, and finds files as DOS would: backslashes
 * separate directories, letter case does not matter and masks may hold wildcards. ToFsPath makes a
 * UTF-8 path of a code page 437 name, and FindCaseBlind then looks for the spelling that exists on
 * disk. ListOrdinaryFiles takes its directory through both and matches the mask against names
 * turned back into code page 437.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/cp437.h"

namespace tack {

namespace {

bool EqualIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerAscii(left[i]) != LowerAscii(right[i])) return false;
    }
    return true;
}

// lstat does not follow links, so a symbolic link whose target is gone still exists here.
bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Empty parts are left out: "/a//b/" gives a and b. A caller that needs the leading or trailing
// slash has to put it back.
std::vector<std::string> SplitParts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::string JoinPath(const std::string& directory, const std::string& part) {
    // An empty directory is the current one; a slash here would move the part to the root.
    if (directory.empty()) return part;
    if (directory.back() == '/') return directory + part;
    return directory + "/" + part;
}

// The one entry of a directory equal to part but for the case of a to z.
bool FindEntry(const std::string& directory, const std::string& part, std::string& found) {
    int folder =
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    bool one = FindCaseVariant(folder, part, found);
    close(folder);
    return one;
}

// Remembers only the latest star. On a mismatch that star takes one more character and the mask
// resumes behind it: for "acbb" and "a*b" the star first takes "c", then "cb", so that the last b
// meets the end of the mask.
bool MatchFrom(std::string_view name, std::string_view mask) {
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // A "*" of the mask is a wildcard even where the name holds a "*".
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace

// Reads on after a match, because a second one makes the name ambiguous: with Readme and README
// both present, readme gives false. found may have been overwritten by then, so it counts only
// when the result is true.
bool FindCaseVariant(int folderFd, std::string_view part, std::string& found) {
    // closedir also closes the descriptor given to fdopendir, so the listing gets one of its own
    // and folderFd stays open for the caller.
    int listed = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return false;
    DIR* dir = fdopendir(listed);
    if (dir == nullptr) {
        close(listed);
        return false;
    }
    int matches = 0;
    while (dirent* entry = readdir(dir)) {
        if (EqualIgnoringCase(entry->d_name, part)) {
            found = entry->d_name;
            ++matches;
        }
    }
    closedir(dir);
    return matches == 1;
}

FsPath ToFsPath(std::string_view name) { return ArgumentPath(Cp437ToUtf8(name)); }

FsPath ArgumentPath(std::string_view argument) {
    FsPath path{std::string(argument)};
    for (char& character : path.bytes) {
        if (character == '\\') character = '/';
    }
    return path;
}

std::string FromFsName(std::string_view fsName) { return Utf8ToCp437(fsName); }

std::string ShownName(const FsPath& path) { return FromFsName(path.bytes); }

FsPath FindCaseBlind(const FsPath& path) {
    const std::string& fsPath = path.bytes;
    // The exact spelling goes first, so files whose names differ only in case can each be reached.
    if (fsPath.empty() || Exists(fsPath)) return path;
    std::vector<std::string> parts = SplitParts(fsPath);
    std::string resolved = fsPath.front() == '/' ? "/" : "";
    bool matching = true;
    for (const std::string& part : parts) {
        std::string next = JoinPath(resolved, part);
        // After the first part without a single match, the rest is joined without a look at the
        // disk. A new file's path thus still gets the true spelling of its existing directories.
        if (matching && !Exists(next)) {
            std::string found;
            if (part != "." && part != ".." && FindEntry(resolved, part, found)) {
                next = JoinPath(resolved, found);
            } else {
                matching = false;  // the rest stands as given
            }
        }
        resolved = next;
    }
    // SplitParts lost the trailing slash; the root already ends in one and must not become "//".
    if (fsPath.back() == '/' && resolved.back() != '/') resolved += '/';
    return FsPath{resolved};
}

// Resolves "." and ".." in the text alone, without looking at links: "/a/link/../b" becomes "/a/b"
// wherever link points. A ".." at the root stays there.
FsPath ExpandPath(const FsPath& name) {
    std::string path = name.bytes;
    if (path.empty() || path.front() != '/') {
        char* cwd = getcwd(nullptr, 0);
        // A working directory that was removed has no full name: the name stays
        // relative to it, so that opening it fails as in a missing directory.
        if (cwd == nullptr) return name;
        path = std::string(cwd) + "/" + path;
        free(cwd);
    }
    std::vector<std::string> kept;
    for (std::string& part : SplitParts(path)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string expanded;
    for (const std::string& part : kept) expanded.append(1, '/').append(part);
    if (expanded.empty()) expanded.assign(1, '/');
    return FsPath{expanded};
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Taken as a plain pattern, "*.*" would demand a point in the name.
    if (mask == "*.*") return true;
    if (MatchFrom(name, mask)) return true;
    // As on DOS, "NAME.*" also matches a name without a point.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return MatchFrom(name, mask.substr(0, mask.size() - 2));
    }
    return false;
}

std::vector<std::string> ListOrdinaryFiles(std::string_view directory, std::string_view mask) {
    std::vector<std::string> names;
    std::string fsDirectory = directory.empty() ? "." : FindCaseBlind(ToFsPath(directory)).bytes;
    DIR* dir = opendir(fsDirectory.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        // Leaves out "." and ".." along with the hidden files.
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        // Without AT_SYMLINK_NOFOLLOW a link to a regular file is listed too, while a broken link
        // fails and is skipped.
        if (fstatat(dirfd(dir), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        std::string name = FromFsName(entry->d_name);
        if (MatchesMask(name, mask)) names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

}  // namespace tack
