// File names as the programs see them (code page 437 text, "\" or "/" between
// directories, DOS letter case rules) and as the file system stores them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tack {

// A program's name for a file turned into a file system path: UTF-8, "\" as "/".
std::string ToFsPath(std::string_view name);
// A name read from the file system turned back into code page 437 ("?" where
// code page 437 cannot spell a character).
std::string FromFsName(std::string_view fsName);

// The existing file that a path names under the DOS case rules: the path as
// given when it exists, otherwise each part that has exactly one entry equal
// to it but for the case of a to z is taken as that entry. When nothing
// matches, the path is returned unchanged.
std::string FindCaseBlind(const std::string& fsPath);

// Expands a name to a full path: the current directory in front of a relative
// name, "." and ".." resolved, letters keeping their case. Code page 437 in
// and out, "/" between directories.
std::string ExpandPath(std::string_view name);

// Matches a file name against a DOS mask with "*" and "?", ignoring case;
// "*.*" matches every name, with or without a point.
bool MatchesMask(std::string_view name, std::string_view mask);

// The ordinary files (regular files and links to them; no directories,
// devices or hidden files) of a directory matching a mask, in directory
// order, as code page 437 names. A missing directory gives no names.
std::vector<std::string> ListOrdinaryFiles(std::string_view directory, std::string_view mask);

}  // namespace tack
