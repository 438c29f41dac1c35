/*
 * Asks whether to save and rewrites the settings file; an untouched state or the answer N returns
 * an empty Failure, just as a successful save does.
 */
#include "edit/save.h"

#include "bulletin/settingsfile.h"
#include "dialogs/questions.h"
#include "platform/cp437.h"

namespace tack {

Failure SaveBatch(Console& console, EditorState& state) {
    if (!state.changed) return Failure{};
    MoveCursor(console, 1, 12);
    if (AskYesNo(console, " Changes Have been Made, Do you wish to Save them? (Y or N) ") != 'Y') {
        return Failure{};
    }
    MoveCursor(console, 1, kScreenRows);
    BrightenForeground(console);
    UpcaseInPlace(state.batchName);
    Write(console, "Creating Batch File named ");
    WriteGlyphs(console, state.batchName);
    RestoreStartColours(console);
    Flush(console);
    // The path comes from loading, so upper-casing batchName above does not alter which file is
    // replaced.
    return WriteSettingsFile(state.settingsPath, state.settings, SettingsWriter::kEditor);
}

}  // namespace tack
