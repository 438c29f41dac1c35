/*
 * Finds and reads the settings file of a batch, asking for another name until one opens. Each
 * attempt sets the batch name and path, then CheckBatch derives the settings path and reads the
 * lines; a file not found leads to another attempt, while a read failure ends the loading. Parsing
 * is a separate step, to be run only after a successful load.
 */
#include "edit/load.h"

#include "dialogs/filename.h"
#include "platform/paths.h"

namespace tack {

namespace {

constexpr char kBell = 7;

void AskBatchName(Console& console, std::string& batchName) {
    ClearScreen(console);
    MoveCursor(console, 1, 11);
    WriteLine(console, " Enter filename using Filename Format e.g. DRIVE:\\PATH\\########.###");
    WriteLine(console, " Please Enter Batch Filename you wish to View or Change Below: F2 = dir");
    EnterFileName(console, batchName);
}

}  // namespace

CheckResult CheckBatch(Console& console, EditorState& state, DataLines& dataLines,
                       Failure& failure) {
    MoveCursor(console, 1, kScreenRows);
    BrightenForeground(console);
    Write(console, " Checking for File existance and coherance of Batch file. . .");
    WriteChar(console, kBell);
    RestoreStartColours(console);
    Flush(console);

    // An earlier attempt must not leave lines behind that would mix with this file's.
    dataLines = DataLines{};
    state.settingsPath = EditorSettingsPath(state.batchPath);
    TextReader reader;
    // Any open error counts as not found, so it leads back to the name prompt and not to a runtime
    // error.
    if (OpenTextReader(reader, state.settingsPath) != 0) {
        Write(console, " File named ");
        WriteGlyphs(console, ShownName(state.settingsPath));
        Write(console, " is not being found -- Program Restarting! Error 1");
        WriteChar(console, kBell);
        WriteLine(console);
        Flush(console);
        return CheckResult::kNotFound;
    }
    // The file found, whatever the case of its letters, is the one a save replaces.
    state.settingsPath = reader.path;
    failure = ReadDataLines(reader, dataLines);
    CloseTextReader(reader);
    return failure ? CheckResult::kFailed : CheckResult::kRead;
}

LoadResult LoadBatch(Console& console, EditorState& state,
                     const std::optional<std::string>& argument, DataLines& dataLines) {
    bool firstAttempt = true;
    for (;;) {
        if (firstAttempt && argument.has_value()) {
            state.batchPath = ArgumentPath(*argument);
            // Only the shown name is cut to the text limit; the path keeps the whole argument.
            state.batchName = ShownName(state.batchPath).substr(0, kMaxTextLength);
        } else {
            AskBatchName(console, state.batchName);
            state.batchPath = ToFsPath(state.batchName);
        }
        // Cleared before the check, so an argument that finds no file is not tried again, which
        // would loop forever.
        firstAttempt = false;

        ClearScreen(console);
        // An empty name is the user's way out of the loop, by Esc or a bare Enter at the prompt.
        if (state.batchName.empty()) {
            WriteLine(console, " Program Halted By User...");
            return LoadResult{.halted = true, .failure = {}};
        }
        Failure failure;
        switch (CheckBatch(console, state, dataLines, failure)) {
            case CheckResult::kRead:
                ClearScreen(console);
                return LoadResult{};
            case CheckResult::kFailed:
                return LoadResult{.failure = failure};
            case CheckResult::kNotFound:
                break;  // the next attempt asks for a name
        }
    }
}

void ParseSettings(EditorState& state, const DataLines& dataLines) {
    state.settings = ParseEditorSettings(dataLines);
}

}  // namespace tack
