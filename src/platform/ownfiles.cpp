#include "platform/ownfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/textfile.h"

namespace tack {

namespace {

const char* DirectoryName(const std::string& directory) {
    return directory.empty() ? "." : directory.c_str();
}

bool IsOwnRegularFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

bool SameFile(const struct stat& status, const OwnFile& file) {
    return static_cast<std::uint64_t>(status.st_dev) == file.device &&
           static_cast<std::uint64_t>(status.st_ino) == file.inode;
}

// The first bytes of a file opened without following a link; false when it
// is no longer the regular file that status describes.
bool ReadHead(int directoryFd, const char* name, const struct stat& status, std::size_t size,
              std::string& head) {
    int fd = openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {};
    bool same = fstat(fd, &opened) == 0 && IsOwnRegularFile(opened) &&
                opened.st_dev == status.st_dev && opened.st_ino == status.st_ino;
    head.assign(size, '\0');
    std::size_t got = 0;
    while (same && got < size) {
        ssize_t count = read(fd, head.data() + got, size - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) same = false;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    head.resize(got);
    close(fd);
    return same;
}

}  // namespace

std::vector<OwnFile> FindOwnFiles(const std::string& directory, std::string_view prefix,
                                  std::string_view suffix, std::size_t headSize,
                                  const std::function<bool(std::string_view name)>& wanted) {
    std::vector<OwnFile> files;
    DIR* dir = opendir(DirectoryName(directory));
    if (dir == nullptr) return files;
    int directoryFd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix) || (wanted && !wanted(name))) {
            continue;
        }
        struct stat status {};
        if (fstatat(directoryFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !IsOwnRegularFile(status)) {
            continue;
        }
        OwnFile file;
        if (!ReadHead(directoryFd, entry->d_name, status, headSize, file.head)) continue;
        file.name = name;
        file.device = static_cast<std::uint64_t>(status.st_dev);
        file.inode = static_cast<std::uint64_t>(status.st_ino);
        files.push_back(std::move(file));
    }
    closedir(dir);
    return files;
}

// Between the look and the removal no one but a user who may write the
// directory can put another file under the name, and such a user may remove
// the entry anyway: the look keeps the removal to what was found.
int RemoveOwnFile(const std::string& directory, const OwnFile& file) {
    int directoryFd = open(DirectoryName(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) return DosErrorFromErrno(errno);
    struct stat status {};
    int error = 0;
    if (fstatat(directoryFd, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsOwnRegularFile(status) && SameFile(status, file) &&
        unlinkat(directoryFd, file.name.c_str(), 0) != 0 && errno != ENOENT) {
        error = DosErrorFromErrno(errno);
    }
    close(directoryFd);
    return error;
}

}  // namespace tack
