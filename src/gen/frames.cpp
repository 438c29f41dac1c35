#include "gen/frames.h"

#include "gen/shaping.h"

namespace tack {
namespace {

constexpr char kFormFeed = 12;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPageBreak = "@PAUSE@@CLS@";
constexpr std::string_view kPaperLeft = "  \xF9\xB3 ";
constexpr std::string_view kPaperRight = " \xB3\xF9 ";

// Corner and edge characters of a box style (code page 437).
struct BoxCharacters {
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

bool IsBoxStyle(const Frame& frame) {
    return frame.hasBorder && frame.borderStyle != 'L' && frame.borderStyle != 'P';
}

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

// BC, two blanks, then the edge: with corners 1 + 74 + 1, without 76 edge characters.
void AppendEdgeLine(const Frame& frame, bool top, std::string& out) {
    BoxCharacters box = BoxFor(frame.borderStyle);
    out += frame.borderColor;
    out += "  ";
    if (box.hasCorners) {
        out += top ? box.topLeft : box.bottomLeft;
        out.append(74, top ? box.top : box.bottom);
        out += top ? box.topRight : box.bottomRight;
    } else {
        out.append(76, top ? box.top : box.bottom);
    }
    out += ' ';
    out += kLineEnd;
}

const std::string& PairColour(Frame& frame) {
    bool first = frame.useFirstColour;
    frame.useFirstColour = !first;
    return first ? frame.borderColor : frame.textColor;
}

}  // namespace

Frame PrepareFrame(const BatchSettings& settings) {
    Frame frame;
    frame.hasBorder = settings.hasBorder;
    frame.borderStyle = settings.borderStyle;
    frame.borderColor = settings.borderColor;
    frame.textColor = settings.textColor;
    frame.drawsTitle = settings.hasTitle;
    frame.title = settings.title;
    CentreLine(frame.title);
    frame.drawsFooter = settings.footer.size() > 1;
    frame.footer = settings.footer;
    CentreLine(frame.footer);
    frame.isQuestionnaire = settings.isQuestionnaire;
    return frame;
}

void WriteOpening(const Frame& frame, std::string& out) {
    if (frame.drawsTitle) AppendBox(frame.textColor, frame.title, out);
    if (IsBoxStyle(frame)) AppendEdgeLine(frame, true, out);
}

void WriteBodyLine(Frame& frame, std::string& text, std::string& out) {
    if (frame.isQuestionnaire) {
        std::size_t formFeed = text.find(kFormFeed);
        if (formFeed != std::string::npos) {
            out += kPageBreak;
            text[formFeed] = ' ';
        }
    }
    if (!frame.hasBorder) {
        out += frame.borderColor;
        out += "  ";
        out += frame.textColor;
        out += "  ";
        out += text;
        out += "  ";
        out += frame.borderColor;
        out += ' ';
    } else if (frame.borderStyle == 'L') {
        out += PairColour(frame);
        out.append(5, ' ');
        out += text;
        out.append(4, ' ');
    } else if (frame.borderStyle == 'P') {
        out += PairColour(frame);
        out += kPaperLeft;
        out += text;
        out += kPaperRight;
    } else {
        BoxCharacters box = BoxFor(frame.borderStyle);
        out += frame.borderColor;
        out += "  ";
        out += box.left;
        out += frame.textColor;
        out += "  ";
        out += text;
        out += "  ";
        out += frame.borderColor;
        out += box.right;
        out += ' ';
    }
    out += kLineEnd;
}

void WriteClosing(const Frame& frame, std::string& out) {
    if (IsBoxStyle(frame)) AppendEdgeLine(frame, false, out);
    if (frame.drawsFooter) AppendBox(frame.textColor, frame.footer, out);
}

}  // namespace tack
