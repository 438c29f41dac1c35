#include "shared/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/cp437.h"
#include "shared/signals.h"

namespace tack {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr std::string_view kTempMarker = ".tack~";
constexpr std::size_t kRandomLetters = 12;
constexpr int kMaxLinks = 40;
constexpr const char* kAccessAcl = "system.posix_acl_access";

std::string DirectoryOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string BaseOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A directory that still exists: a removed one (the working directory of a
// process, say) can still be looked at, but has no links left.
bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 0;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Refills the buffer when it is used up. False at the end of the file or on a
// failure (reader.error set).
bool Fill(TextReader& reader) {
    if (reader.start < reader.end) return true;
    if (reader.atEnd || reader.error != 0) return false;
    for (;;) {
        ssize_t count = read(reader.fd, reader.buffer.get(), TextReader::kCapacity);
        if (count > 0) {
            reader.start = 0;
            reader.end = static_cast<std::size_t>(count);
            const void* ctrlZ = std::memchr(reader.buffer.get(), kCtrlZ, reader.end);
            reader.ctrlZ = ctrlZ ? static_cast<std::size_t>(static_cast<const char*>(ctrlZ) -
                                                            reader.buffer.get())
                                 : reader.end;
            return true;
        }
        if (count == 0) {
            reader.atEnd = true;
            return false;
        }
        if (errno == EINTR) continue;
        reader.error = errno == EISDIR ? kErrorAccessDenied : kErrorDiskRead;
        return false;
    }
}

// The next character, or -1 at the end (Ctrl-Z included) or on a failure.
int Peek(TextReader& reader) {
    if (!Fill(reader)) return -1;
    char next = reader.buffer[reader.start];
    if (next == kCtrlZ) {
        reader.atEnd = true;
        reader.start = reader.end;
        return -1;
    }
    return static_cast<unsigned char>(next);
}

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t count = write(fd, data, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorDiskWrite;
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return 0;
}

int SendBuffered(TextWriter& writer);

int FlushWriter(TextWriter& writer) {
    if (writer.error != 0) return writer.error;
    if (writer.used == 0) return 0;
    writer.error = SendBuffered(writer);
    writer.used = 0;
    return writer.error;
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
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (unsigned char byte : bytes) out += kLetters[byte % kLetters.size()];
    return true;
}

// New files left by a run that was killed: TempPrefix(base) + the pid of a
// process that no longer runs (+ "." and the random part). Only regular files
// of the current user are removed, never through a link.
}  // namespace

void RemoveStrayTempFiles(const std::string& directory, const StrayTempFileOwner& ours) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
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
                letters.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") !=
                    std::string_view::npos) {
                continue;
            }
        }
        if (!ours(base, base.size() == kKeptBaseBytes)) continue;
        struct stat status {};
        if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode) || status.st_uid != geteuid()) continue;
        pid_t owner = static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

namespace {

// The kernel does not let a process follow a link in a sticky folder that
// others can write unless the link is its own or the folder owner's
// (fs.protected_symlinks). Links that the writer follows by hand keep to it.
bool MayFollowLink(const std::string& link, const struct stat& linkStatus) {
    static const bool kProtected = [] {
        FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "re");
        if (setting == nullptr) return false;
        int value = std::fgetc(setting);
        std::fclose(setting);
        return value == '1';
    }();
    if (!kProtected || linkStatus.st_uid == geteuid()) return true;
    struct stat folder {};
    if (stat(DirectoryOf(link).c_str(), &folder) != 0) return false;
    bool sharedSticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !sharedSticky || linkStatus.st_uid == folder.st_uid;
}

// The descriptor that a name such as /dev/stdout, /dev/fd/N or
// /proc/self/fd/N stands for: its process (-1 when the name is no such one)
// and its number.
struct DescriptorName {
    pid_t process = -1;
    int number = -1;
};

