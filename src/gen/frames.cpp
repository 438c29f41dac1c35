/*
 * Builds the fixed parts of a batch's frame once, so that each body line later needs only a copy
 * and the text laid over its blanks. PrepareFrame must run first. WriteOpening, the body lines and
 * WriteClosing then append in that order to a string the caller owns. Body lines also change the
 * frame, since the alternating styles keep their turn in it.
 */
#include "gen/frames.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "bulletin/screencodes.h"
#include "gen/shaping.h"

namespace tack {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPaperLeft = "  \xF9\xB3 ";
constexpr std::string_view kPaperRight = " \xB3\xF9 ";

// Corner and edge characters of a box style (code page 437).
struct BoxCharacters {
    // The four corners are read only when hasCorners is set, so styles without them leave 0 there.
    char topLeft;
    char topRight;
    char bottomLeft;
    char bottomRight;
    char top;
    char bottom;
    char left;
    char right;
    bool hasCorners;
};

// Expects an upper-case letter. Any style without its own case is drawn as itself: '*' gives edges
// and sides of asterisks.
BoxCharacters BoxFor(BorderStyle style) {
    switch (style) {
        case 'D':
            return {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xCD', '\xBA', '\xBA', true};
        case 'S':
            return {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xC4', '\xB3', '\xB3', true};
        case 'B':
            return {0, 0, 0, 0, '\xDC', '\xDF', '\xDD', '\xDE', false};
        default:
            return {0, 0, 0, 0, style, style, style, style, false};
    }
}

// The text must already be 70 characters wide: 5 + 70 + 4 makes the 79 of the blank lines above
// and below.
void AppendBox(const std::string& colour, const std::string& text, std::string& out) {
    out += colour;
    out.append(kBoxLineWidth, ' ');
    out += kLineEnd;
    out += colour;
    out.append(5, ' ');
    out += text;
    out.append(4, ' ');
    out += kLineEnd;
    out += colour;
    out.append(kBoxLineWidth, ' ');
    out += kLineEnd;
}

void Join(std::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out += part;
}

// BC, two blanks, then the edge: with corners 1 + 74 + 1, without 76 edge
// characters; a blank and the line end.
std::string EdgeLine(const std::string& borderColor, const BoxCharacters& box, bool top) {
    std::string line = borderColor;
    line += "  ";
    if (box.hasCorners) {
        line += top ? box.topLeft : box.bottomLeft;
        line.append(74, top ? box.top : box.bottom);
        line += top ? box.topRight : box.bottomRight;
    } else {
        // Two blanks, 76 edge characters and one blank give 79 columns, the same as a body line's
        // 5 + 70 + 4.
        line.append(76, top ? box.top : box.bottom);
    }
    line += ' ';
    line += kLineEnd;
    return line;
}

}  // namespace

Frame PrepareFrame(const BatchSettings& settings) {
    Frame frame;
    // The boxes: a title's whatever its text, a footer's for more than one character.
    frame.drawsTitle = settings.hasTitle;
    frame.title = settings.title;
    CentreLine(frame.title);
    // Measured on the text as set, before centring pads it.
    frame.drawsFooter = settings.footer.size() > 1;
    frame.footer = settings.footer;
    CentreLine(frame.footer);
    frame.textColor = settings.textColor;
    frame.isQuestionnaire = settings.isQuestionnaire;
    // Any other letter, or justification switched off, leaves the shape at kFit.
    if (settings.justifyOn && settings.justification == 'C') {
        frame.shape = Shape::kCentre;
    } else if (settings.justifyOn && settings.justification == 'R') {
        frame.shape = Shape::kRight;
    }

    const std::string& bc = settings.borderColor;
    const std::string& tc = settings.textColor;
    std::string firstPrefix;
    std::string secondPrefix;
    std::string suffix;
    if (!settings.hasBorder) {
        Join(firstPrefix, {bc, "  ", tc, "  "});
        Join(suffix, {"  ", bc, " ", kLineEnd});
    } else if (settings.borderStyle == 'L' || settings.borderStyle == 'P') {
        bool line = settings.borderStyle == 'L';
        std::string_view margin = line ? "     " : kPaperLeft;
        Join(firstPrefix, {bc, margin});
        Join(secondPrefix, {tc, margin});
        // The suffix carries no colour code, so the right margin stays in the colour its line
        // began with. The other forms return to the border colour there.
        Join(suffix, {line ? "    " : kPaperRight, kLineEnd});
        frame.alternates = true;
    } else {
        BoxCharacters box = BoxFor(settings.borderStyle);
        frame.topLine = EdgeLine(bc, box, true);
        frame.bottomLine = EdgeLine(bc, box, false);
        // The one-character views point into the local box; Join copies them before it goes out of
        // scope.
        Join(firstPrefix, {bc, "  ", {&box.left, 1}, tc, "  "});
        Join(suffix, {"  ", bc, {&box.right, 1}, " ", kLineEnd});
    }
    // Counts bytes, colour codes included: with two 4-byte codes a box's text starts at 4 + 2 + 1
    // + 4 + 2 = 13.
    frame.firstTextAt = firstPrefix.size();
    Join(frame.firstLine, {firstPrefix, std::string(kLineWidth, ' '), suffix});
    if (frame.alternates) {
        frame.secondTextAt = secondPrefix.size();
        Join(frame.secondLine, {secondPrefix, std::string(kLineWidth, ' '), suffix});
    }
    return frame;
}

void WriteOpening(const Frame& frame, std::string& out) {
    if (frame.drawsTitle) AppendBox(frame.textColor, frame.title, out);
    out += frame.topLine;
}

std::size_t BodyLineCapacity(const Frame& frame) {
    // The two forms differ in length when their colour codes do. Without alternation secondLine is
    // empty and the first decides.
    return kPageBreak.size() + std::max(frame.firstLine.size(), frame.secondLine.size());
}

void WriteBodyLine(Frame& frame, std::string_view text, std::string& out) {
    std::size_t start = out.size();
    // Makes room for the longest case, then cuts back to the bytes written. The pointer is taken
    // after this resize, which may move the buffer.
    out.resize(start + BodyLineCapacity(frame));
    out.resize(start + ComposeBodyLine(frame, text, out.data() + start));
}

void WriteClosing(const Frame& frame, std::string& out) {
    // Empty for styles without edge lines, so it needs no test.
    out += frame.bottomLine;
    if (frame.drawsFooter) AppendBox(frame.textColor, frame.footer, out);
}

}  // namespace tack
