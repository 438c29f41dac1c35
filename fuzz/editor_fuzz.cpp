// The editor's load and save through real files, on random settings files
// (raw bytes, or rewritten in either writer's form) under names the input
// chooses (case, extension, "\" and "..", a symbolic link, a file of its own
// permissions). The batch is loaded as the editor loads it (LoadBatch, then
// its reading), its listing drawn, saved as the editor saves it (SaveBatch,
// answered Y), then loaded and saved once more:
// - the second load equals the first, but for what saving means by design:
//   no justification is written as "/L" (read back as L chosen), and a
//   border style of code 0 is written as none (read back as ";"); the third
//   load equals the second;
// - the second save is byte for byte the first, but for those two lines,
//   now written as what the first save made of them; the third save is byte
//   for byte the second;
// - each saved file is 15 lines ended by CR LF holding 11 data lines;
// - saving leaves no other file, keeps the file's permissions, and replaces
//   the target of a symbolic link, the link kept.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/settingsfile.h"
#include "edit/editor.h"
#include "edit/listing.h"
#include "edit/load.h"
#include "edit/save.h"
#include "fuzz_files.h"
#include "fuzz_input.h"
#include "platform/console.h"
#include "support/files.h"
#include "support/text.h"

namespace {

using namespace tack;
using fuzz::Fail;
using fuzz::FilesBelow;
using fuzz::Planted;
using fuzz::Rewritten;
namespace fs = std::filesystem;

const fs::path& Scratch() { return fuzz::ScratchDirectory("editor"); }

// The batch name given to the editor and the file that stands for it.
struct BatchName {
    std::string_view name;
    std::string_view onDisk;
    bool link = false;  // onDisk is a symbolic link to real/NEWS.DAT
    mode_t mode = 0644;
};
const BatchName kBatchNames[] = {
    {"NEWS", "NEWS.DAT"},        {"news.bat", "NEWS.DAT"},
    {"News", "news.dat"},        {"sub\\NEWS", "sub/NEWS.DAT"},
    {"NEWS", "NEWS.DAT", true},  {"NEWS.DAT", "NEWS.DAT", false, 0600},
    {"sub/../news", "NEWS.DAT"}, {"Sub\\News", "sub/NEWS.DAT", false, 0640},
};

// What a save is meant to change: no justification becomes L chosen, a
// border style of code 0 becomes ";".
BatchSettings AsSaved(BatchSettings settings) {
    if (!settings.justifyOn) {
        settings.justifyOn = true;
        settings.justification = 'L';
    }
    if (settings.hasBorder && settings.borderStyle == '\0') settings.borderStyle = ';';
    return settings;
}

void CheckSameSettings(const BatchSettings& first, const BatchSettings& again) {
    if (again.hasBorder != first.hasBorder ||
        (first.hasBorder && again.borderStyle != first.borderStyle)) {
        Fail("the border changed by saving");
    }
    if (again.borderColorOn != first.borderColorOn || again.borderColor != first.borderColor) {
        Fail("the border colour changed by saving");
    }
    if (again.textColorOn != first.textColorOn || again.textColor != first.textColor) {
        Fail("the text colour changed by saving");
    }
    if (again.inputFile != first.inputFile) Fail("the input file changed by saving");
    if (again.outputFile != first.outputFile) Fail("the output file changed by saving");
    if (again.justifyOn != first.justifyOn || again.justification != first.justification) {
        Fail("the justification changed by saving");
    }
    if (again.hasTitle != first.hasTitle || (first.hasTitle && again.title != first.title)) {
        Fail("the title changed by saving");
    }
    if (again.footer != first.footer) Fail("the footer changed by saving");
    if (again.isQuestionnaire != first.isQuestionnaire) Fail("the questionnaire flag changed");
}

// The editor's load: the batch found by its name and read.
EditorState Load(const std::string& batchName) {
    static Console console;
    console = Console{};
    EditorState state;
    DataLines dataLines;
    try {
        LoadResult loaded = LoadBatch(console, state, batchName, dataLines);
        if (loaded.halted || loaded.failure) Fail("the batch could not be loaded");
    } catch (const ProgramEnd&) {
        Fail("the batch was not found by its name");
    }
    ParseSettings(state, dataLines);
    DrawListing(console, state);
    return state;
}

// The saves of the current run.
int savesMade = 0;

// The editor's save after an item dialog has run, answered Y.
std::string Save(EditorState& state, const fs::path& file) {
    static Console console;
    console = Console{};
    state.changed = true;
    PushKeys(console, "Y");
    if (SaveBatch(console, state)) Fail("saving failed");
    // The planted faults: the first save of a run writes its last comment
    // in another case, or its file without permissions for the group.
    if (Planted("first-save-differs") && ++savesMade == 1) {
        std::string bytes = ReadFile(file);
        if (bytes.size() > 3) bytes[bytes.size() - 3] ^= 0x20;
        if (!WriteFile(file, bytes)) std::abort();
    }
    if (Planted("mode-lost")) chmod(file.c_str(), 0600);
    std::string saved = ReadFile(file);
    if (!EndsWithLineEnd(saved)) Fail("a saved line without CR LF");
    std::vector<std::string> lines = SplitLines(saved);
    DataLines dataLines;
    for (const std::string& line : lines) AddSettingsLine(dataLines, line);
    if (lines.size() != 15 || dataLines.count != kDataLineCount) {
        Fail("the saved file is not 15 lines holding 11 data lines");
    }
    return saved;
}

// The saved line that the next save writes differently, as it will write it.
void ReplaceLine(std::string& saved, std::string_view line, std::string_view next) {
    std::size_t at = saved.find(std::string(line) + "\r\n");
    if (at == std::string::npos) Fail(std::string("not saved as the line ") + std::string(line));
    saved.replace(at, line.size(), next);
}

void CheckSameSave(const std::string& earlier, const std::string& later, const char* what) {
    if (later == earlier) return;
    std::size_t at = 0;
    while (at < earlier.size() && at < later.size() && earlier[at] == later[at]) ++at;
    auto line = std::count(earlier.begin(), earlier.begin() + static_cast<long>(at), '\n');
    Fail(std::string(what) + " in line " + std::to_string(line + 1));
}

}  // namespace