DescriptorName DescriptorNamed(const std::string& path) {
    std::string base = BaseOf(path);
    if (!AllDigits(base) || base.size() > 9) return {};
    char folder[PATH_MAX];
    if (realpath(DirectoryOf(path).c_str(), folder) == nullptr) return {};
    // /proc/PID/fd or /proc/PID/task/TID/fd.
    std::string_view rest = folder;
    if (rest.substr(0, 6) != "/proc/" || rest.size() < 4 || rest.substr(rest.size() - 3) != "/fd") {
        return {};
    }
    rest = rest.substr(6, rest.size() - 9);
    std::string_view process = rest.substr(0, rest.find('/'));
    std::string_view task = rest.substr(process.size());
    if (!AllDigits(process)) return {};
    if (!task.empty() && (task.substr(0, 6) != "/task/" || !AllDigits(task.substr(6)))) return {};
    return {static_cast<pid_t>(std::atoi(std::string(process).c_str())), std::atoi(base.c_str())};
}

// Where writing a name leads: the file at the end of its chain of links
// (which need not exist yet), or a descriptor named on the way.
struct WriteTarget {
    std::string path;
    DescriptorName descriptor;
    int error = 0;  // DOS error
};

WriteTarget FollowLinks(const std::string& name) {
    WriteTarget target{name, {}, 0};
    for (int links = 0;; ++links) {
        target.descriptor = DescriptorNamed(target.path);
        if (target.descriptor.number >= 0) return target;
        struct stat status {};
        if (lstat(target.path.c_str(), &status) != 0) {
            if (errno != ENOENT) target.error = DosErrorFromErrno(errno, target.path);
            return target;  // a dangling link's target is created
        }
        if (!S_ISLNK(status.st_mode)) return target;
        if (links == kMaxLinks) {
            target.error = kErrorPathNotFound;
            return target;
        }
        if (!MayFollowLink(target.path, status)) {
            target.error = kErrorAccessDenied;
            return target;
        }
        char linked[PATH_MAX];
        ssize_t size = readlink(target.path.c_str(), linked, sizeof linked - 1);
        if (size < 0) {
            target.error = DosErrorFromErrno(errno, target.path);
            return target;
        }
        std::string next(linked, static_cast<std::size_t>(size));
        if (next.empty()) {
            target.error = kErrorFileNotFound;
            return target;
        }
        target.path = next.front() == '/' ? next : DirectoryOf(target.path) + "/" + next;
    }
}

// The owner, group, mode and attributes of the file a new one replaces, read
// from the one open file so that they all belong to the same file.
ReplacedFile ReadReplacedFile(const std::string& path, const struct stat& found) {
    ReplacedFile replaced{found.st_mode & 07777, found.st_uid, found.st_gid, {}};
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        replaced.mode = status.st_mode & 07777;
        replaced.owner = status.st_uid;
        replaced.group = status.st_gid;
    }
    auto list = [&](char* names, std::size_t size) {
        return fd >= 0 ? flistxattr(fd, names, size) : llistxattr(path.c_str(), names, size);
    };
    auto get = [&](const char* attribute, void* value, std::size_t size) {
        return fd >= 0 ? fgetxattr(fd, attribute, value, size)
                       : lgetxattr(path.c_str(), attribute, value, size);
    };
    ssize_t namesSize = list(nullptr, 0);
    if (namesSize > 0) {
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
    }
    if (fd >= 0) close(fd);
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
// where the system allows; the set-id bits only where they are kept.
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
    fchmod(fd, mode);
    for (const auto& [attribute, value] : replaced.attributes) {
        if (fsetxattr(fd, attribute.c_str(), value.data(), value.size(), 0) == 0) continue;
        if (attribute == kAccessAcl) {
            unsigned group = AclGroupBits(value, (mode >> 3) & 7u);
            fchmod(fd, (mode & ~0070u) | (group << 3));
        }
    }
}

// Shows bytes on a terminal as the console's glyphs: CR LF stays the line end.
void AppendGlyphs(TextWriter& writer, std::string_view bytes, std::string& out) {
    for (char byte : bytes) {
        if (writer.glyphAfterCr) {
            writer.glyphAfterCr = false;
            if (byte == kLineFeed) {
                out += "\r\n";
                continue;
            }
            AppendUtf8(out, Cp437Glyph(kCarriageReturn));
        }
        if (byte == kCarriageReturn) {
            writer.glyphAfterCr = true;
            continue;
        }
        AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(byte)));
    }
}

