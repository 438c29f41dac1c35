// Helpers shared by the fuzz targets: fuzz bytes as an open file, and the
// text-line rules written out the slow, obvious way to check the reader by.
#pragma once

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tack::fuzz {

// Holds bytes in an in-memory file and hands out a descriptor at its start.
// One file serves every run of the target.
inline int FileWithBytes(std::string_view bytes) {
    static int fd = memfd_create("tack-fuzz", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0) std::abort();
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count =
            pwrite(fd, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
        if (count <= 0) std::abort();
        written += static_cast<std::size_t>(count);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

// Holds bytes in a socket whose every read returns one record: the reader
// then gets them in pieces cut where the fuzz input says, as from a pipe that
// a slow writer fills. At most 32 pieces, so that every piece fits before
// the reading starts. The descriptor is the caller's to close.
inline int SocketWithPieces(std::string_view bytes, std::uint32_t seed) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
    int pieces = 0;
    while (!bytes.empty()) {
        seed = seed * 1103515245u + 12345u;
        std::size_t length = 1 + (seed >> 16) % 300;
        if (++pieces == 32 || length > bytes.size()) length = bytes.size();
        if (write(ends[1], bytes.data(), length) != static_cast<ssize_t>(length)) std::abort();
        bytes.remove_prefix(length);
    }
    close(ends[1]);
    return ends[0];
}

// The lines of a text file: a line ends at CR, an LF right after the CR
// belongs to that line end, Ctrl-Z ends the file, a line keeps its first 255
// characters.
inline std::vector<std::string> ExpectedLines(std::string_view bytes) {
    std::size_t stop = bytes.find('\x1a');
    if (stop != std::string_view::npos) bytes = bytes.substr(0, stop);
    std::vector<std::string> lines;
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t cr = bytes.find('\r', position);
        std::size_t lineEnd = cr == std::string_view::npos ? bytes.size() : cr;
        std::string_view line = bytes.substr(position, lineEnd - position);
        lines.emplace_back(line.substr(0, 255));
        if (cr == std::string_view::npos) break;
        position = cr + 1;
        if (position < bytes.size() && bytes[position] == '\n') ++position;
    }
    return lines;
}

}  // namespace tack::fuzz
