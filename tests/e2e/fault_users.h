// The second user of the security cases: root runs the programs, another
// user (uid 65534, played with setpriv) attacks them from a folder both can
// reach. The cases skip, saying why, without root or setpriv.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "fault_support.h"

namespace tack::fault {

inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Why the case cannot run here, or "" when it can.
inline std::string WhyNotAsTwoUsers() {
    if (geteuid() != 0) return "needs root, to play a second user with setpriv";
    if (access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is not installed";
    return "";
}

// Starts a shell script as the other user in directory; its standard output
// goes to outPath. Returns at once.
inline pid_t StartAsOtherUser(const std::string& script, const fs::path& directory,
                              const fs::path& outPath) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int null = open("/dev/null", O_RDWR);
        if (out < 0 || null < 0) _exit(126);
        dup2(null, 0);
        dup2(out, 1);
        dup2(null, 2);
        execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
              "/bin/sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

inline int RunAsOtherUser(const std::string& script, const fs::path& directory) {
    pid_t child = StartAsOtherUser(script, directory, "/dev/null");
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a helper started by StartAsOtherUser; its standard output.
inline std::string WaitForOtherUser(pid_t child, const fs::path& outPath) {
    int status = 0;
    waitpid(child, &status, 0);
    return ReadFile(outPath);
}

// One entry of an access ACL: its tag (user:: 0x01, user:ID 0x02, group::
// 0x04, mask 0x10, other 0x20), its rwx bits and the id (0xFFFFFFFF for none).
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};

// An access ACL in the kernel's form, as system.posix_acl_access holds it.
inline std::string AccessAcl(std::initializer_list<AclEntry> entries) {
    std::string acl(4, '\0');
    acl[0] = 2;  // version
    for (const AclEntry& entry : entries) {
        acl.append(reinterpret_cast<const char*>(&entry.tag), 2);
        acl.append(reinterpret_cast<const char*>(&entry.permissions), 2);
        acl.append(reinterpret_cast<const char*>(&entry.id), 4);
    }
    return acl;
}

class SharedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why = WhyNotAsTwoUsers();
        if (!why.empty()) GTEST_SKIP() << why;
        // The scratch folder itself must be reachable by the other user.
        chmod(scratch.path.c_str(), 0755);
        folder = scratch / "shared";
        fs::create_directory(folder);
        otherUsersGenerator = OtherUsersCopy("tackgen");
    }
    // A copy of a program of the build that the other user can run: the
    // build tree may sit where the other user cannot reach it.
    fs::path OtherUsersCopy(const std::string& program) const {
        fs::path copy = scratch / program;
        if (!fs::exists(copy)) fs::copy_file(Program(program), copy);
        chmod(copy.c_str(), 0755);
        return copy;
    }
    ScratchDirectory scratch;
    fs::path folder;
    fs::path otherUsersGenerator;
};

}  // namespace tack::fault