// A new file's bytes start on their way to the disk every few megabytes, so
// that the sync before the rename finds little left to write and the disk
// works while the rest is made.
constexpr std::uint64_t kWritebackStep = 8 << 20;

int SendBuffered(TextWriter& writer) {
    if (!writer.asGlyphs) {
        int error = WriteAll(writer.fd, writer.buffer.get(), writer.used);
        if (error == 0 && !writer.direct) {
            writer.written += writer.used;
            if (writer.written - writer.writtenBack >= kWritebackStep) {
                sync_file_range(writer.fd, static_cast<off_t>(writer.writtenBack),
                                static_cast<off_t>(writer.written - writer.writtenBack),
                                SYNC_FILE_RANGE_WRITE);
                writer.writtenBack = writer.written;
            }
        }
        return error;
    }
    std::string shown;
    AppendGlyphs(writer, std::string_view(writer.buffer.get(), writer.used), shown);
    return WriteAll(writer.fd, shown.data(), shown.size());
}

int OpenInPlace(TextWriter& writer, int fd, const std::string& path) {
    if (fd < 0) return DosErrorFromErrno(errno, path);
    writer.fd = fd;
    writer.direct = true;
    return 0;
}

}  // namespace

int DosErrorFromErrno(int errnoValue, std::string_view fsPath) {
    switch (errnoValue) {
        case ENOENT:
            if (fsPath.empty()) return kErrorFileNotFound;
            return IsDirectory(DirectoryOf(fsPath)) ? kErrorFileNotFound : kErrorPathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
            return kErrorAccessDenied;
        case ENOMEM:
            return kErrorNoMemory;
        case EIO:
            return kErrorDiskRead;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kErrorDiskWrite;
        default:
            return kErrorAccessDenied;
    }
}

TextReader::~TextReader() { CloseTextReader(*this); }

int OpenTextReader(TextReader& reader, std::string_view name) {
    return OpenTextReader(reader, ToFsPath(name));
}

int OpenTextReader(TextReader& reader, const FsPath& name) {
    CloseTextReader(reader);
    if (name.bytes.empty()) {
        AttachTextReader(reader, STDIN_FILENO);
        return 0;
    }
    FsPath path = FindCaseBlind(name);
    int fd = open(path.bytes.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno, path.bytes);
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        return kErrorAccessDenied;
    }
    AttachTextReader(reader, fd);
    reader.ownsFd = true;
    reader.path = std::move(path);
    return 0;
}

void AttachTextReader(TextReader& reader, int fd) {
    CloseTextReader(reader);
    reader.fd = fd;
    reader.ownsFd = false;
    reader.path = FsPath{};
    reader.atEnd = false;
    reader.error = 0;
    reader.loneLineFeed = false;
    reader.start = reader.end = reader.ctrlZ = 0;
}

ReadStatus ReadTextLine(TextReader& reader, std::string& line) {
    line.clear();
    if (Peek(reader) < 0) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kEnd;
    for (;;) {
        if (!Fill(reader)) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kLine;
        const char* begin = reader.buffer.get() + reader.start;
        std::size_t available = reader.end - reader.start;
        // The line goes on up to the next CR or Ctrl-Z (memchr: the generator
        // streams large texts through here).
        const void* cr = std::memchr(begin, kCarriageReturn, available);
        std::size_t length = cr ? static_cast<const char*>(cr) - begin : available;
        if (const void* ctrlZ = std::memchr(begin, kCtrlZ, length)) {
            length = static_cast<const char*>(ctrlZ) - begin;
        }
        if (!reader.loneLineFeed && std::memchr(begin, kLineFeed, length) != nullptr) {
            reader.loneLineFeed = true;  // also where the rest of a long line is skipped
        }
        if (line.size() < kMaxTextLength) {
            line.append(begin, std::min(length, kMaxTextLength - line.size()));
        }
        reader.start += length;
        if (length == available) continue;
        if (reader.buffer[reader.start] == kCtrlZ) {
            reader.atEnd = true;
            reader.start = reader.end;
            return ReadStatus::kLine;
        }
        ++reader.start;  // the CR
        if (Peek(reader) == kLineFeed) ++reader.start;
        if (reader.error != 0) return ReadStatus::kFailed;
        return ReadStatus::kLine;
    }
}

