// Text files as every program reads and writes them: code page 437 lines of
// at most 255 characters, written with CR LF; an empty name is standard input
// or output. Failures come back by value as DOS error numbers; files that are
// created are saved without loss (written beside, then renamed over), and
// nobody else can redirect or read the new file while it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/failure.h"
#include "shared/paths.h"

namespace tack {

inline constexpr std::size_t kMaxTextLength = 255;

// The DOS number for an errno value. For "no such file" the answer depends on
// whether the directory part of fsPath exists (2) or not (3).
int DosErrorFromErrno(int errnoValue, std::string_view fsPath = {});

struct TextReader {
    int fd = -1;
    bool ownsFd = false;
    bool atEnd = false;  // end of file or Ctrl-Z seen
    int error = 0;       // DOS error of a failed read
    FsPath path;         // the file opened (the case-blind lookup done); empty for a descriptor
    // A LF that no CR precedes was read: the file's lines end with LF only.
    bool loneLineFeed = false;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t ctrlZ = 0;  // where the first Ctrl-Z of the buffer stands (end when none)
    // On the heap, so that a reader is small wherever it lives and a lack of
    // memory is an allocation failure, not a stack that cannot grow.
    static constexpr std::size_t kCapacity = 1 << 16;
    std::unique_ptr<char[]> buffer{new char[kCapacity]};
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
// The same line as a view: into the read buffer when the line, its CR and the
// character after it lie there whole, otherwise into spill. The view holds
// until the next read.
ReadStatus ReadTextLineView(TextReader& reader, std::string_view& line, std::string& spill);
// True when no further line can be read.
bool AtEndOfText(TextReader& reader);
void CloseTextReader(TextReader& reader);

// Which existing file a created name replaces.
enum class CreatedName {
    kDosCase,  // an existing file whose name differs only in letter case
    kExact,    // only the file of exactly that name
};

// What a replaced file passes on to the new one.
struct ReplacedFile {
    unsigned mode = 0;  // permission, set-id and sticky bits
    unsigned owner = 0;
    unsigned group = 0;
    // Extended attributes (the access ACL among them), names and values.
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct TextWriter {
    int fd = -1;
    bool direct = false;     // standard output, a device, a FIFO or a descriptor: written in place
    bool asGlyphs = false;   // to a terminal, bytes are shown as glyphs (ShowAsGlyphsOnTerminal)
    bool glyphAfterCr = false;  // as glyphs: the last byte flushed was a CR
    bool committed = false;
    FsPath target;                        // the file the new one replaces (links followed)
    FsPath temp;                          // the new file beside it, until it is renamed
    std::optional<ReplacedFile> replaced;  // the old file, when there is one
    int unfinishedSlot = -1;              // the new file's slot with the signal handlers
    int error = 0;                        // first DOS error of a write
    std::size_t used = 0;
    std::uint64_t written = 0;      // bytes of a new file written so far
    std::uint64_t writtenBack = 0;  // of them, those sent on to the disk
    static constexpr std::size_t kCapacity = 1 << 16;  // on the heap, as the reader's
    std::unique_ptr<char[]> buffer{new char[kCapacity]};
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();  // an unfinished file is removed; the old one stays
};

// Creates or replaces a file (an empty name: standard output). Returns 0 or
// the DOS error. Nothing replaces the old file before CommitTextWriter. The
// new file is made exclusively under a name nobody can guess, never through a
// link, readable by its owner only until it is whole. A name that is a
// symbolic link keeps the link and replaces (or creates) its target; devices,
// FIFOs and the names of open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) are written in place, through the open descriptor itself.
int CreateTextWriter(TextWriter& writer, std::string_view name);
// Whether the leftovers of killed runs beside the name are removed first.
enum class StrayTempFiles {
    kRemove,
    kRemovedAlready,  // the caller removed them once for the many files it makes in one folder
};
int CreateTextWriter(TextWriter& writer, const FsPath& path,
                     CreatedName rule = CreatedName::kDosCase,
                     StrayTempFiles strays = StrayTempFiles::kRemove);
// Which names' new files are the caller's to clean up: the name as the new
// file's own name keeps it, and whether that is cut (a very long name keeps
// only its start).
using StrayTempFileOwner = std::function<bool(std::string_view name, bool cut)>;
// Removes, in one look at the directory, the new files that killed runs left
// beside the names that ours takes: only regular files of the current user
// whose process is gone, never through a link.
void RemoveStrayTempFiles(const std::string& directory, const StrayTempFileOwner& ours);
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
// Who syncs the folder of a committed file, so that its new name lasts.
enum class FolderSync {
    kNow,
    kByCaller,  // one who saves many files in a folder syncs it once (SyncFolder)
};
// Flushes and syncs the new file, gives it the old one's owner, group, mode
// and attributes (the set-id bits only where the owner is kept), renames it
// over the old one and syncs the folder. Returns 0 or the DOS error; after a
// failure the old file is as it was and the new one is gone.
int CommitTextWriter(TextWriter& writer, FolderSync folderSync = FolderSync::kNow);
// Syncs a folder ("" is the current one), so that the names saved in it last.
void SyncFolder(const std::string& directory);
// Removes the new file; the old one stays as it was.
void AbandonTextWriter(TextWriter& writer);

}  // namespace tack
