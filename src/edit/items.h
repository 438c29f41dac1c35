// The dialog of one listing item: asked on a cleared screen, its answer
// stored in the item's own fields of the settings and in no other.
#pragma once

#include "bulletin/settingsfile.h"
#include "platform/console.h"

namespace tack {

// Runs the dialog of item "1" to "9", "A", "B" or "C" (upper case) and stores
// the answer. Every dialog ends only with a complete answer.
void ChangeItem(Console& console, BatchSettings& settings, char item);

}  // namespace tack
