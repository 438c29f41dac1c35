// File names as the programs see them (code page 437 text, "\" or "/" between
// directories, DOS letter case rules) and as the file system stores them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tack {

// A name as the file system stores it: its own bytes (UTF-8 as a rule),
// whatever they spell. Names inside the programs are code page 437 text; the
// two meet only through the functions below, so neither is taken for the other.
struct FsPath {
    std::string bytes;
    bool operator==(const FsPath&) const = default;
};

// A name typed by the user or held by a file (code page 437, "\" or "/"
// between directories) as a file system path: UTF-8, "/" between directories.
FsPath ToFsPath(std::string_view name);
// A name from the command line keeps its own bytes; only "\" becomes "/".
FsPath ArgumentPath(std::string_view argument);
// A name read from the file system turned into code page 437 for showing ("?"
// where code page 437 cannot spell a character).
std::string FromFsName(std::string_view fsName);
std::string ShownName(const FsPath& path);

// The existing file that a path names under the DOS case rules: the path as
// given when it exists, otherwise each part that has exactly one entry equal
// to it but for the case of a to z is taken as that entry. When nothing
// matches, the path is returned unchanged.
FsPath FindCaseBlind(const FsPath& path);
// The one entry of an open folder equal to part but for the case of a to z
// (false when there is none, or more than one).
bool FindCaseVariant(int folderFd, std::string_view part, std::string& found);

// Expands a path to a full one: the current directory (its own bytes) in
// front of a relative path, "." and ".." resolved, letters keeping their case.
FsPath ExpandPath(const FsPath& path);

// Matches a file name against a DOS mask with "*" and "?", ignoring case;
// "*.*" matches every name, with or without a point.
bool MatchesMask(std::string_view name, std::string_view mask);

// The ordinary files (regular files and links to them; no directories,
// devices or hidden files) of a directory matching a mask, in directory
// order, as code page 437 names. A missing directory gives no names.
std::vector<std::string> ListOrdinaryFiles(std::string_view directory, std::string_view mask);

}  // namespace tack
