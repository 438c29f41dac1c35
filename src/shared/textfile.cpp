#include "shared/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "shared/paths.h"

namespace tack {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr std::string_view kTempMarker = ".tack~";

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

bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Refills the buffer when it is used up. False at the end of the file or on a
// failure (reader.error set).
bool Fill(TextReader& reader) {
    if (reader.start < reader.end) return true;
    if (reader.atEnd || reader.error != 0) return false;
    for (;;) {
        ssize_t count = read(reader.fd, reader.buffer, sizeof reader.buffer);
        if (count > 0) {
            reader.start = 0;
            reader.end = static_cast<std::size_t>(count);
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

int FlushWriter(TextWriter& writer) {
    if (writer.error != 0) return writer.error;
    if (writer.used == 0) return 0;
    writer.error = WriteAll(writer.fd, writer.buffer, writer.used);
    writer.used = 0;
    return writer.error;
}

// The start of the new file's name beside base: "." + base + ".tack~", base
// cut so that the name with any pid still fits the file system's 255 bytes.
std::string TempPrefix(const std::string& base) {
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kPidDigits = 10;
    std::size_t kept = kNameMax - 1 - kTempMarker.size() - kPidDigits;
    return std::string(1, '.').append(base, 0, kept).append(kTempMarker);
}

// New files left by a run that was killed: TempPrefix(name) + the pid of a
// process that no longer runs.
void RemoveStrayTempFiles(const std::string& directory, const std::string& base) {
    std::string prefix = TempPrefix(base);
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        std::string_view digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        pid_t owner = static_cast<pid_t>(std::strtol(std::string(digits).c_str(), nullptr, 10));
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

// The file that a new file replaces: through symbolic links to their target.
std::string ReplacedPath(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

// New files not yet renamed over their old ones, for the signal handler of
// RemoveUnfinishedFilesOnSignals (plain memory: it runs inside the handler).
constexpr int kPendingSlots = 8;
char gPendingPaths[kPendingSlots][PATH_MAX];
volatile sig_atomic_t gPendingUsed[kPendingSlots] = {};

void NotePending(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        if (gPendingUsed[slot]) continue;
        std::memcpy(gPendingPaths[slot], path.c_str(), path.size() + 1);
        gPendingUsed[slot] = 1;
        return;
    }
}

void ForgetPending(const std::string& path) {
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        if (gPendingUsed[slot] && path == gPendingPaths[slot]) {
            gPendingUsed[slot] = 0;
            return;
        }
    }
}

void RemovePendingAndEnd(int signalNumber) {
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        if (gPendingUsed[slot]) unlink(gPendingPaths[slot]);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

std::string RuntimeErrorText(const Failure& failure) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", failure.code % 1000,
                  failure.place.segment, failure.place.offset);
    return text;
}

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
    CloseTextReader(reader);
    if (name.empty()) {
        AttachTextReader(reader, STDIN_FILENO);
        return 0;
    }
    std::string path = FindCaseBlind(ToFsPath(name));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno, path);
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        return kErrorAccessDenied;
    }
    AttachTextReader(reader, fd);
    reader.ownsFd = true;
    return 0;
}

void AttachTextReader(TextReader& reader, int fd) {
    CloseTextReader(reader);
    reader.fd = fd;
    reader.ownsFd = false;
    reader.atEnd = false;
    reader.error = 0;
    reader.loneLineFeed = false;
    reader.start = reader.end = 0;
}

ReadStatus ReadTextLine(TextReader& reader, std::string& line) {
    line.clear();
    if (Peek(reader) < 0) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kEnd;
    for (;;) {
        if (!Fill(reader)) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kLine;
        const char* begin = reader.buffer + reader.start;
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
    writer.used = 0;
    writer.error = 0;
    writer.committed = false;
    if (name.empty()) {
        writer.fd = STDOUT_FILENO;
        writer.direct = true;
        return 0;
    }
    std::string path = ReplacedPath(FindCaseBlind(ToFsPath(name)));
    struct stat old {};
    bool exists = stat(path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return kErrorAccessDenied;
    if (exists && !S_ISREG(old.st_mode)) {
        // A device or pipe is written in place.
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return DosErrorFromErrno(errno, path);
        writer.fd = fd;
        writer.direct = true;
        return 0;
    }
    std::string directory = DirectoryOf(path);
    std::string base = BaseOf(path);
    if (!IsDirectory(directory)) return kErrorPathNotFound;
    if (exists && access(path.c_str(), W_OK) != 0 && errno == EACCES) return kErrorAccessDenied;
    RemoveStrayTempFiles(directory, base);
    std::string temp = directory + "/" + TempPrefix(base) + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return DosErrorFromErrno(errno, temp);
    if (exists) fchmod(fd, old.st_mode & 07777);
    writer.fd = fd;
    writer.direct = false;
    writer.targetPath = path;
    writer.tempPath = temp;
    NotePending(temp);
    return 0;
}

int WriteText(TextWriter& writer, std::string_view text) {
    if (writer.error != 0) return writer.error;
    if (writer.fd < 0) return writer.error = kErrorAccessDenied;
    while (!text.empty()) {
        std::size_t room = sizeof writer.buffer - writer.used;
        std::size_t part = std::min(room, text.size());
        std::memcpy(writer.buffer + writer.used, text.data(), part);
        writer.used += part;
        text.remove_prefix(part);
        if (writer.used == sizeof writer.buffer && FlushWriter(writer) != 0) return writer.error;
    }
    return 0;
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
        writer.committed = true;
        return 0;
    }
    if (fsync(writer.fd) != 0 && errno != EINVAL && errno != EROFS) {
        writer.error = kErrorDiskWrite;
    }
    if (close(writer.fd) != 0 && writer.error == 0) writer.error = kErrorDiskWrite;
    writer.fd = -1;
    if (writer.error == 0 && rename(writer.tempPath.c_str(), writer.targetPath.c_str()) != 0) {
        writer.error = DosErrorFromErrno(errno, writer.targetPath);
    }
    if (writer.error != 0) {
        AbandonTextWriter(writer);
        return writer.error;
    }
    ForgetPending(writer.tempPath);
    writer.tempPath.clear();
    writer.committed = true;
    int directory = open(DirectoryOf(writer.targetPath).c_str(), O_RDONLY | O_DIRECTORY);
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
    if (!writer.tempPath.empty()) {
        unlink(writer.tempPath.c_str());
        ForgetPending(writer.tempPath);
    }
    writer.tempPath.clear();
    writer.used = 0;
}

void RemoveUnfinishedFilesOnSignals() {
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_handler = RemovePendingAndEnd;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

}  // namespace tack
