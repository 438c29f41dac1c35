/*
 * Looks up who a user is in the system's accounts and who owns an open file. UserName and
 * HasUserName share one lookup, where an empty string means no name was found, also when the
 * lookup failed.
 */
#include "platform/owners.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tack {

namespace {

// The account's name, or empty when there is none.
std::string AccountName(unsigned uid) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest; 1024 is then a first try.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int error =
            getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles until it has reached 1 MiB.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return found != nullptr && found->pw_name != nullptr ? std::string(found->pw_name)
                                                             : std::string();
    }
}

}  // namespace

std::string UserName(unsigned uid) {
    std::string name = AccountName(uid);
    return name.empty() ? std::to_string(uid) : name;
}

bool HasUserName(unsigned uid) { return !AccountName(uid).empty(); }

FileOwnership OwnershipOf(int fd) {
    struct stat status {};
    // known stays false here, so the owner 0 does not mean root.
    if (fd < 0 || fstat(fd, &status) != 0) return {};
    return {true, status.st_uid, status.st_gid, (status.st_mode & (S_IWGRP | S_IWOTH)) != 0};
}

unsigned CurrentUser() { return geteuid(); }

}  // namespace tack
