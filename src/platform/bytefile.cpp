/*
 * Reads files and standard input as bytes at any offset. A caller opens a ByteReader, has
 * KeepWholeInput copy an input of unknown size, and then reads pieces with ReadBytesAt. The
 * descriptor, its ownership, the path and the size describe one open input, and CloseByteReader
 * resets them together.
 */
#include "platform/bytefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/programtext.h"
#include "platform/textfile.h"

namespace tack {

namespace {

constexpr std::size_t kCopyChunk = 1 << 16;

// An unnamed file in the temporary folder ($TMPDIR or /tmp), readable and
// writable by this process only; -1 with errno on failure.
int UnnamedTemporaryFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string directory = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that point to missing support for unnamed files lead to the second way;
    // others, such as a missing folder, go back to the caller with errno intact.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without unnamed files: a fresh name, removed at once.
    std::string pattern = directory + "/tack-input-XXXXXX";
    // mkostemp writes the chosen name over the X's in pattern, so unlink removes the right file;
    // its data lives on until the descriptor is closed.
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

}  // namespace

ByteReader::~ByteReader() { CloseByteReader(*this); }

int OpenByteReader(ByteReader& reader, const FsPath& path) {
    CloseByteReader(reader);
    int fd = STDIN_FILENO;
    FsPath found;
    if (!path.bytes.empty()) {
        found = FindCaseBlind(path);
        fd = open(found.bytes.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return DosErrorFromErrno(errno, found.bytes);
        reader.ownsFd = true;
    }
    // Stored before the checks below, so that CloseByteReader can close it when one of them fails.
    reader.fd = fd;
    reader.path = std::move(found);
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        // Taken before the close, which may change errno.
        int error = DosErrorFromErrno(errno);
        CloseByteReader(reader);
        return error;
    }
    // Opening a directory for reading succeeds on Linux, so it has to be turned away here.
    if (S_ISDIR(status.st_mode)) {
        CloseByteReader(reader);
        return kErrorAccessDenied;
    }
    reader.sized = S_ISREG(status.st_mode);
    reader.size = reader.sized ? static_cast<std::uint64_t>(status.st_size) : 0;
    return 0;
}

int KeepWholeInput(ByteReader& reader) {
    if (reader.sized) return 0;
    int copy = UnnamedTemporaryFile();
    if (copy < 0) return DosErrorFromErrno(errno);
    auto chunk = std::make_unique<char[]>(kCopyChunk);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t count = read(reader.fd, chunk.get(), kCopyChunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            close(copy);
            return kErrorDiskRead;
        }
        if (count == 0) break;
        if (!WriteAll(copy, std::string_view(chunk.get(), static_cast<std::size_t>(count)))) {
            close(copy);
            return kErrorDiskWrite;
        }
        total += static_cast<std::uint64_t>(count);
    }
    // Saved first because CloseByteReader empties it.
    FsPath path = reader.path;
    CloseByteReader(reader);
    // The copy's position is now at its end, but ReadBytesAt gives pread its own offsets, so no
    // rewind is needed.
    reader.fd = copy;
    reader.ownsFd = true;
    reader.path = std::move(path);
    reader.sized = true;
    reader.size = total;
    return 0;
}

int ReadBytesAt(ByteReader& reader, std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t got = 0;
    // pread may return less than asked, so it is repeated until count is reached or the end gives
    // 0. With 10 bytes, offset 8 and count 4, it gets 2, then 0, and out shrinks to 2.
    while (got < count) {
        ssize_t read =
            pread(reader.fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
            out.clear();
            return kErrorDiskRead;
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    out.resize(got);
    return 0;
}

bool NamesReaderFile(const ByteReader& reader, const FsPath& path) {
    struct stat mine {};
    struct stat named {};
    if (reader.fd < 0 || fstat(reader.fd, &mine) != 0) return false;
    if (stat(path.bytes.c_str(), &named) != 0) return false;
    // Device and inode together identify a file, whatever name leads to it.
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

void CloseByteReader(ByteReader& reader) {
    // Standard input is not owned, so it stays open; a second call finds -1 and closes nothing.
    if (reader.ownsFd && reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
    reader.ownsFd = false;
    reader.path = FsPath{};
    reader.sized = false;
    reader.size = 0;
}

}  // namespace tack
