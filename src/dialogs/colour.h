// The colour dialog: a foreground and a background picked from samples of all
// colours, turned into a colour code "@" + background digit + foreground digit + "@".
#pragma once

#include <string>

#include "platform/console.h"

namespace tack {

// The two colour targets of a batch: the border (or line 1) and the text (or line 2).
enum class ColourTarget { kBorder, kText };

// Both programs (creator after a chosen border, editor items 4 and 6; inside
// items 3 and 5): the colour table, both prompts; colourOn := true and
// colourCode := the code, e.g. "@1E@". Starts by clearing the screen, ends
// with light grey on black and the screen not cleared.
void AskColour(Console& console, ColourTarget target, bool& colourOn, std::string& colourCode);
// Editor items 3 and 5: the special colour question; N gives colourOn false
// and "@00@", Y runs AskColour.
void ChangeColour(Console& console, ColourTarget target, bool& colourOn, std::string& colourCode);

}  // namespace tack