// The first byte chooses the batch name (bits 0-2) and the settings file's
// form (bits 3-4: raw, the creator's, the editor's); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const BatchName& batch = kBatchNames[data[0] & 7];
    int form = (data[0] >> 3) & 3;
    std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string bytes(raw);
    if (form == 1) bytes = Rewritten(raw, SettingsWriter::kCreator);
    if (form == 2) bytes = Rewritten(raw, SettingsWriter::kEditor);

    fuzz::EmptyDirectory(Scratch());
    savesMade = 0;
    fs::create_directory(Scratch() / "sub");
    fs::path file = Scratch() / batch.onDisk;
    if (batch.link) {
        fs::create_directory(Scratch() / "real");
        file = Scratch() / "real" / "NEWS.DAT";
        fs::create_symlink("real/NEWS.DAT", Scratch() / batch.onDisk);
    }
    if (!WriteFile(file, bytes)) std::abort();
    if (chmod(file.c_str(), batch.mode) != 0) std::abort();
    std::set<std::string> files = FilesBelow(Scratch());
    std::string batchName = Scratch().string() + "/" + std::string(batch.name);

    EditorState first = Load(batchName);
    std::string saved = Save(first, file);
    EditorState second = Load(batchName);
    CheckSameSettings(AsSaved(first.settings), second.settings);
    std::string savedAgain = Save(second, file);
    // No justification is saved as "/L" with its own comment, which reads back
    // as L chosen: the next save writes that line with the comment of a
    // choice. A border style of code 0 is saved as none, which reads back as
    // ";": the next save writes the ";".
    if (!first.settings.justifyOn) {
        ReplaceLine(saved, "/L; Using Default Left Justify",
                    "/L; Special Handling of Lines Chosen");
    }
    if (first.settings.hasBorder && first.settings.borderStyle == '\0') {
        ReplaceLine(saved, "/B;  Yes We have a Border", "/B;;  Yes We have a Border");
    }
    CheckSameSave(saved, savedAgain, "the second save differs from the first");
    EditorState third = Load(batchName);
    CheckSameSettings(second.settings, third.settings);
    CheckSameSave(savedAgain, Save(third, file), "the third save differs from the second");

    if (FilesBelow(Scratch()) != files) Fail("saving left another file or lost one");
    if (batch.link && !fs::is_symlink(Scratch() / batch.onDisk)) Fail("saving replaced the link");
    struct stat status {};
    if (stat(file.c_str(), &status) != 0 || (status.st_mode & 07777) != batch.mode) {
        Fail("saving changed the file's permissions");
    }
    return 0;
}
