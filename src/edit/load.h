// Loading a batch: its name from the command line or the name prompt, the
// settings file found from it, its data lines read, and the editor's reading
// of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bulletin/settingsfile.h"
#include "edit/editor.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/paths.h"

namespace tack {

// How loading ended: a file read, the user's empty name, or a read failure.
struct LoadResult {
    bool halted = false;  // empty batch name: " Program Halted By User..." is shown
    Failure failure;      // the settings file opened but could not be read
};

// Runs attempts until a settings file has been opened and read: the argument
// (when given) on the first attempt only, the name prompt on every other one.
// Fills batchName, batchPath, settingsPath and dataLines; the screen ends cleared.
LoadResult LoadBatch(Console& console, EditorState& state,
                     const std::optional<std::string>& argument, DataLines& dataLines);

// What one attempt with a non-empty batchName found.
enum class CheckResult { kRead, kNotFound, kFailed };

// One attempt after batchPath is known: the checking message on row 25, the
// settings path, the file opened and read into dataLines (emptied first), or
// the not-found message. Once the file is open, settingsPath names the file
// found (the case-blind lookup done), which a save replaces. failure is set
// for kFailed.
CheckResult CheckBatch(Console& console, EditorState& state, DataLines& dataLines,
                       Failure& failure);

// Fills settings from the data lines by the editor's reading rules.
void ParseSettings(EditorState& state, const DataLines& dataLines);

}  // namespace tack
