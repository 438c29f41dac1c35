// Whole files read and written in one call, and the names in a folder: the
// bytes exactly as they stand on disk, for the tests and the fuzz targets
// (no GoogleTest here; requiredfile.h adds a read that fails a test).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace tack {

// Reads the whole file into bytes; false (bytes empty) when it cannot be
// opened or read, which tells a missing file from an empty one.
inline bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) bytes.clear();
    return !in.bad();
}

// The whole file's bytes; "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::string bytes;
    ReadFile(path, bytes);
    return bytes;
}

// Writes exactly these bytes as the whole file, replacing what it held;
// false when they could not all be written.
inline bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// Copies a file's bytes only: the copy gets the mode the test's umask gives a
// new file, not the source's. A checkout from an archive unpacked as root
// keeps the archive's group-writable modes, and root's generator rightly
// refuses a batch that others can change. False when it could not be done.
inline bool CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string bytes;
    return ReadFile(from, bytes) && WriteFile(to, bytes);
}

// The names in a folder (not below it), hidden ones included, in order.
inline std::set<std::string> Names(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace tack
