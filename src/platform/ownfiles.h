// Files that a program made itself, found again in a directory and removed
// without harm: never through a symbolic link, never a file of another user.
// Names here are file system paths and names, as the file system stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tack {

// A regular file of the user the program runs as.
struct OwnFile {
    std::string name;  // the directory entry
    std::string head;  // the file's first bytes
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The regular files of a directory ("" is the current one) that belong to the
// user the program runs as and whose names start with prefix and end with
// suffix, each with its first headSize bytes. Symbolic links, other kinds of
// files and files that cannot be read are left out; a directory that cannot
// be read gives none. When wanted is given, only the names it accepts are
// looked at (so that a caller who knows most names need not read them).
std::vector<OwnFile> FindOwnFiles(const std::string& directory, std::string_view prefix,
                                  std::string_view suffix, std::size_t headSize,
                                  const std::function<bool(std::string_view name)>& wanted = {});

// Removes the file when its name in the directory still stands for the same
// file. Returns 0 (also when the name is gone or names another file now) or
// the DOS error.
int RemoveOwnFile(const std::string& directory, const OwnFile& file);

}  // namespace tack
