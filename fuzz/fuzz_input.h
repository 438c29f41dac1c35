// Helpers shared by the fuzz targets: the report of a broken property, the
// faults planted on purpose to show that it can break, fuzz bytes taken a
// piece at a time, fuzz bytes as an open file or as files in a
// scratch directory, and the text-line rules written out the slow, obvious
// way to check the reader by.
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tack::fuzz {

// Every target ends this way on a broken property: the message names it, and
// libFuzzer keeps the input that broke it.
[[noreturn]] inline void Fail(const char* what) {
    fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

[[noreturn]] inline void Fail(const std::string& what) { Fail(what.c_str()); }

// A fault planted on purpose, named by the environment variable
// TACK_FUZZ_PLANT: the target spoils what the code under test produced, the
// way a fault of that code would, before checking it. fuzz/plants.sh runs
// every target with each of its faults and expects the property meant to
// catch it to break, so that no property passes by never failing. Without
// the variable nothing is spoilt.
inline bool Planted(std::string_view fault) {
    static const char* planted = std::getenv("TACK_FUZZ_PLANT");
    return planted != nullptr && fault == planted;
}

// The fuzz input taken from its front: single bytes as choices, runs as text.
// Past the end every byte is 0, so a short input still makes a whole run.
struct InputBytes {
    std::string_view rest;
    bool empty() const { return rest.empty(); }
    std::uint8_t Byte() {
        if (rest.empty()) return 0;
        auto byte = static_cast<std::uint8_t>(rest[0]);
        rest.remove_prefix(1);
        return byte;
    }
    std::string_view Text(std::size_t length) {
        std::string_view text = rest.substr(0, length);
        rest.remove_prefix(text.size());
        return text;
    }
    // The bytes up to the separator (which is skipped), or all of them.
    std::string_view TextUntil(std::string_view separator) {
        std::size_t at = rest.find(separator);
        std::string_view text = rest.substr(0, at);
        rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + separator.size());
        return text;
    }
};

inline bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A directory of the target's own for files a run reads and writes, on a
// memory file system where there is one (the programs sync what they save),
// made once per process and emptied by the caller.
inline const std::filesystem::path& ScratchDirectory(const char* target) {
    static const std::filesystem::path directory = [target] {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += std::string("/tack-fuzz-") + target + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    // Removed when the run ends; a run that broke a property leaves it to be looked at.
    static const bool removedAtExit = [] {
        return std::atexit([] {
                   std::error_code ignored;
                   std::filesystem::remove_all(directory, ignored);
               }) == 0;
    }();
    (void)removedAtExit;
    return directory;
}

inline void EmptyDirectory(const std::filesystem::path& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::filesystem::remove_all(entry.path());
    }
}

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
