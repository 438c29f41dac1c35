/*
 * Reads text lines from a descriptor and writes text to one, each side through its own 64 KiB heap
 * buffer. A reader must be opened or attached first; line reads then refill the buffer whenever it
 * is used up, and ScanText notes where the Ctrl-Z and the first lone LF of each refill stand. A
 * writer must be created first, which settles whether bytes go in place or into a replacement
 * beside the target. Written text gathers in the buffer until that is full, and a replacement
 * takes the target's name only at the commit. The first error is kept and stops further reading or
 * writing.
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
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
    // The next read overwrites the buffer, so its last byte is saved for ScanText: a CR that ends
    // one buffer and an LF that starts the next are one line end, and that LF must not count as
    // lone.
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
        // A directory can still get here through an attached descriptor, such as a redirected
        // standard input, since OpenTextReader turns away only those it opens itself.
        reader.error = errno == EISDIR ? kErrorAccessDenied : kErrorDiskRead;
        return false;
    }
}

// The next character, or -1 at the end (Ctrl-Z included) or on a failure.
int Peek(TextReader& reader) {
    if (!Fill(reader)) return -1;
    char next = reader.buffer[reader.start];
    if (next == kCtrlZ) {
        // With the buffer used up and atEnd set, Fill refuses to read on, so whatever follows the
        // Ctrl-Z stays unread and later calls give -1 as well.
        reader.atEnd = true;
        reader.start = reader.end;
        return -1;
    }
    return static_cast<unsigned char>(next);
}

// A write may take only part of the data, so the loop goes on behind what was taken: if 60 of 100
// bytes went out, the other 40 are offered next. After an error, part of the data may already have
// been written.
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
    // The buffer is emptied even when sending failed, so the same bytes are not sent twice; the
    // kept error makes later calls return at once.
    writer.used = 0;
    return writer.error;
}

// Shows bytes on a terminal as the console's glyphs: CR LF stays the line end.
void AppendGlyphs(TextWriter& writer, std::string_view bytes, std::string& out) {
    for (char byte : bytes) {
        // A CR is held back until the next byte shows whether it belongs to a line end, also
        // across two flushes. For CR CR LF, the first CR comes out as a glyph, the second is held,
        // and the LF then completes it to a plain CR LF. An LF with no CR before it is shown as a
        // glyph.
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
            // The step is 8388608 bytes, so with full buffers of 65536 bytes it is reached at
            // every 128th flush. The call only starts the writing and does not make the data
            // durable, so its result is not looked at.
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
    // Opening a directory for reading succeeds on Linux, so without this check the error would
    // come only with the first read.
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        return kErrorAccessDenied;
    }
    AttachTextReader(reader, fd);
    // Ownership and path are set after attaching, because AttachTextReader resets both; the other
    // way round the descriptor would never be closed.
    reader.ownsFd = true;
    reader.path = std::move(path);
    return 0;
}

void AttachTextReader(TextReader& reader, int fd) {
    // A descriptor the reader already owns is closed here, so fd must not be that same one.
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
        // The first Peek found a character, so the end of the file here still gives a line: a last
        // line without a CR is not lost.
        if (!Fill(reader)) return reader.error != 0 ? ReadStatus::kFailed : ReadStatus::kLine;
        const char* begin = reader.buffer.get() + reader.start;
        std::size_t available = reader.end - reader.start;
        // The line goes on up to the next CR or the Ctrl-Z.
        const void* cr = std::memchr(begin, kCarriageReturn, available);
        std::size_t length = cr ? static_cast<const char*>(cr) - begin : available;
        // ctrlZ equals end when the buffer holds none, so this then changes nothing. It cannot lie
        // before start, since passing a Ctrl-Z moves start to the end.
        length = std::min(length, reader.ctrlZ - reader.start);
        if (reader.loneLineFeedAt < reader.start + length) reader.loneLineFeed = true;
        // Only the storing stops at the limit, not the reading: of a line of 300 characters, 255
        // are kept and 45 are passed over.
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
        // This may refill the buffer when the CR was its last byte. A read that fails here fails
        // the whole call, though line already holds the text.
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

void CloseTextReader(TextReader& reader) {
    if (reader.ownsFd && reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
    reader.ownsFd = false;
}

TextWriter::~TextWriter() {
    if (direct) {
        // The result is dropped here, so a caller who must know whether the last bytes went out
        // has to commit. Standard input, output and error stay open for the rest of the program.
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
    writer.refusal.clear();
    if (name.bytes.empty()) {
        writer.fd = STDOUT_FILENO;
        writer.direct = true;
        return 0;
    }
    int inPlace = -1;
    if (int error = BeginSave(name, rule, strays, writer.replacement, inPlace, writer.refusal)) {
        return error;
    }
    writer.direct = inPlace >= 0;
    writer.fd = writer.direct ? inPlace : writer.replacement.fd;
    return 0;
}

void ShowAsGlyphsOnTerminal(TextWriter& writer) {
    // CreateTextWriter clears asGlyphs, so this has to be called after it.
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
        // A full buffer is flushed at once, so each pass starts with room for at least one byte.
        // Of 70000 bytes given to an empty writer, 65536 are sent and 4464 wait; a result of 0 may
        // thus mean only that the text is buffered.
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

// The count is not checked here: it must not exceed what WriterRoom was asked for.
int WrittenIntoRoom(TextWriter& writer, std::size_t count) {
    writer.used += count;
    if (writer.used == TextWriter::kCapacity) FlushWriter(writer);
    return writer.error;
}

int WriteTextLine(TextWriter& writer, std::string_view line) {
    if (WriteText(writer, line) != 0) return writer.error;
    return WriteText(writer, "\r\n");
}

int CommitTextWriter(TextWriter& writer, int* folderToSync) {
    // Set before anything can fail, so the caller finds -1 and no stale descriptor after an early
    // return.
    if (folderToSync != nullptr) *folderToSync = -1;
    if (FlushWriter(writer) != 0) {
        AbandonTextWriter(writer);
        return writer.error;
    }
    if (writer.direct) {
        // No LF can follow any more, so a CR still held back is shown as a glyph now.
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
    writer.fd = -1;  // the replacement's own, closed by it
    writer.error = CommitReplacement(writer.replacement, folderToSync);
    if (writer.error != 0) return writer.error;
    writer.committed = true;
    return 0;
}

void AbandonTextWriter(TextWriter& writer) {
    // Bytes written in place cannot be taken back, so there is nothing to undo.
    if (writer.direct) return;
    AbandonReplacement(writer.replacement);
    writer.fd = -1;
    writer.used = 0;
}

}  // namespace tack