ReadStatus ReadTextLineView(TextReader& reader, std::string_view& line, std::string& spill) {
    const char* begin = reader.buffer.get() + reader.start;
    std::size_t available = reader.end - reader.start;
    const void* cr = std::memchr(begin, kCarriageReturn, available);
    std::size_t length = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : 0;
    // A Ctrl-Z in the line, or a line end at the buffer's end, takes the long way.
    if (cr != nullptr && length + 1 < available && reader.start + length < reader.ctrlZ) {
        if (!reader.loneLineFeed && std::memchr(begin, kLineFeed, length) != nullptr) {
            reader.loneLineFeed = true;
        }
        line = std::string_view(begin, std::min(length, kMaxTextLength));
        reader.start += length + 1;
        char next = reader.buffer[reader.start];
        if (next == kLineFeed) {
            ++reader.start;
        } else if (next == kCtrlZ) {
            reader.atEnd = true;
            reader.start = reader.end;
        }
        return ReadStatus::kLine;
    }
    ReadStatus status = ReadTextLine(reader, spill);
    line = spill;
    return status;
}

bool AtEndOfText(TextReader& reader) { return Peek(reader) < 0; }

void CloseTextReader(TextReader& reader) {
    if (reader.ownsFd && reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
    reader.ownsFd = false;
}

TextWriter::~TextWriter() {
    if (direct) {
        if (!committed) FlushWriter(*this);
        if (fd > STDERR_FILENO) close(fd);
        return;
    }
    AbandonTextWriter(*this);
}

int CreateTextWriter(TextWriter& writer, std::string_view name) {
    return CreateTextWriter(writer, ToFsPath(name), CreatedName::kDosCase);
}

int CreateTextWriter(TextWriter& writer, const FsPath& name, CreatedName rule,
                     StrayTempFiles strays) {
    writer.used = 0;
    writer.written = writer.writtenBack = 0;
    writer.error = 0;
    writer.committed = false;
    writer.asGlyphs = false;
    writer.glyphAfterCr = false;
    writer.replaced.reset();
    if (name.bytes.empty()) {
        writer.fd = STDOUT_FILENO;
        writer.direct = true;
        return 0;
    }
    std::string given = rule == CreatedName::kDosCase ? FindCaseBlind(name).bytes : name.bytes;
    WriteTarget target = FollowLinks(given);
    if (target.error != 0) return target.error;
    if (target.descriptor.number >= 0) {
        // The descriptor itself, so that a shell's ">>" and its offset hold.
        if (target.descriptor.process == getpid()) {
            return OpenInPlace(writer, fcntl(target.descriptor.number, F_DUPFD_CLOEXEC, 3),
                               target.path);
        }
        return OpenInPlace(
            writer, open(target.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC),
            target.path);
    }
    const std::string& path = target.path;
    struct stat old {};
    bool exists = lstat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return kErrorAccessDenied;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a FIFO is written in place.
        return OpenInPlace(writer, open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC), path);
    }
    std::string directory = DirectoryOf(path);
    std::string base = BaseOf(path);
    if (!IsDirectory(directory)) return kErrorPathNotFound;
    if (exists && access(path.c_str(), W_OK) != 0 && errno == EACCES) return kErrorAccessDenied;
    if (strays == StrayTempFiles::kRemove) {
        std::string kept = base.substr(0, kKeptBaseBytes);
        RemoveStrayTempFiles(directory,
                             [&kept](std::string_view leftOf, bool) { return leftOf == kept; });
    }
    std::string prefix = directory + "/" + TempPrefix(base) + std::to_string(getpid()) + ".";
    int fd = -1;
    std::string temp;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = prefix;
        if (!RandomLetters(temp)) return kErrorAccessDenied;
        // Private until whole; a new file takes the umask and the folder's ACL.
        sigset_t signals;
        BeginNewFile(signals);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  exists ? 0600 : 0666);
        int openError = errno;
        if (fd >= 0) writer.unfinishedSlot = NoteUnfinishedFile(temp);
        EndNewFile(signals);
        if (fd < 0 && (openError != EEXIST || attempt == 100)) {
            return DosErrorFromErrno(openError, temp);
        }
    }
    if (exists) writer.replaced = ReadReplacedFile(path, old);
    writer.fd = fd;
    writer.direct = false;
    writer.target = FsPath{path};
    writer.temp = FsPath{temp};
    return 0;
}

