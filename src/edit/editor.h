// The batch editor's run: load a batch's settings file, list its settings as
// items, change items one dialog at a time, and offer to save on the way out.
#pragma once

#include <optional>
#include <string>

#include "bulletin/settingsfile.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace tack {

// The run state, one for the whole run.
struct EditorState {
    std::string batchName;  // as typed or passed (shown); upper-cased only for the save message
    FsPath batchPath;       // the same name as the file system has it
    FsPath settingsPath;    // the settings file that is read and rewritten
    BatchSettings settings;
    bool changed = false;  // set once any item dialog has run
};

// The whole run over a console: loading, listing and item dialogs, the save
// question. argument is the first command-line argument (its own bytes),
// tried on the first attempt only. Returns the exit code: 0 normal end, 1 empty batch name, or the
// DOS error of a failed file operation after its runtime error report. A break
// (ProgramEnd) passes through to the caller.
int RunEditor(Console& console, const std::optional<std::string>& argument);

}  // namespace tack
