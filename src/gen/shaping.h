// Shaping one line of a bulletin to the fixed width between its margins:
// left-aligned, centred or right-aligned, cut when too long. Characters are
// taken as they are: no tab expansion, no word wrap.
#pragma once

#include <cstddef>
#include <string>

namespace tack {

inline constexpr std::size_t kLineWidth = 70;

// Blanks appended up to 70 characters, anything after the 70th cut.
void FitLine(std::string& line);
// Cut to 70, leading blanks and control characters (StripLeading) and trailing
// blanks dropped, the rest centred; the odd blank goes to the right.
void CentreLine(std::string& line);
// Cut to 70, trailing blanks dropped, the rest moved so that its last
// character stands at position 70. Leading characters stay.
void RightAlignLine(std::string& line);

}  // namespace tack
