#include "gen/shaping.h"

#include "shared/screenutil.h"

namespace tack {
namespace {

void Shaped(Shape shape, std::string& line) {
    ShapedText shaped = ShapeText(shape, line);
    std::string result(shaped.left, ' ');
    result += shaped.kept;
    result.resize(kLineWidth, ' ');
    line = std::move(result);
}

}  // namespace

// Everything after the 70th character goes first. (Filling up with blanks
// first would change nothing that the later steps keep, since they drop
// trailing blanks.)
ShapedText ShapeText(Shape shape, std::string_view text) {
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
    std::size_t room = kLineWidth - text.size();
    return {shape == Shape::kCentre ? room / 2 : room, text};
}

void FitLine(std::string& line) { line.resize(kLineWidth, ' '); }
void CentreLine(std::string& line) { Shaped(Shape::kCentre, line); }
void RightAlignLine(std::string& line) { Shaped(Shape::kRight, line); }

}  // namespace tack
