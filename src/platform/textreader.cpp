/*
 * Turns a descriptor into lines of limited length by way of a 64 KiB buffer. Opening or attaching
 * resets the reader's state and has to come first; each line read then takes text from the buffer,
 * and Fill reads more once start has reached end. ScanText looks through every refill once, and
 * the positions it gives bound the lines and reveal a lone LF. The end of the text and a read
 * error are both remembered in the reader, so no read is tried after either until it is attached
 * again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/textfile.h"
#include "platform/textscan.h"

namespace tack {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// Refills the buffer when it is used up. False at the end of the file or on a
// failure (reader.error set).
bool Fill(TextReader& reader) {
    if (reader.start < reader.end) return true;
    if (reader.atEnd || reader.error != 0) return false;
    // Carries the last byte across the refill: with a CR there, an LF at the start of the new
    // buffer belongs to that line end and is not a lone one.
    const char before = reader.end > 0 ? reader.buffer[reader.end - 1] : 0;
    for (;;) {
        ssize_t count = read(reader.fd, reader.buffer.get(), TextReader::kCapacity);
        if (count > 0) {
            reader.start = 0;
            reader.end = static_cast<std::size_t>(count);
            const TextScan scan =
                ScanText(reader.buffer.get(), reader.end, before, reader.lineEnds.get());
            reader.ctrlZ = scan.ctrlZ;
            reader.loneLineFeedAt =
                scan.loneLineFeed ? scan.firstLoneLineFeed : TextReader::kCapacity;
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
        // Drops the rest of the buffer, so that text behind the Ctrl-Z cannot be taken for another
        // line.
        reader.start = reader.end;
        return -1;
    }
    return static_cast<unsigned char>(next);
}

}  // namespace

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
    // The open itself succeeds for a directory, so the descriptor is checked and closed again
    // here.
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        return kErrorAccessDenied;
    }
    AttachTextReader(reader, fd);
    // Must follow AttachTextReader, which clears both ownsFd and path.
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
    reader.loneLineFeedAt = TextReader::kCapacity;
    reader.start = reader.end = reader.ctrlZ = 0;
}

ReadStatus ReadTextLine(TextReader& reader, std::string& line) {
    line.clear();
    if (Peek(reader) < 0) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kEnd;
    for (;;) {
        // Reached again when a line runs past the buffer. If the file ends there, the text
        // gathered so far is returned as its last line.
        if (!Fill(reader)) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kLine;
        const char* begin = reader.buffer.get() + reader.start;
        std::size_t available = reader.end - reader.start;
        // The line goes on up to the next CR or the Ctrl-Z.
        const void* cr = std::memchr(begin, kCarriageReturn, available);
        std::size_t length = cr ? static_cast<const char*>(cr) - begin : available;
        length = std::min(length, reader.ctrlZ - reader.start);
        if (reader.loneLineFeedAt < reader.start + length) reader.loneLineFeed = true;
        // Characters past the limit are still consumed, so the next call starts at the next line
        // and not within this one.
        if (line.size() < kMaxTextLength) {
            line.append(begin, std::min(length, kMaxTextLength - line.size()));
        }
        reader.start += length;
        // Neither a CR nor a Ctrl-Z was found in what the buffer had left, so the line goes on in
        // the next refill.
        if (length == available) continue;
        if (reader.buffer[reader.start] == kCtrlZ) {
            reader.atEnd = true;
            reader.start = reader.end;
            return ReadStatus::kLine;
        }
        ++reader.start;  // the CR
        // For CR LF both bytes are consumed; for a CR before any other character, that character
        // stays for the next line. A Ctrl-Z here ends the text, yet the line just read is still
        // returned.
        if (Peek(reader) == kLineFeed) ++reader.start;
        if (reader.error != 0) return ReadStatus::kFailed;
        return ReadStatus::kLine;
    }
}

ReadStatus ReadSpilledTextLine(TextReader& reader, std::string_view& line, std::string& spill) {
    ReadStatus status = ReadTextLine(reader, spill);
    line = spill;
    return status;
}

bool AtEndOfText(TextReader& reader) { return Peek(reader) < 0; }

// Forgetting the descriptor lets this be called again without closing it twice, as happens when
// the destructor follows an explicit close. An attached descriptor is left open.
void CloseTextReader(TextReader& reader) {
    if (reader.ownsFd && reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
    reader.ownsFd = false;
}

}  // namespace tack
