// The lines of a screen file for one batch: the title box and top border
// line, one framed body line per shaped input line (with the questionnaire's
// page break), the bottom border line and the footer box. Each operation
// appends its lines, each ended by CR LF, to out; the caller writes out.
#pragma once

#include <string>
#include <string_view>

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
    std::string topLine;     // with its line end; empty for Line, Paper and no border
    std::string bottomLine;  // the same
    // What stands before and after the 70 characters of a body line (the
    // suffix with the line end). The Line and Paper styles alternate between
    // the two prefixes over the whole file, page breaks included; every other
    // form uses the first.
    std::string firstPrefix;
    std::string secondPrefix;
    std::string suffix;
    bool alternates = false;
    bool useFirstColour = true;  // the next alternating line takes the first prefix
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
// to out (BodyLineCapacity bytes of room); returns the bytes written.
std::size_t ComposeBodyLine(Frame& frame, std::string_view text, char* out);
// The same, appended to a string.
void WriteBodyLine(Frame& frame, std::string_view text, std::string& out);
// Bottom border line of the box styles, then the footer box (when drawn).
void WriteClosing(const Frame& frame, std::string& out);

}  // namespace tack
