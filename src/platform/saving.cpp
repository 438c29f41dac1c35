#include "platform/saving.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/failure.h"
#include "platform/owners.h"
#include "platform/signals.h"

namespace tack {

namespace {

constexpr std::string_view kTempMarker = ".tack~";
constexpr std::size_t kRandomLetters = 12;
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kMaxLinks = 40;
constexpr int kNewFileAttempts = 100;
constexpr const char* kAccessAcl = "system.posix_acl_access";

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value = -1) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }
    void Reset(int value = -1) {
        if (fd >= 0) close(fd);
        fd = value;
    }
    void Take(Descriptor& other) { Reset(std::exchange(other.fd, -1)); }
    int Release() { return std::exchange(fd, -1); }
};

// The name through which a descriptor can be opened again, as the same file.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A folder that others can write: world- or group-writable, sticky or not.
bool OthersMayWrite(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Whether a name found in a folder may be followed, opened or replaced: in a
// folder that others can write, only one of the user's or the folder owner's.
bool MayUse(const struct stat& folder, const struct stat& entry) {
    return !OthersMayWrite(folder) || entry.st_uid == geteuid() || entry.st_uid == folder.st_uid;
}

// Why a name in a folder that others can write is left alone, and what to do instead.
std::string Refusal(const std::string& shownPath, const struct stat& entry) {
    std::string text = ShownName(FsPath{shownPath});
    std::string owner = FromFsName(UserName(entry.st_uid));
    if (S_ISLNK(entry.st_mode)) {
        text += " is a link of " + owner + "'s, in a folder that others can write:";
        text += " it is not followed.";
    } else {
        text += " belongs to " + owner + ", in a folder that others can write:";
        text += S_ISREG(entry.st_mode) ? " it is not replaced." : " it is not written.";
    }
    return text + " Remove it or save under another name.";
}

// A path as the messages show it, built part by part as the walk goes.
std::string Joined(const std::string& where, std::string_view part) {
    if (where.empty()) return std::string(part);
    if (where.back() == '/') return where + std::string(part);
    return where + "/" + std::string(part);
}

std::string Parent(const std::string& where) {
    if (where.empty() || where == ".." || where.ends_with("/..")) return Joined(where, "..");
    std::size_t slash = where.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : where.substr(0, slash);
}

// One part of a path still to walk; a part the user typed is also found in
// another letter case, a part of a link's target only as it stands.
struct Part {
    std::string name;
    bool caseBlind = false;
};

// Puts the parts of a path in front of those still to walk ("." and empty
// parts left out).
void PushParts(std::deque<Part>& parts, std::string_view path, bool caseBlind) {
    std::vector<Part> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = std::min(path.find('/', start), path.size());
        std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") found.push_back({std::string(part), caseBlind});
        start = slash + 1;
    }
    parts.insert(parts.begin(), found.begin(), found.end());
}

// Opens an entry of a folder as itself (a link stays a link); a typed part
// that does not exist is looked for in another letter case.
int OpenEntry(int folderFd, Part& part) {
    int fd = openat(folderFd, part.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !part.caseBlind) return fd;
    std::string found;
    if (!FindCaseVariant(folderFd, part.name, found)) {
        errno = ENOENT;
        return -1;
    }
    part.name = found;
    return openat(folderFd, part.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// What the link open as fd holds; false on a failure (errno set).
bool ReadLink(int fd, std::string& linked) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t size = readlinkat(fd, "", buffer.data(), buffer.size());
        if (size < 0) return false;
        if (static_cast<std::size_t>(size) < buffer.size()) {
            linked.assign(buffer.data(), static_cast<std::size_t>(size));
            return true;
        }
        if (buffer.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 4);
    }
}

// The DOS error of a folder on the way that could not be entered.
int FolderError(int errnoValue) {
    return errnoValue == ENOENT ? kErrorPathNotFound : DosErrorFromErrno(errnoValue);
}

