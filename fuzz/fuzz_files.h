// Helpers of the targets that run a program through real files: whole files
// read and written, the files below a directory, and a settings file
// collected from its lines or rewritten in a writer's form.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "bulletin/settingsfile.h"
#include "fuzz_input.h"

namespace tack::fuzz {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Every file and directory below a directory, as paths relative to it.
inline std::set<std::string> FilesBelow(const std::filesystem::path& directory) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        files.insert(std::filesystem::relative(entry.path(), directory).string());
    }
    return files;
}

// The data lines of a settings file's bytes, its lines cut by the text rules.
inline DataLines CollectDataLines(std::string_view bytes) {
    DataLines dataLines;
    for (const std::string& line : ExpectedLines(bytes)) AddSettingsLine(dataLines, line);
    return dataLines;
}

// The settings file in a writer's form, from that program's reading of the bytes.
inline std::string Rewritten(std::string_view bytes, SettingsWriter writer) {
    DataLines dataLines = CollectDataLines(bytes);
    BatchSettings settings = writer == SettingsWriter::kCreator ? ParseGeneratorSettings(dataLines)
                                                                : ParseEditorSettings(dataLines);
    std::string file;
    for (const std::string& line : SettingsFileLines(settings, writer)) file += line + "\r\n";
    return file;
}

}  // namespace tack::fuzz
