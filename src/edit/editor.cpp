#include "edit/editor.h"

#include "edit/listing.h"
#include "edit/load.h"
#include "edit/save.h"

namespace tack {

namespace {

// The runtime error report on a line of its own; its error code is the exit code.
int ReportRuntimeError(Console& console, const Failure& failure) {
    if (CursorColumn(console) != 1) WriteLine(console);
    WriteLine(console, RuntimeErrorText(failure));
    return failure.code;
}

}  // namespace

int RunEditor(Console& console, const std::optional<std::string>& argument) {
    EditorState state;
    {
        DataLines dataLines;
        LoadResult loaded = LoadBatch(console, state, argument, dataLines);
        if (loaded.halted) return 1;
        if (loaded.failure) return ReportRuntimeError(console, loaded.failure);
        ParseSettings(state, dataLines);
    }
    RunItemMenu(console, state);
    ClearScreen(console);
    if (Failure failure = SaveBatch(console, state)) return ReportRuntimeError(console, failure);
    ClearScreen(console);
    return 0;
}

}  // namespace tack
