// The pages of a screen file: the 80 x 25 screens the viewer shows, one at
// each pause and one when the file is shown to its end, taken by running the
// viewer itself on a console in memory.
#pragma once

#include <vector>

#include "shared/console.h"
#include "shared/textfile.h"

namespace tack {

struct PageOptions {
    // Keep "PAUSE " on the pages taken at a pause; without it the prompt's
    // row stands as the viewer clears it for the prompt, blank.
    bool withPrompt = false;
};

using Pages = std::vector<ScreenCells>;

// Shows the open screen file to its end, taking the screen at every pause
// while the prompt stands, and the last screen after the viewer's own end. A
// screen equal to the page before it is not taken again. On a failed read
// returns the failure; the pages taken so far stay in pages.
Failure TakePages(TextReader& reader, const PageOptions& options, Pages& pages);

}  // namespace tack
