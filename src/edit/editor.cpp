/*
 * Runs loading, parsing, the item menu and saving in that order over one EditorState; a halt or
 * failure in loading ends the run before the menu.
 */
#include "edit/editor.h"

#include "edit/listing.h"
#include "edit/load.h"
#include "edit/save.h"
#include "platform/program.h"

namespace tack {

int RunEditor(Console& console, const std::optional<std::string>& argument) {
    EditorState state;
    {
        // The raw lines live only in this block; afterwards the parsed settings replace them.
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
