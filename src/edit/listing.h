// The settings listing: every setting of the batch as items 1 to 9, A, B and
// C with samples of the two colours, and the item prompt.
#pragma once

#include <string_view>

#include "edit/editor.h"
#include "platform/console.h"

namespace tack {

// Keys the item prompt takes (after upper-casing; an extended key counts as
// its second code): ESC, 0 and Q quit, the rest name an item.
inline constexpr std::string_view kItemKeys =
    "\x1b"
    "0123456789ABCQ";

// The listing on a cleared screen, down to the item prompt with the cursor after it.
void DrawListing(Console& console, const EditorState& state);

// Listing, item key, item dialog, again, until ESC, 0 or Q; then the screen is
// cleared. changed is set after every item dialog, whatever it did.
void RunItemMenu(Console& console, EditorState& state);

// A colour setting's sample colours: when on, the values of the code's second
// (background) and third (foreground) characters, a digit its value and any
// other character its code minus 55 (A to F are 10 to 15), a missing
// character 0; when off, 0 and 0 (black on black).
struct SampleColours {
    int background = 0;
    int foreground = 0;
};
SampleColours SampleColoursOf(bool colourOn, std::string_view code);

}  // namespace tack
