// A fresh folder for one test, removed with everything below it when the test
// ends. The folder's own permissions are given back before it goes, so a test
// may take them away.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/files.h"

namespace tack {

struct ScopedTempDir {
    std::filesystem::path path;  // empty when no folder could be made
    pid_t maker = getpid();      // a child forked meanwhile, ending, leaves the folder alone

    // The folder is /tmp/NAME-XXXXXX, NAME saying whose it is.
    explicit ScopedTempDir(const std::string& name = "tack") {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~ScopedTempDir() {
        if (path.empty() || getpid() != maker) return;
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    // The path of name inside the folder.
    std::string File(const std::string& name) const { return (path / name).string(); }
    // Writes the file name in the folder with exactly these bytes.
    void Put(const std::string& name, const std::string& bytes) const {
        WriteFile(File(name), bytes);
    }
    // The names in the folder (not below it), sorted.
    std::vector<std::string> Names() const {
        std::set<std::string> names = tack::Names(path);
        return {names.begin(), names.end()};
    }
    // The bytes of the file name in the folder; empty when it cannot be read.
    std::string Get(const std::string& name) const { return ReadFile(File(name)); }
};

// A folder of this test process's own, made at its first use and removed at
// the process's end: a file a test writes under a fixed name meets no other
// test, no earlier run and no other user's run.
inline const ScopedTempDir& ProcessTempDir() {
    static const ScopedTempDir folder("tack-test");
    return folder;
}

// The current directory moved into a fresh folder while this lives; moved
// back before the folder is removed.
struct ScopedWorkingDir {
    ScopedTempDir folder;
    std::filesystem::path previous = std::filesystem::current_path();

    explicit ScopedWorkingDir(const std::string& name = "tack") : folder(name) {
        if (!folder.path.empty()) std::filesystem::current_path(folder.path);
    }
    ~ScopedWorkingDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;
};

}  // namespace tack