void ShowAsGlyphsOnTerminal(TextWriter& writer) {
    writer.asGlyphs = writer.direct && writer.fd >= 0 && isatty(writer.fd) == 1;
}

int WriteText(TextWriter& writer, std::string_view text) {
    if (writer.error != 0) return writer.error;
    if (writer.fd < 0) return writer.error = kErrorAccessDenied;
    while (!text.empty()) {
        std::size_t room = TextWriter::kCapacity - writer.used;
        std::size_t part = std::min(room, text.size());
        std::memcpy(writer.buffer.get() + writer.used, text.data(), part);
        writer.used += part;
        text.remove_prefix(part);
        if (writer.used == TextWriter::kCapacity && FlushWriter(writer) != 0) return writer.error;
    }
    return 0;
}

char* WriterRoom(TextWriter& writer, std::size_t count) {
    if (writer.error != 0 || writer.fd < 0 || TextWriter::kCapacity - writer.used < count) {
        return nullptr;
    }
    return writer.buffer.get() + writer.used;
}

int WrittenIntoRoom(TextWriter& writer, std::size_t count) {
    writer.used += count;
    if (writer.used == TextWriter::kCapacity) FlushWriter(writer);
    return writer.error;
}

int WriteTextLine(TextWriter& writer, std::string_view line) {
    if (WriteText(writer, line) != 0) return writer.error;
    return WriteText(writer, "\r\n");
}

int CommitTextWriter(TextWriter& writer) {
    if (FlushWriter(writer) != 0) {
        AbandonTextWriter(writer);
        return writer.error;
    }
    if (writer.direct) {
        if (writer.glyphAfterCr) {
            std::string shown;
            AppendUtf8(shown, Cp437Glyph(kCarriageReturn));
            writer.glyphAfterCr = false;
            writer.error = WriteAll(writer.fd, shown.data(), shown.size());
            if (writer.error != 0) return writer.error;
        }
        writer.committed = true;
        return 0;
    }
    if (writer.replaced) PassOnReplacedFile(writer.fd, *writer.replaced);
    if (fsync(writer.fd) != 0 && errno != EINVAL && errno != EROFS) {
        writer.error = kErrorDiskWrite;
    }
    if (close(writer.fd) != 0 && writer.error == 0) writer.error = kErrorDiskWrite;
    writer.fd = -1;
    if (writer.error == 0 &&
        rename(writer.temp.bytes.c_str(), writer.target.bytes.c_str()) != 0) {
        writer.error = DosErrorFromErrno(errno, writer.target.bytes);
    }
    if (writer.error != 0) {
        AbandonTextWriter(writer);
        return writer.error;
    }
    ForgetUnfinishedFile(writer.unfinishedSlot);
    writer.unfinishedSlot = -1;
    writer.temp = FsPath{};
    writer.committed = true;
    int directory = open(DirectoryOf(writer.target.bytes).c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return 0;
}

void AbandonTextWriter(TextWriter& writer) {
    if (writer.direct) return;
    if (writer.fd >= 0) close(writer.fd);
    writer.fd = -1;
    if (!writer.temp.bytes.empty()) unlink(writer.temp.bytes.c_str());
    ForgetUnfinishedFile(writer.unfinishedSlot);
    writer.unfinishedSlot = -1;
    writer.temp = FsPath{};
    writer.used = 0;
}

}  // namespace tack
