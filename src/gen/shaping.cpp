/*
 * Replaces a line in place by its shaped form of exactly kLineWidth characters, built from what
 * ShapeText returns.
 */
#include "gen/shaping.h"

namespace tack {
namespace {

void Shaped(Shape shape, std::string& line) {
    // shaped.kept points into line, so line must stay untouched until result holds the copy.
    ShapedText shaped = ShapeText(shape, line);
    std::string result(shaped.left, ' ');
    result += shaped.kept;
    result.resize(kLineWidth, ' ');
    line = std::move(result);
}

}  // namespace

void StripLeading(std::string& text) {
    std::size_t kept = 0;
    while (kept < text.size() && StrippedAtStart(text[kept])) ++kept;
    text.erase(0, kept);
}

void FitLine(std::string& line) { line.resize(kLineWidth, ' '); }
void CentreLine(std::string& line) { Shaped(Shape::kCentre, line); }
void RightAlignLine(std::string& line) { Shaped(Shape::kRight, line); }

}  // namespace tack
