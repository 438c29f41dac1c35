// Shaping one line of a bulletin to the fixed width between its margins:
// left-aligned, centred or right-aligned, cut when too long. Characters are
// taken as they are: no tab expansion, no word wrap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tack {

inline constexpr std::size_t kLineWidth = 70;

// Backspace, line feed, form feed, carriage return and space: what
// StripLeading deletes at the start of a text, and centring before it centres.
constexpr bool StrippedAtStart(char c) {
    return c == 8 || c == 10 || c == 12 || c == 13 || c == 32;
}
void StripLeading(std::string& text);

enum class Shape {
    kFit,     // blanks appended up to 70 characters, anything after the 70th cut
    kCentre,  // cut to 70, leading blanks and control characters (StripLeading)
              // and trailing blanks dropped, the rest centred; the odd blank goes
              // to the right
    kRight,   // cut to 70, trailing blanks dropped, the rest moved so that its
              // last character stands at position 70; leading characters stay
};

// A shaped line is `left` blanks, the kept part of the text, and blanks up to 70.
struct ShapedText {
    std::size_t left = 0;
    std::string_view kept;  // a part of the text given
};
// Everything after the 70th character goes first. (Filling up with blanks
// first would change nothing that the later steps keep, since they drop
// trailing blanks.) Here in the header: the generator shapes every line of a
// large text with it.
inline ShapedText ShapeText(Shape shape, std::string_view text) {
    if (text.size() > kLineWidth) text = text.substr(0, kLineWidth);
    if (shape == Shape::kFit) return {0, text};
    if (shape == Shape::kCentre) {
        std::size_t start = 0;
        while (start < text.size() && StrippedAtStart(text[start])) ++start;
        text.remove_prefix(start);
    }
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    text = text.substr(0, end);
    const std::size_t room = kLineWidth - text.size();
    return {shape == Shape::kCentre ? room / 2 : room, text};
}

// The shaped line in place of the text.
void FitLine(std::string& line);
void CentreLine(std::string& line);
void RightAlignLine(std::string& line);

}  // namespace tack
