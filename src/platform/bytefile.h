// Files read as bytes rather than as text lines (art, whose lines may be of
// any length and whose end holds a record of its own): read at any offset,
// with their size known. Standard input, which cannot be read twice, is first
// kept in an unnamed temporary file. Failures come back as DOS error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/paths.h"

namespace tack {

struct ByteReader {
    int fd = -1;
    bool ownsFd = false;
    FsPath path;         // the file opened (the case-blind lookup done); empty for standard input
    bool sized = false;  // a regular file (or a kept copy), whose size is known
    std::uint64_t size = 0;  // when sized
    ByteReader() = default;
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;
    ~ByteReader();
};

// Opens a file for reading (an empty path: standard input), looked up as the
// platform rules say (case-blind when the name as given does not exist).
// Returns 0 or the DOS error; a directory is refused as access denied.
int OpenByteReader(ByteReader& reader, const FsPath& path);

// When the reader is not sized (a pipe, a terminal, a device), copies what it
// holds to its end into an unnamed temporary file and reads that instead.
// Returns 0 or the DOS error (100 reading, 101 writing the copy).
int KeepWholeInput(ByteReader& reader);

// The bytes from offset on, at most count of them (fewer only at the end),
// in place of what out held. Returns 0 or the DOS error.
int ReadBytesAt(ByteReader& reader, std::uint64_t offset, std::size_t count, std::string& out);

// True when path names the very file the reader reads (through a link or
// another spelling too).
bool NamesReaderFile(const ByteReader& reader, const FsPath& path);

void CloseByteReader(ByteReader& reader);

}  // namespace tack
