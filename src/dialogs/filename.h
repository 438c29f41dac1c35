// The one-row file name entry of the creator and the editor, with its F2
// directory listing drawn over a saved screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace tack {

inline constexpr int kMaxTypedName = 78;            // the typed text ends at column 78
inline constexpr std::uint8_t kPadCharacter = 176;  // light shade, columns 1 to 79
inline constexpr int kListingNameWidth = 12;        // the field a listed name stands in

// Both programs' file name entry on the cursor's row (creator: batch, input and
// output names; editor: batch name, items 7 and 8). Empties result first; Enter
// stores the typed text as typed, Esc leaves it empty; F2 shows the directory listing.
void EnterFileName(Console& console, std::string& result);
// True when a typed name holds a code below 32: it would stand in a settings
// file as it is, where Ctrl+Z (26) ends the file for every reader.
bool HoldsControlCode(std::string_view name);
// The same input line with every extended key ignored, F2 included (the listing's mask line).
void EnterLine(Console& console, std::string& result);

// The F2 listing: current directory or a typed mask, the matching ordinary
// files 110 a page; the screen and cursor come back as they were.
void ShowDirectoryListing(Console& console);
// A mask with neither "." nor "*" names a directory: the separator it already
// uses ("\" when it has none) unless it ends in "\" or "/", then "*.*".
std::string CompleteMask(std::string_view mask);
// A listed name as it stands in the 12-column field: longer names are cut to
// 12 with "~" marking the cut, keeping an extension of up to 3 characters.
std::string ListingName(std::string_view name);

}  // namespace tack
