// Text files as every program reads and writes them: code page 437 lines of
// at most 255 characters, written with CR LF; an empty name is standard input
// or output. Failures come back by value as DOS error numbers; files that are
// created are saved without loss (written beside, then renamed over: the save
// module), and nobody else can redirect or read the new file while it is
// written. Lines are read in textreader.cpp, and written through a buffer in
// textwriter.cpp.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/saving.h"
#include "platform/textscan.h"

namespace tack {

inline constexpr std::size_t kMaxTextLength = 255;

struct TextReader {
    int fd = -1;
    bool ownsFd = false;
    bool atEnd = false;  // end of file or Ctrl-Z seen
    int error = 0;       // DOS error of a failed read
    FsPath path;         // the file opened (the case-blind lookup done); empty for a descriptor
    // A line read so far held an LF that no CR precedes (also in the part of
    // a long line that is skipped): the file's lines end with LF only.
    bool loneLineFeed = false;
    // Where the buffer's first such LF stands, found as the buffer was read
    // (kCapacity when none): loneLineFeed is set as the line holding it is read.
    std::size_t loneLineFeedAt = kCapacity;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t ctrlZ = 0;  // where the first Ctrl-Z of the buffer stands (end when none)
    // On the heap, so that a reader is small wherever it lives and a lack of
    // memory is an allocation failure, not a stack that cannot grow.
    static constexpr std::size_t kCapacity = 1 << 16;
    std::unique_ptr<char[]> buffer{new char[kCapacity]};
    // Where the buffer's CRs before ctrlZ stand, one bit a byte (ScanText):
    // the buffer is looked through once as it is read, and each line end is
    // found in these bits.
    std::unique_ptr<std::uint64_t[]> lineEnds{new std::uint64_t[kCapacity / kScanStretch]};
    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();
};

// Opens a file for reading (an empty name: standard input), looked up as the
// platform rules say (case-blind when the name as given does not exist).
// Returns 0 or the DOS error. The name is code page 437 text, typed or read
// from a file; an FsPath keeps its own bytes.
int OpenTextReader(TextReader& reader, std::string_view name);
int OpenTextReader(TextReader& reader, const FsPath& path);
// Reads standard input or another open descriptor, without closing it later.
void AttachTextReader(TextReader& reader, int fd);

enum class ReadStatus { kLine, kEnd, kFailed };
// Reads the next line without its line end: at most 255 characters, the rest
// of a longer line skipped. A line ends at CR (an LF right after it belongs to
// the line end; a lone LF is an ordinary character); Ctrl-Z ends the file.
// kEnd when the file holds no further line; kFailed sets reader.error.
ReadStatus ReadTextLine(TextReader& reader, std::string& line);
// The line that ReadTextLineView cannot take from the buffer, read into spill.
ReadStatus ReadSpilledTextLine(TextReader& reader, std::string_view& line, std::string& spill);
// The same line as a view: into the read buffer when the line, its CR and the
// character after it lie there whole before any Ctrl-Z, otherwise into spill.
// The view holds until the next read. Here in the header, since the
// generator reads every line of a large text through it: the CR is the next
// one marked in lineEnds.
inline ReadStatus ReadTextLineView(TextReader& reader, std::string_view& line, std::string& spill) {
    const std::size_t start = reader.start;
    const std::size_t words = (reader.ctrlZ + kScanStretch - 1) / kScanStretch;
    std::size_t word = start / kScanStretch;
    if (word >= words) return ReadSpilledTextLine(reader, line, spill);
    std::uint64_t bits = reader.lineEnds[word] & (~std::uint64_t{0} << start % kScanStretch);
    while (bits == 0) {
        if (++word == words) return ReadSpilledTextLine(reader, line, spill);
        bits = reader.lineEnds[word];
    }
    const std::size_t cr = word * kScanStretch + static_cast<std::size_t>(std::countr_zero(bits));
    if (cr + 1 == reader.end) return ReadSpilledTextLine(reader, line, spill);
    if (reader.loneLineFeedAt < cr) reader.loneLineFeed = true;
    const char* begin = reader.buffer.get() + start;
    const std::size_t length = cr - start;
    line = std::string_view(begin, length < kMaxTextLength ? length : kMaxTextLength);
    reader.start = cr + 1;
    const char next = begin[length + 1];
    if (next == '\n') {
        ++reader.start;
    } else if (next == '\x1A') {  // Ctrl-Z: the end of the file
        reader.atEnd = true;
        reader.start = reader.end;
    }
    return ReadStatus::kLine;
}

// True when no further line can be read.
bool AtEndOfText(TextReader& reader);
void CloseTextReader(TextReader& reader);

struct TextWriter {
    int fd = -1;
    bool direct = false;    // standard output, a device, a FIFO or a descriptor: written in place
    bool asGlyphs = false;  // to a terminal, bytes are shown as glyphs (ShowAsGlyphsOnTerminal)
    GlyphStream glyphs;     // as glyphs: a CR held at the end of what was flushed
    bool committed = false;
    Replacement replacement;  // the new file beside its target, unless written in place
    std::string refusal;      // why the create was refused (code page 437), if it was
    int error = 0;            // first DOS error of a write
    std::size_t used = 0;
    std::uint64_t written = 0;                         // bytes of a new file written so far
    std::uint64_t writtenBack = 0;                     // of them, those sent on to the disk
    static constexpr std::size_t kCapacity = 1 << 16;  // on the heap, as the reader's
    std::unique_ptr<char[]> buffer{new char[kCapacity]};
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();  // an unfinished file is removed; the old one stays
};

// Creates or replaces a file (an empty name: standard output). Returns 0 or
// the DOS error. Nothing replaces the old file before CommitTextWriter. The
// save module's rules hold (BeginSave): the new file is made exclusively
// under a name nobody can guess, never through a link, in the folder opened
// once, readable by its owner only until it is whole; a name that is a
// symbolic link keeps the link and replaces (or creates) its target; devices,
// FIFOs and the names of open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) are written in place, through the open descriptor itself.
// In a folder that others can write, another user's name is refused (error 5)
// and writer.refusal says why and what to do instead.
int CreateTextWriter(TextWriter& writer, std::string_view name);
int CreateTextWriter(TextWriter& writer, const FsPath& path,
                     CreatedName rule = CreatedName::kDosCase,
                     StrayTempFiles strays = StrayTempFiles::kRemove);
// When the writer goes to a terminal, its bytes are shown as the console's
// glyphs (UTF-8, control codes as glyphs, CR LF as the line end) instead of
// reaching the terminal as they are; to a file or a pipe nothing changes.
void ShowAsGlyphsOnTerminal(TextWriter& writer);
// Writes characters as they are. Returns 0 or the DOS error.
int WriteText(TextWriter& writer, std::string_view text);
// Writes a line and CR LF. Returns 0 or the DOS error.
int WriteTextLine(TextWriter& writer, std::string_view line);
// Room for count characters straight in the writer's buffer, or nullptr when
// it has less left or the writer has failed (WriteText them then). Written
// there, they are taken by WrittenIntoRoom, which returns as WriteText does.
char* WriterRoom(TextWriter& writer, std::size_t count);
int WrittenIntoRoom(TextWriter& writer, std::size_t count);
// Flushes the new file and puts it in place (CommitReplacement): synced, the
// old one's owner, group, attributes and mode given, renamed over the old
// one, its folder synced. Returns 0 or the DOS error; after a failure the old
// file is as it was and the new one is gone. Given folderToSync, the folder's
// sync is left to the caller, who gets its descriptor (-1 for a file written
// in place) to sync once for many files (FolderSyncs).
int CommitTextWriter(TextWriter& writer, int* folderToSync = nullptr);
// Removes the new file; the old one stays as it was.
void AbandonTextWriter(TextWriter& writer);

}  // namespace tack
