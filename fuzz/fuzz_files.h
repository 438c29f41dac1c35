// Helpers of the targets that run a program through real files: the files
// below a directory, and a settings file collected from its lines or
// rewritten in a writer's form (whole files are read and written with
// support/files.h).
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "bulletin/settingsfile.h"
#include "fuzz_input.h"
#include "support/text.h"

namespace tack::fuzz {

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
    return CrLfLines(SettingsFileLines(settings, writer));
}

}  // namespace tack::fuzz
