// Saving on the way out: the save question when an item dialog has run, and
// the settings file rewritten in the editor's form.
#pragma once

#include "edit/editor.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace tack {

// Only when changed: the save question on row 12; on Y the message on row 25
// (batchName upper-cased in place) and the settings file replaced at
// settingsPath. A failed save leaves the old file exactly as it was and comes
// back as the failure.
Failure SaveBatch(Console& console, EditorState& state);

}  // namespace tack
