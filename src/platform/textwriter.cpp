/*
 * Gathers text in a buffer and sends it either to a replacement for the named file or directly to
 * a descriptor. CreateTextWriter picks between the two, the write calls fill the buffer, and
 * CommitTextWriter sends the rest and completes the replacement. The first error stays in the
 * writer and is returned by later writes until the writer is created anew. A writer destroyed
 * without a commit abandons its replacement, while direct output is still flushed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/programtext.h"
#include "platform/textfile.h"

namespace tack {

namespace {

// Bytes written whole to fd: 0, or the DOS error of the write that failed.
int WriteWhole(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes) ? 0 : DosWriteError(errno);
}

int SendBuffered(TextWriter& writer);

int FlushWriter(TextWriter& writer) {
    if (writer.error != 0) return writer.error;
    if (writer.used == 0) return 0;
    writer.error = SendBuffered(writer);
    // Emptied even after a failure: the error kept above stops later writes, and the destructor
    // does not send the same bytes again.
    writer.used = 0;
    return writer.error;
}

// A new file's bytes start on their way to the disk every few megabytes, so
// that the sync before the rename finds little left to write and the disk
// works while the rest is made.
constexpr std::uint64_t kWritebackStep = 8 << 20;

// Sending comes once a buffer: kept out of the writers' paths, which every
// line takes, so that those stay a few instructions.
[[gnu::noinline]] int SendBuffered(TextWriter& writer) {
    const std::string_view buffered(writer.buffer.get(), writer.used);
    if (!writer.asGlyphs) {
        int error = WriteWhole(writer.fd, buffered);
        if (error == 0 && !writer.direct) {
            writer.written += writer.used;
            // Both counts are offsets in the new file. With 8 MiB a step, the range from
            // writtenBack to written is handed over once it reaches that size; the call starts the
            // writing without waiting for its end.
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
    // The glyph state lives in the writer, so it carries over from one buffer to the next;
    // CommitTextWriter finishes it.
    AppendShownGlyphs(writer.glyphs, buffered, shown);
    return WriteWhole(writer.fd, shown);
}

}  // namespace

TextWriter::~TextWriter() {
    if (direct) {
        if (!committed) FlushWriter(*this);
        // Standard input, output and error belong to the whole process and stay open.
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
    writer.glyphs = GlyphStream{};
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
    // BeginSave either sets inPlace to an open descriptor, written directly, or leaves it at -1
    // and the replacement is written.
    writer.direct = inPlace >= 0;
    writer.fd = writer.direct ? inPlace : writer.replacement.fd;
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
        // A full buffer is flushed at once, so there is room at the start of each round. With 10
        // bytes of room, a text of 25 puts in 10, flushes, and goes on with 15.
        if (writer.used == TextWriter::kCapacity && FlushWriter(writer) != 0) return writer.error;
    }
    return 0;
}

// Lets a caller build up to count bytes in the buffer itself, then report them with
// WrittenIntoRoom. Null can also mean just too little room, as nothing is flushed here; WriteText
// still takes the bytes then.
char* WriterRoom(TextWriter& writer, std::size_t count) {
    if (writer.error != 0 || writer.fd < 0 || TextWriter::kCapacity - writer.used < count) {
        return nullptr;
    }
    return writer.buffer.get() + writer.used;
}

// The count must not exceed what WriterRoom granted. Flushing a full buffer keeps the room that
// WriteText counts on.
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
    if (folderToSync != nullptr) *folderToSync = -1;
    if (FlushWriter(writer) != 0) {
        AbandonTextWriter(writer);
        return writer.error;
    }
    if (writer.direct) {
        std::string shown;
        FinishShownGlyphs(writer.glyphs, shown);
        if (!shown.empty()) {
            // Sent past the buffer, which the flush above has emptied, so these glyphs come last.
            writer.error = WriteWhole(writer.fd, shown);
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
    // Direct output cannot be taken back.
    if (writer.direct) return;
    AbandonReplacement(writer.replacement);
    writer.fd = -1;
    writer.used = 0;
}

}  // namespace tack
