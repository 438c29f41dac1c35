// Text files as every program reads and writes them: code page 437 lines of
// at most 255 characters, written with CR LF; an empty name is standard input
// or output. Failures come back by value as DOS error numbers; files that are
// created are saved without loss (written beside, then renamed over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tack {

inline constexpr std::size_t kMaxTextLength = 255;

// DOS error numbers, also the programs' exit codes.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDiskRead = 100;
inline constexpr int kErrorDiskWrite = 101;
inline constexpr int kErrorNoMemory = 203;

// Where a runtime error happened: the same two numbers for the same place in
// the code on every run, shown as XXXX:XXXX.
struct ErrorPlace {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// A failed operation: its DOS error number and place. code 0 means success.
struct Failure {
    int code = 0;
    ErrorPlace place;
    explicit operator bool() const { return code != 0; }
};

// "Runtime error 101 at 0002:01A4."
std::string RuntimeErrorText(const Failure& failure);

// The DOS number for an errno value. For "no such file" the answer depends on
// whether the directory part of fsPath exists (2) or not (3).
int DosErrorFromErrno(int errnoValue, std::string_view fsPath = {});

struct TextReader {
    int fd = -1;
    bool ownsFd = false;
    bool atEnd = false;  // end of file or Ctrl-Z seen
    int error = 0;       // DOS error of a failed read
    // A LF that no CR precedes was read: the file's lines end with LF only.
    bool loneLineFeed = false;
    std::size_t start = 0;
    std::size_t end = 0;
    char buffer[1 << 16];
    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();
};

// Opens a file for reading (an empty name: standard input). The name is code
// page 437 text, looked up as the platform rules say (case-blind when the name
// as given does not exist). Returns 0 or the DOS error.
int OpenTextReader(TextReader& reader, std::string_view name);
// Reads standard input or another open descriptor, without closing it later.
void AttachTextReader(TextReader& reader, int fd);

enum class ReadStatus { kLine, kEnd, kFailed };
// Reads the next line without its line end: at most 255 characters, the rest
// of a longer line skipped. A line ends at CR (an LF right after it belongs to
// the line end; a lone LF is an ordinary character); Ctrl-Z ends the file.
// kEnd when the file holds no further line; kFailed sets reader.error.
ReadStatus ReadTextLine(TextReader& reader, std::string& line);
// True when no further line can be read.
bool AtEndOfText(TextReader& reader);
void CloseTextReader(TextReader& reader);

struct TextWriter {
    int fd = -1;
    bool direct = false;  // standard output or a device: written in place
    bool committed = false;
    std::string targetPath;  // file system path that the new file replaces
    std::string tempPath;    // the new file beside it, until it is renamed
    int error = 0;           // first DOS error of a write
    std::size_t used = 0;
    char buffer[1 << 16];
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();  // an unfinished file is removed; the old one stays
};

// Creates or replaces a file (an empty name: standard output). Returns 0 or
// the DOS error. Nothing replaces the old file before CommitTextWriter.
int CreateTextWriter(TextWriter& writer, std::string_view name);
// Writes characters as they are. Returns 0 or the DOS error.
int WriteText(TextWriter& writer, std::string_view text);
// Writes a line and CR LF. Returns 0 or the DOS error.
int WriteTextLine(TextWriter& writer, std::string_view line);
// Flushes, syncs and renames the new file over the old one, keeping its
// permissions (through a symbolic link to its target). Returns 0 or the DOS
// error; after a failure the old file is as it was and the new one is gone.
int CommitTextWriter(TextWriter& writer);
// Removes the new file; the old one stays as it was.
void AbandonTextWriter(TextWriter& writer);
// For a program without a terminal (the generator): SIGINT, SIGTERM and
// SIGHUP first remove the new file of every unfinished TextWriter, then end
// the program as the signal would have.
void RemoveUnfinishedFilesOnSignals();

}  // namespace tack
