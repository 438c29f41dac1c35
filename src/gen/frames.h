// The lines of a screen file for one batch: the title box and top border
// line, one framed body line per shaped input line (with the questionnaire's
// page break), the bottom border line and the footer box. Each operation
// appends its lines, each ended by CR LF, to out; the caller writes out.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/screencodes.h"
#include "bulletin/settingsfile.h"
#include "gen/shaping.h"

namespace tack {

// Width of the blank lines of the title and footer boxes.
inline constexpr std::size_t kBoxLineWidth = 79;

// The lines of one batch's frame, made once for the run by PrepareFrame.
struct Frame {
    bool drawsTitle = false;
    std::string title;  // centred to 70 characters
    bool drawsFooter = false;
    std::string footer;   // centred to 70 characters
    ColorCode textColor;  // TC, the colour of both boxes; empty writes nothing
    bool isQuestionnaire = false;
    Shape shape = Shape::kFit;  // how each body line is shaped
    std::string topLine;        // with its line end; empty for Line, Paper and no border
    std::string bottomLine;     // the same
    // A body line with blanks for its 70 characters: what stands before
    // them, the blanks, and what stands after them with the line end. The
    // Line and Paper styles alternate between the two over the whole file,
    // page breaks included; every other form uses the first.
    std::string firstLine;
    std::string secondLine;
    std::size_t firstTextAt = 0;  // where the 70 characters start in firstLine
    std::size_t secondTextAt = 0;
    bool alternates = false;
    bool useFirstColour = true;  // the next alternating line takes the first form
};

// The frame for the generator's reading of a batch: the box style when
// hasBorder is set (borderStyle upper-cased), otherwise the no-border form;
// the title box whenever the batch has a title, even an empty one, and the
// footer box when the footer is longer than one character; both texts centred.
Frame PrepareFrame(const BatchSettings& settings);

// Title box (when drawn), then the top border line of the box styles.
void WriteOpening(const Frame& frame, std::string& out);
// The most bytes one body line of the frame takes.
std::size_t BodyLineCapacity(const Frame& frame);
// One input line, shaped as the frame says: in a questionnaire, a form feed
// in the shaped line puts "@PAUSE@@CLS@" in front of the line and its first
// form feed becomes a blank; then the body line of the style. It is written
// to out (BodyLineCapacity bytes of room); returns the bytes written. Here in
// the header, since the generator frames every line of a large text with it.
inline std::size_t ComposeBodyLine(Frame& frame, std::string_view text, char* out) {
    const ShapedText shaped = ShapeText(frame.shape, text);
    char* at = out;
    const void* formFeed = frame.isQuestionnaire
                               ? std::memchr(shaped.kept.data(), kFormFeed, shaped.kept.size())
                               : nullptr;
    if (formFeed != nullptr) {
        std::memcpy(at, kPageBreak.data(), kPageBreak.size());
        at += kPageBreak.size();
    }
    bool first = true;
    if (frame.alternates) {
        first = frame.useFirstColour;
        frame.useFirstColour = !first;
    }
    // The blank line of the style, then the kept text over its blanks.
    const std::string& blank = first ? frame.firstLine : frame.secondLine;
    std::memcpy(at, blank.data(), blank.size());
    char* kept = at + (first ? frame.firstTextAt : frame.secondTextAt) + shaped.left;
    std::memcpy(kept, shaped.kept.data(), shaped.kept.size());
    if (formFeed != nullptr) kept[static_cast<const char*>(formFeed) - shaped.kept.data()] = ' ';
    return static_cast<std::size_t>(at + blank.size() - out);
}
// The same, appended to a string.
void WriteBodyLine(Frame& frame, std::string_view text, std::string& out);
// Bottom border line of the box styles, then the footer box (when drawn).
void WriteClosing(const Frame& frame, std::string& out);

}  // namespace tack