// The descriptor that a name such as /dev/stdout, /dev/fd/N or
// /proc/self/fd/N stands for: its process (-1 when the name is no such one)
// and its number.
struct DescriptorName {
    pid_t process = -1;
    int number = -1;
};

// The descriptor that name in an open folder stands for, when the folder is
// /proc/PID/fd or /proc/PID/task/TID/fd.
DescriptorName DescriptorIn(int folderFd, const std::string& name) {
    if (!AllDigits(name) || name.size() > 9) return {};
    struct statfs system {};
    if (fstatfs(folderFd, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return {};
    char folder[PATH_MAX];
    ssize_t size = readlink(ProcPath(folderFd).c_str(), folder, sizeof folder);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof folder) return {};
    std::string_view rest(folder, static_cast<std::size_t>(size));
    if (!rest.starts_with("/proc/") || !rest.ends_with("/fd") || rest.size() < 10) return {};
    rest = rest.substr(6, rest.size() - 9);
    std::string_view process = rest.substr(0, rest.find('/'));
    std::string_view task = rest.substr(process.size());
    if (!AllDigits(process)) return {};
    if (!task.empty() && (!task.starts_with("/task/") || !AllDigits(task.substr(6)))) return {};
    return {static_cast<pid_t>(std::atoi(std::string(process).c_str())), std::atoi(name.c_str())};
}

// Where a name to save leads: a folder held open, a name in it, and what
// stands there now.
struct SaveTarget {
    Descriptor folder;
    struct stat folderStatus {};
    std::string name;
    Descriptor entry;  // what stands at the name, as itself; none for a new file
    struct stat entryStatus {};
    DescriptorName descriptor;  // the name is an open descriptor's
};

// Follows a path part by part from the root or the working directory, each
// folder opened from the one before and never looked up by its path again.
// Links are followed by hand, under the rule of folders that others can
// write. Returns 0 or the DOS error (a refusal with its reason).
int FindSaveTarget(const std::string& path, bool caseBlind, SaveTarget& target,
                   std::string& refusal) {
    bool fromRoot = path.front() == '/';
    target.folder.Reset(open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (target.folder.fd < 0) return FolderError(errno);
    std::string where = fromRoot ? "/" : "";
    std::deque<Part> parts;
    PushParts(parts, path, caseBlind);
    bool namesFolder = path.back() == '/';
    int links = 0;
    for (;;) {
        if (fstat(target.folder.fd, &target.folderStatus) != 0) return FolderError(errno);
        // A removed folder (a working directory, say) can still be looked at.
        if (target.folderStatus.st_nlink == 0) return kErrorPathNotFound;
        if (parts.empty()) return kErrorAccessDenied;  // a folder where a file was wanted
        Part part = std::move(parts.front());
        parts.pop_front();
        bool last = parts.empty() && !namesFolder;
        if (part.name == "..") {
            if (last) return kErrorAccessDenied;
            Descriptor up(openat(target.folder.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (up.fd < 0) return FolderError(errno);
            target.folder.Take(up);
            where = Parent(where);
            continue;
        }
        if (last) {
            target.descriptor = DescriptorIn(target.folder.fd, part.name);
            if (target.descriptor.number >= 0) {
                target.name = part.name;
                return 0;
            }
        }
        Descriptor entry(OpenEntry(target.folder.fd, part));
        if (entry.fd < 0) {
            if (!last) return FolderError(errno);
            if (errno != ENOENT) return DosErrorFromErrno(errno);
            target.name = part.name;  // a new file
            return 0;
        }
        struct stat status {};
        if (fstat(entry.fd, &status) != 0) return DosErrorFromErrno(errno);
        std::string shown = Joined(where, part.name);
        // Folders on the way are the path's own; what a link says and what
        // the last name is can be planted there by anyone who may write.
        if ((last || S_ISLNK(status.st_mode)) && !MayUse(target.folderStatus, status)) {
            refusal = Refusal(shown, status);
            return kErrorAccessDenied;
        }
        if (S_ISLNK(status.st_mode)) {
            std::string linked;
            if (++links > kMaxLinks) return kErrorPathNotFound;
            if (!ReadLink(entry.fd, linked)) return DosErrorFromErrno(errno);
            if (linked.empty()) return kErrorFileNotFound;
            if (last) namesFolder = linked.back() == '/';
            PushParts(parts, linked, false);
            if (linked.front() == '/') {
                target.folder.Reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (target.folder.fd < 0) return FolderError(errno);
                where.assign(1, '/');
            }
            continue;
        }
        if (!last) {
            if (!S_ISDIR(status.st_mode)) return kErrorPathNotFound;
            target.folder.Take(entry);
            where = shown;
            continue;
        }
        if (S_ISDIR(status.st_mode)) return kErrorAccessDenied;
        target.name = part.name;
        target.entry.Take(entry);
        target.entryStatus = status;
        return 0;
    }
}

// Opens what stands at a name again, as the very file that was looked at
// (found, a path descriptor, with its status): through that descriptor, or
// where /proc is missing by its name (never through a link) when it is still
// the same file.
int OpenAgain(int folderFd, const std::string& name, int found, const struct stat& status,
              int flags) {
    int fd = open(ProcPath(found).c_str(), flags | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = openat(folderFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !SameFile(opened, status))) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// The descriptor of a name such as /dev/stdout: this process's own is taken
// itself, so that a shell's ">>" and its offset hold.
int OpenDescriptor(const SaveTarget& target) {
    if (target.descriptor.process == getpid()) {
        return fcntl(target.descriptor.number, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
    return openat(target.folder.fd, target.name.c_str(),
                  O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
}

// The owner, group, mode and attributes of the file a new one replaces, all
// read from the one file that was looked at: opened again for reading, or
// through its descriptor's name where it may not be read.
ReplacedFile ReadReplacedFile(const SaveTarget& target) {
    const struct stat& found = target.entryStatus;
    ReplacedFile replaced{found.st_mode & 07777, found.st_uid, found.st_gid, {}};
    Descriptor file(OpenAgain(target.folder.fd, target.name, target.entry.fd, found,
                              O_RDONLY | O_NONBLOCK | O_NOCTTY));
    const std::string path = ProcPath(target.entry.fd);
    auto list = [&](char* names, std::size_t size) {
        return file.fd >= 0 ? flistxattr(file.fd, names, size)
                            : listxattr(path.c_str(), names, size);
    };
    auto get = [&](const char* attribute, void* value, std::size_t size) {
        return file.fd >= 0 ? fgetxattr(file.fd, attribute, value, size)
                            : getxattr(path.c_str(), attribute, value, size);
    };
    ssize_t namesSize = list(nullptr, 0);
    if (namesSize <= 0) return replaced;
    std::string names(static_cast<std::size_t>(namesSize), '\0');
    namesSize = list(names.data(), names.size());
    for (std::size_t at = 0; namesSize > 0 && at < static_cast<std::size_t>(namesSize);) {
        const char* attribute = names.c_str() + at;
        at += std::strlen(attribute) + 1;
        ssize_t valueSize = get(attribute, nullptr, 0);
        if (valueSize < 0) continue;
        std::string value(static_cast<std::size_t>(valueSize), '\0');
        valueSize = get(attribute, value.data(), value.size());
        if (valueSize < 0) continue;
        value.resize(static_cast<std::size_t>(valueSize));
        replaced.attributes.emplace_back(attribute, std::move(value));
    }
    return replaced;
}

// The permissions an access ACL gives the owning group: its group entry
// within its mask (a copy that cannot carry the ACL must give no more).
unsigned AclGroupBits(const std::string& acl, unsigned groupBits) {
    constexpr std::uint16_t kGroupObject = 0x04;
    constexpr std::uint16_t kMask = 0x10;
    constexpr std::size_t kHeader = 4;
    constexpr std::size_t kEntry = 8;
    unsigned group = groupBits;
    unsigned mask = 7;
    for (std::size_t at = kHeader; at + kEntry <= acl.size(); at += kEntry) {
        std::uint16_t tag = 0;
        std::uint16_t permissions = 0;
        std::memcpy(&tag, acl.data() + at, sizeof tag);
        std::memcpy(&permissions, acl.data() + at + 2, sizeof permissions);
        if (tag == kGroupObject) group = permissions & 7u;
        if (tag == kMask) mask = permissions & 7u;
    }
    return group & mask;
}

// Gives the new file what the old one had. The owner and group are kept
// where the system allows; the set-id bits only where they are kept. The new
// file stays its owner's alone (0600) until the attributes, the ACL among
// them, stand: only then does it get its mode, so no one that the ACL shuts
// out can open it in between.
void PassOnReplacedFile(int fd, const ReplacedFile& replaced) {
    if (fchown(fd, replaced.owner, replaced.group) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), replaced.group) != 0) {
        // Neither is allowed: the new file keeps the user's own group, and
        // the set-gid bit goes below.
    }
    struct stat now {};
    unsigned mode = replaced.mode;
    if (fstat(fd, &now) != 0 || now.st_uid != replaced.owner) mode &= ~(S_ISUID | S_ISGID);
    if (now.st_gid != replaced.group) mode &= ~S_ISGID;
    // An ACL the folder handed down is not the old file's.
    fremovexattr(fd, kAccessAcl);
    for (const auto& [attribute, value] : replaced.attributes) {
        if (fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) == 0) continue;
        if (attribute == kAccessAcl) {
            mode = (mode & ~0070u) | (AclGroupBits(value, (mode >> 3) & 7u) << 3);
        }
    }
    fchmod(fd, mode);
}

// The bytes of a name that the new file's name beside it keeps, so that the
// whole name (pid and random part included) still fits the file system's 255.
constexpr std::size_t kKeptBaseBytes = 255 - 1 - kTempMarker.size() - 10 - 1 - kRandomLetters;

// The start of the new file's name beside base: "." + base + ".tack~", base
// cut to kKeptBaseBytes.
std::string TempPrefix(const std::string& base) {
    return std::string(1, '.').append(base, 0, kKeptBaseBytes).append(kTempMarker);
}

// Letters nobody can guess before the file exists.
bool RandomLetters(std::string& out) {
    unsigned char bytes[kRandomLetters];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t count = getrandom(bytes + got, sizeof bytes - got, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(count);
    }
    for (unsigned char byte : bytes) out += kLetters[byte % kLetters.size()];
    return true;
}

// True while fd is the file that name in the folder stands for.
bool StillNamed(int folderFd, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
           fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(opened, named);
}

// Makes the new file beside the target and takes its lock. A removal of
// leftovers that took the lock between the two (it looks at every unlocked
// file of ours) has removed the file, or is about to: another one is made.
int MakeNewFile(Replacement& replacement, bool replacing) {
    const std::string prefix = TempPrefix(replacement.name) + std::to_string(getpid()) + ".";
    for (int attempt = 1;; ++attempt) {
        std::string temp = prefix;
        if (!RandomLetters(temp)) return kErrorAccessDenied;
        // Private until whole; a new file takes the umask and the folder's ACL.
        sigset_t signals;
        BeginNewFile(signals);
        int fd =
            openat(replacement.folderFd, temp.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : 0666);
        int openError = errno;
        int slot = fd >= 0 ? NoteUnfinishedFile(replacement.folderFd, temp) : -1;
        EndNewFile(signals);
        if (fd < 0) {
            if (openError != EEXIST || attempt == kNewFileAttempts) {
                return DosErrorFromErrno(openError);
            }
            continue;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(replacement.folderFd, temp, fd)) {
            replacement.fd = fd;
            replacement.tempName = std::move(temp);
            replacement.unfinishedSlot = slot;
            return 0;
        }
        if (StillNamed(replacement.folderFd, temp, fd)) {
            unlinkat(replacement.folderFd, temp.c_str(), 0);
        }
        close(fd);
        ForgetUnfinishedFile(slot);
        if (attempt == kNewFileAttempts) return kErrorAccessDenied;
    }
}

// Removes the leftovers in an open folder (see RemoveStrayTempFiles).
void RemoveStrayTempFilesIn(int folderFd, const StrayTempFileOwner& ours) {
    int listed = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = fdopendir(listed);
    if (dir == nullptr) {
        close(listed);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        // "." + base + ".tack~" + pid, then "." + the random letters if any.
        std::size_t marker = name.rfind(kTempMarker);
        if (name.size() < 2 || name[0] != '.' || marker == std::string_view::npos || marker < 2) {
            continue;
        }
        std::string_view base = name.substr(1, marker - 1);
        std::string_view rest = name.substr(marker + kTempMarker.size());
        std::string_view digits = rest.substr(0, rest.find('.'));
        if (!AllDigits(digits) || digits.size() > 10) continue;
        if (digits.size() < rest.size()) {
            std::string_view letters = rest.substr(digits.size() + 1);
            if (letters.size() != kRandomLetters ||
                letters.find_first_not_of(kLetters) != std::string_view::npos) {
                continue;
            }
        }
        if (!ours(base, base.size() == kKeptBaseBytes)) continue;
        // Looked at as itself (a link is not followed, nothing is opened for
        // reading yet), then only a regular file of ours whose lock no live
        // save holds, still under its name.
        Descriptor found(openat(dirfd(dir), entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (found.fd < 0 || fstat(found.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != geteuid()) {
            continue;
        }
        Descriptor file(OpenAgain(dirfd(dir), entry->d_name, found.fd, status,
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY));
        if (file.fd < 0 || flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (StillNamed(dirfd(dir), entry->d_name, file.fd)) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

// Syncs a folder held open as a path descriptor (which cannot be synced
// itself), through a descriptor for reading opened from it.
void SyncFolder(int folderFd) {
    int folder = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

}  // namespace

Replacement::~Replacement() { AbandonReplacement(*this); }

int BeginSave(const FsPath& name, CreatedName rule, StrayTempFiles strays, Replacement& replacement,
              int& inPlaceFd, std::string& refusal) {
    AbandonReplacement(replacement);
    inPlaceFd = -1;
    refusal.clear();
    SaveTarget target;
    if (int error = FindSaveTarget(name.bytes, rule == CreatedName::kDosCase, target, refusal)) {
        return error;
    }
    if (target.descriptor.number >= 0) {
        inPlaceFd = OpenDescriptor(target);
        return inPlaceFd >= 0 ? 0 : DosErrorFromErrno(errno);
    }
    bool exists = target.entry.fd >= 0;
    if (exists && !S_ISREG(target.entryStatus.st_mode)) {
        // A device or a FIFO is written in place.
        inPlaceFd = OpenAgain(target.folder.fd, target.name, target.entry.fd, target.entryStatus,
                              O_WRONLY | O_NOCTTY);
        return inPlaceFd >= 0 ? 0 : DosErrorFromErrno(errno);
    }
    // A file the user may not write stays, as the system would keep it.
    if (exists && access(ProcPath(target.entry.fd).c_str(), W_OK) != 0 && errno == EACCES) {
        return kErrorAccessDenied;
    }
    if (strays == StrayTempFiles::kRemove) {
        std::string kept = target.name.substr(0, kKeptBaseBytes);
        RemoveStrayTempFilesIn(target.folder.fd,
                               [&kept](std::string_view leftOf, bool) { return leftOf == kept; });
    }
    if (exists) {
        replacement.replaced = ReadReplacedFile(target);
        // In a folder that others can write the new file is never handed to
        // anyone else, the folder's owner included: it stays the user's, with
        // the old group and mode, and without set-id bits that were another's.
        ReplacedFile& replaced = *replacement.replaced;
        if (OthersMayWrite(target.folderStatus) && replaced.owner != geteuid()) {
            replaced.owner = geteuid();
            replaced.mode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
        }
    }
    replacement.name = target.name;
    replacement.folderFd = target.folder.Release();
    if (int error = MakeNewFile(replacement, exists)) {
        AbandonReplacement(replacement);
        return error;
    }
    return 0;
}

int CommitReplacement(Replacement& replacement, int* folderToSync) {
    if (folderToSync != nullptr) *folderToSync = -1;
    if (replacement.fd < 0) return kErrorAccessDenied;
    if (replacement.replaced) PassOnReplacedFile(replacement.fd, *replacement.replaced);
    int error = 0;
    if (fsync(replacement.fd) != 0 && errno != EINVAL && errno != EROFS) error = kErrorDiskWrite;
    // The new file stays open, and so locked, until it is in place: a removal
    // of leftovers never takes it on its way. The sync has reported what a
    // close could.
    if (error == 0 && renameat(replacement.folderFd, replacement.tempName.c_str(),
                               replacement.folderFd, replacement.name.c_str()) != 0) {
        error = DosErrorFromErrno(errno);
    }
    if (error != 0) {
        AbandonReplacement(replacement);
        return error;
    }
    ForgetUnfinishedFile(replacement.unfinishedSlot);
    replacement.unfinishedSlot = -1;
    replacement.tempName.clear();
    if (folderToSync != nullptr) {
        *folderToSync = std::exchange(replacement.folderFd, -1);
    } else {
        SyncFolder(replacement.folderFd);
    }
    AbandonReplacement(replacement);  // nothing is left to remove: the descriptors go
    return 0;
}

void AbandonReplacement(Replacement& replacement) {
    if (!replacement.tempName.empty() && replacement.folderFd >= 0) {
        unlinkat(replacement.folderFd, replacement.tempName.c_str(), 0);
    }
    if (replacement.fd >= 0) close(replacement.fd);
    ForgetUnfinishedFile(replacement.unfinishedSlot);
    if (replacement.folderFd >= 0) close(replacement.folderFd);
    replacement.fd = -1;
    replacement.unfinishedSlot = -1;
    replacement.folderFd = -1;
    replacement.tempName.clear();
    replacement.name.clear();
    replacement.replaced.reset();
}

FolderSyncs::~FolderSyncs() {
    for (int fd : fds) close(fd);
}

void AddFolderToSync(FolderSyncs& folders, int folderFd) {
    if (folderFd < 0) return;
    struct stat added {};
    if (fstat(folderFd, &added) == 0) {
        for (int fd : folders.fds) {
            struct stat held {};
            if (fstat(fd, &held) == 0 && SameFile(held, added)) {
                close(folderFd);
                return;
            }
        }
    }
    folders.fds.push_back(folderFd);
}

void SyncFolders(FolderSyncs& folders) {
    for (int fd : folders.fds) {
        SyncFolder(fd);
        close(fd);
    }
    folders.fds.clear();
}

int SavesWithinOpenFileLimit(int reserve) {
    constexpr int kDescriptorsPerSave = 3;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    rlim_t room = limit.rlim_cur > static_cast<rlim_t>(reserve) ? limit.rlim_cur - reserve : 0;
    return static_cast<int>(std::clamp<rlim_t>(room / kDescriptorsPerSave, 1, INT_MAX));
}

void RemoveStrayTempFiles(const std::string& directory, const StrayTempFileOwner& ours) {
    Descriptor folder(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd >= 0) RemoveStrayTempFilesIn(folder.fd, ours);
}

}  // namespace tack
