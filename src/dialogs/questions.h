// The one-key questions of the creator's and the editor's screens: a key read
// as a choice (letters upper-cased), asked again until it is one of the
// choices, and the yes/no question.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace tack {

// One key without echo: a to z upper-cased; for an extended key the scan code
// that follows, unchanged.
int ReadChoiceKey(Console& console);
// Repeats ReadChoiceKey until the key is one of choices, and returns it.
char AskChoice(Console& console, std::string_view choices);
// Writes the prompt at the cursor, waits for N or Y, clears the screen and
// returns 'Y' or 'N'.
char AskYesNo(Console& console, std::string_view prompt);

}  // namespace tack
