/*
 * Plays art bytes as a terminal would, drawing glyphs into a canvas of 80 kept columns and
 * counting in a report what cannot be kept. PlayArt takes the bytes in pieces of any size: escape
 * sequences go through a small state machine to the cursor, erase and colour functions, and the
 * rest is drawn at the cursor. Everything unfinished at the end of a piece stays in the Player, so
 * the next piece carries on from there. StartPlaying must come first, since it sets the report and
 * the first attribute, and FinishPlaying last, to settle what was cut off.
 */
#include "import/player.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace tack {

namespace {

// Escape and the 0x1A that ends the art, as numbers that compare equally with the char and
// unsigned char bytes used below.
constexpr char kEscape = 27;
constexpr char kEndOfArt = 26;
constexpr int kScreenHeight = kScreenRows;  // rows a cursor may move to before the art has more
constexpr int kTabStop = 8;
// A control sequence longer than this is nothing the art needs (24-bit
// colours for both the foreground and the background take some 40 bytes).
constexpr std::size_t kKeptSequence = 1024;
// Limits only the example in the report. A sequence of 41 to 1024 bytes is still kept and obeyed
// whole.
constexpr std::size_t kShownSequence = 40;  // bytes of a sequence in the report's example
// Parameters stop growing here, which keeps the arithmetic within int: the largest step is 65535 *
// 10 + 9 = 655359, and a cursor column plus a count stays far below the limit too.
constexpr int kLargestParameter = 65535;

// Space, 0 and 255 all draw nothing in code page 437, so the colour of their foreground cannot be
// seen.
bool IsBlank(std::uint8_t character) {
    return character == ' ' || character == 0 || character == 255;
}

// A cell that shows more than a blank on black.
bool Shows(std::uint8_t character, std::uint8_t attribute) {
    // The high four bits hold the background colour and the blink bit, so a space with attribute
    // 0x17 shows (blue) while one with 0x07 does not.
    return !IsBlank(character) || (attribute & 0xF0) != 0;
}

// The bytes that end a run of glyphs in code page 437 art: tab, line feed,
// carriage return, the end of the art and escape. Every other byte is a glyph.
constexpr std::array<bool, 256> kCp437Specials = [] {
    // In this table bytes such as 7 and 8 are not special, so code page 437 art draws them as
    // glyphs, while UTF-8 art passes them to Control.
    std::array<bool, 256> specials{};
    for (unsigned char byte : {9, 10, 13, 26, 27}) specials[byte] = true;
    return specials;
}();

// The kept sequence starts after the escape byte, so the word ESC is put in front here: "[5n" is
// shown as "ESC[5n".
std::string Shown(std::string_view sequence) {
    std::string text = "ESC";
    text += Cp437ToUtf8(sequence);
    return text;
}

// ---- The canvas ----

Cell* RowForWriting(Canvas& canvas, int row) {
    // Rows are counted from 1 and made in order up to the one asked for. Each time the count
    // reaches a multiple of kBlockRows a further block of blank cells is added. Blocks are held by
    // pointer, so growing the list does not move cells already handed out.
    while (canvas.allocatedRows < row) {
        if (canvas.allocatedRows % Canvas::kBlockRows == 0) {
            auto block = std::make_unique<Canvas::Block>();
            block->fill(Cell{});
            canvas.blocks.push_back(std::move(block));
        }
        ++canvas.allocatedRows;
    }
    // With row = kBlockRows + 1 the index is kBlockRows, which gives the second block and its
    // first row.
    int index = row - 1;
    return canvas.blocks[static_cast<std::size_t>(index / Canvas::kBlockRows)]->data() +
           static_cast<std::size_t>(index % Canvas::kBlockRows) * kCanvasColumns;
}

// usedRows only grows. It is kept apart from allocatedRows because a row may have cells without
// anything in it that belongs to the art.
void MarkUsed(Player& player, int row) {
    player.canvas.usedRows = std::max(player.canvas.usedRows, row);
}

// ---- Counting ----

void CountPenLosses(Player& player, int row, int column, bool blank, std::uint64_t cells) {
    // Foreground and background losses of the same sort count once for a cell, but a cell can
    // count under several kinds, for instance a 256-colour foreground on a bright background.
    unsigned losses = player.resolved.losses;
    // A blank shows no foreground, so an inexact foreground colour loses nothing there. Background
    // losses remain, since the background of a blank is visible.
    if (blank) losses &= ~(kForeground256 | kForeground24Bit);
    ImportReport& report = *player.report;
    if (losses & (kForeground256 | kBackground256)) {
        CountAt(report, ReportKind::kColour256, row, column, cells);
    }
    if (losses & (kForeground24Bit | kBackground24Bit)) {
        CountAt(report, ReportKind::kColour24Bit, row, column, cells);
    }
    if (losses & kBrightBackgroundLoss) {
        CountAt(report, ReportKind::kBrightBackground, row, column, cells);
    }
}

void Unknown(Player& player) {
    // The example is made only when CountAt returns true, so the text is not built for every
    // further sequence of a long file. The place is the cursor's, as a sequence has no cell of its
    // own.
    if (CountAt(*player.report, ReportKind::kUnknownSequence, player.row, player.column)) {
        std::string shown = Shown(std::string_view(player.sequence).substr(0, kShownSequence));
        if (player.sequenceLong || player.sequence.size() > kShownSequence) shown += "...";
        EntryOf(*player.report, ReportKind::kUnknownSequence).example = shown;
    }
}

// Used for single parameters of a colour sequence, where the rest of the sequence still takes
// effect. Unknown is for a sequence, or a part of one, that has no effect on the screen.
void UnknownAttribute(Player& player, std::string_view what) {
    if (CountAt(*player.report, ReportKind::kUnknownAttribute, player.row, player.column)) {
        EntryOf(*player.report, ReportKind::kUnknownAttribute).example = std::string(what);
    }
}

// ---- The cursor ----

int Bottom(const Player& player) { return std::max(kScreenHeight, player.lowestRow); }

// Every cursor sequence ends here, so callers may pass values out of range, such as row 2 - 10 =
// -8, which becomes 1. An explicit move also cancels a pending wrap and makes the last full row
// unambiguous, so both flags are cleared.
void MoveTo(Player& player, int column, int row) {
    player.column = std::clamp(column, 1, player.options.width);
    player.row = std::clamp(row, 1, Bottom(player));
    player.lowestRow = std::max(player.lowestRow, player.row);
    player.wrapPending = false;
    player.rowFilled = false;
}

// Down to the start of the next row, the canvas growing as it must.
void NextRow(Player& player) {
    // The row being left counts as used even when nothing was drawn on it, which keeps empty lines
    // between parts of the art. rowFilled is deliberately not touched here: PutGlyph sets it just
    // before calling this for an immediate wrap, and LineFeed still has to see it.
    MarkUsed(player, player.row);
    ++player.row;
    player.column = 1;
    player.lowestRow = std::max(player.lowestRow, player.row);
    player.wrapPending = false;
}

void LineFeed(Player& player) {
    // A line feed straight after a full row means different things under the two wrap rules. At
    // width 80, filling row 1 and then feeding ends on row 3 with kAtOnce, leaving row 2 empty,
    // but on row 2 with kNext. The full row is counted so that the user can try the other rule.
    if (player.rowFilled) {
        CountAt(*player.report, ReportKind::kAmbiguousWrap, player.filledRow, player.options.width);
    }
    player.rowFilled = false;
    NextRow(player);
}

// One glyph at the cursor, then the cursor on.
void PutGlyph(Player& player, std::uint8_t character) {
    // A wrap put off by the last glyph happens now, before the position is used, so this glyph
    // lands in column 1 of the next row.
    if (player.wrapPending) NextRow(player);
    player.rowFilled = false;
    const std::uint8_t attribute = player.resolved.attribute;
    // The art may be wider than the canvas. Columns past 80 move the cursor and make the row used,
    // but they have no cell, so writing one would run into the next row's cells.
    if (player.column <= kCanvasColumns) {
        Cell* cells = RowForWriting(player.canvas, player.row);
        cells[player.column - 1] = Cell{character, attribute};
        MarkUsed(player, player.row);
        if (player.resolved.losses != 0) {
            CountPenLosses(player, player.row, player.column, IsBlank(character), 1);
        }
    } else {
        MarkUsed(player, player.row);
        // A blank on black past the edge is no visible loss and is not counted as a cut.
        if (Shows(character, attribute)) {
            CountAt(*player.report, ReportKind::kColumnsCut, player.row, player.column);
        }
    }
    if (player.column < player.options.width) {
        ++player.column;
        return;
    }
    // Without autowrap the cursor stays in the last column, and further glyphs overwrite each
    // other there.
    if (!player.autowrap) return;
    // Remembered for LineFeed. The row is stored as well, because an immediate wrap changes
    // player.row before a line feed can arrive.
    player.rowFilled = true;
    player.filledRow = player.row;
    if (player.options.wrap == WrapRule::kAtOnce) {
        NextRow(player);
    } else {
        player.wrapPending = true;
    }
}

// Glyphs that all fit on the cursor's row before its last column and within
// the 80 columns kept: written in one piece.
void PutGlyphs(Player& player, const char* glyphs, std::size_t count) {
    while (count > 0) {
        if (player.wrapPending) NextRow(player);
        // The last column is left to PutGlyph because it alone handles wrapping. At width 80 and
        // column 1 the room is 79; at width 100 it is 80, and the columns beyond go through
        // PutGlyph to be counted as cut. A run of 100 glyphs at width 80 is thus written as 79, 1
        // and 20.
        int room = std::min(player.options.width - 1, kCanvasColumns) - player.column + 1;
        if (room <= 0) {
            PutGlyph(player, static_cast<std::uint8_t>(*glyphs));
            ++glyphs;
            --count;
            continue;
        }
        std::size_t run = std::min(count, static_cast<std::size_t>(room));
        const std::uint8_t attribute = player.resolved.attribute;
        Cell* cells = RowForWriting(player.canvas, player.row) + (player.column - 1);
        for (std::size_t i = 0; i < run; ++i) {
            cells[i] = Cell{static_cast<std::uint8_t>(glyphs[i]), attribute};
        }
        MarkUsed(player, player.row);
        // Cells are counted one by one because blanks and visible glyphs lose different things.
        // The usual pen without losses skips this loop.
        if (player.resolved.losses != 0) {
            for (std::size_t i = 0; i < run; ++i) {
                CountPenLosses(player, player.row, player.column + static_cast<int>(i),
                               IsBlank(static_cast<std::uint8_t>(glyphs[i])), 1);
            }
        }
        player.rowFilled = false;
        player.column += static_cast<int>(run);
        glyphs += run;
        count -= run;
    }
}

// ---- Erasing ----

// Columns first to last (1-based, inclusive) of a row, blank in the current colours.
void EraseColumns(Player& player, int row, int first, int last) {
    // The cursor can stand past column 80 in wide art. Erasing from column 90 to the end then
    // leaves first > last, and nothing is done.
    last = std::min(last, kCanvasColumns);
    if (first > last) return;
    const std::uint8_t attribute = player.resolved.attribute;
    // Erasing in the start colours a row never drawn on changes nothing.
    if (attribute == kStartAttribute && row > player.canvas.allocatedRows) return;
    Cell* cells = RowForWriting(player.canvas, row);
    std::fill(cells + (first - 1), cells + last, Cell{' ', attribute});
    // Only a visible background makes an erased row part of the art. Clearing the screen to black
    // therefore adds no empty rows at the end.
    if (Shows(' ', attribute)) MarkUsed(player, row);
    if (player.resolved.losses != 0) {
        CountPenLosses(player, row, first, true, static_cast<std::uint64_t>(last - first + 1));
    }
}

void EraseRows(Player& player, int first, int last) {
    // An empty range, such as the rows above row 1, makes no pass through the loop, so callers
    // need not check for it.
    for (int row = first; row <= last; ++row) EraseColumns(player, row, 1, kCanvasColumns);
}

void EraseInDisplay(Player& player, int mode) {
    switch (mode) {
        case 0:
            EraseColumns(player, player.row, player.column, kCanvasColumns);
            EraseRows(player, player.row + 1, Bottom(player));
            break;
        case 1:
            EraseRows(player, 1, player.row - 1);
            EraseColumns(player, player.row, 1, player.column);
            break;
        // Clearing the whole display also takes the cursor home, as ANSI.SYS does. Modes 0 and 1
        // leave the cursor and a pending wrap as they are.
        case 2:
            EraseRows(player, 1, Bottom(player));
            MoveTo(player, 1, 1);
            break;
        default:
            Unknown(player);
    }
}

void EraseInLine(Player& player, int mode) {
    switch (mode) {
        case 0:
            EraseColumns(player, player.row, player.column, kCanvasColumns);
            break;
        case 1:
            EraseColumns(player, player.row, 1, player.column);
            break;
        case 2:
            EraseColumns(player, player.row, 1, kCanvasColumns);
            break;
        default:
            Unknown(player);
    }
}

// ---- Colours ----

void Resolve(Player& player) {
    // Must follow every change to pen or iceColours. Drawing and erasing read only
    // player.resolved, so a change without this call would go unnoticed until the next one.
    player.resolved = ResolvePen(player.pen, player.iceColours, player.colourCache);
}

// A few values kept in place: a control sequence's parameters are parsed
// for every colour change, so nothing of them goes to the heap, and nothing
// of its room is set before it is used.
template <typename Value, std::size_t capacity>
struct SmallList {
    // A new list has no set values at all, neither items nor count, so clear() has to come before
    // any other use.
    std::array<Value, capacity> items;  // the first count hold values
    std::size_t count;
    bool overflow;  // more were given than it holds
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Value& operator[](std::size_t at) { return items[at]; }
    const Value& operator[](std::size_t at) const { return items[at]; }
    Value& back() { return items[count - 1]; }
    const Value* begin() const { return items.data(); }
    const Value* end() const { return items.data() + count; }
    void clear() {
        count = 0;
        overflow = false;
    }
    // A value too many is dropped and only noted in overflow. Callers for whom that matters check
    // the flag afterwards.
    void push_back(const Value& value) {
        if (count < capacity) {
            items[count++] = value;
        } else {
            overflow = true;
        }
    }
};
// A parameter with its subparameters (those after ":"); -1 for an empty one.
using Parameter = SmallList<int, 8>;
using Parameters = SmallList<Parameter, 64>;
// Kept apart from 0 because the two differ by sequence: a missing count is 1, while a missing
// colour parameter is 0, a reset.
constexpr int kEmpty = -1;

Parameter SingleValue(int value) {
    Parameter parameter;
    parameter.clear();
    parameter.push_back(value);
    return parameter;
}

int ValueOr(int value, int fallback) { return value == kEmpty ? fallback : value; }

// Reads the colour of an extended colour parameter (38 or 48) from its
// subparameters or from the parameters after it; returns the parameters
// used after it, or -1 when the colour cannot be read.
int ReadExtendedColour(const Parameters& parameters, std::size_t at, PenColour& colour) {
    const Parameter& own = parameters[at];
    SmallList<int, 8> values;
    values.clear();
    int used = 0;
    // With ":" the colour stands inside this parameter, so none of the following ones are used up.
    // With ";" up to four following parameters are looked at, but only as many are used as the
    // colour needs: in 38;5;196;1 the final 1 is left over and still means bold.
    if (own.size() > 1) {
        for (std::size_t sub = 1; sub < own.size(); ++sub) values.push_back(own[sub]);
    } else {
        for (std::size_t next = at + 1; next < parameters.size() && values.size() < 4; ++next) {
            // A parameter with subparameters cannot be part of a colour written with ";", so the
            // search stops before it.
            if (parameters[next].size() != 1) break;
            values.push_back(parameters[next][0]);
        }
    }
    if (values.empty()) return -1;
    int kind = values[0];
    auto byte = [](int value) { return value >= 0 && value <= 255; };
    if (kind == 5) {
        if (values.size() < 2 || !byte(values[1])) return -1;
        colour = PenColour{PenColour::Kind::kIndexed, static_cast<std::uint8_t>(values[1]), {}};
        used = 2;
    } else if (kind == 2) {
        // "38:2:CS:R:G:B" names a colour space first; with ";" the colour follows at once.
        std::size_t first = own.size() > 1 && values.size() >= 5 ? 2 : 1;
        if (values.size() < first + 3) return -1;
        // An empty value is -1 and fails this test too, so a colour with a missing part is refused
        // instead of being read as 0.
        if (!byte(values[first]) || !byte(values[first + 1]) || !byte(values[first + 2])) return -1;
        colour = PenColour{PenColour::Kind::kRgb, 0,
                           Rgb{static_cast<std::uint8_t>(values[first]),
                               static_cast<std::uint8_t>(values[first + 1]),
                               static_cast<std::uint8_t>(values[first + 2])}};
        used = 4;
    } else {
        return -1;
    }
    return own.size() > 1 ? 0 : used;
}

void SelectGraphicRendition(Player& player, const Parameters& parameters) {
    Pen& pen = player.pen;
    for (std::size_t at = 0; at < parameters.size(); ++at) {
        const Parameter& parameter = parameters[at];
        // An empty parameter counts as 0, so "ESC[m" resets the pen just as "ESC[0m" does.
        int value = ValueOr(parameter[0], 0);
        bool extended = value == 38 || value == 48;
        // Only 38 and 48 have subparameters that are understood here. For the others the whole
        // parameter is skipped, and the ones after it still apply.
        if (parameter.size() > 1 && !extended) {
            UnknownAttribute(player, "SGR " + std::to_string(value) + ":...");
            continue;
        }
        if (value >= 30 && value <= 37) {
            pen.foreground = PenColour{
                PenColour::Kind::kConsole, static_cast<std::uint8_t>(SgrColour(value - 30)), {}};
        } else if (value >= 40 && value <= 47) {
            pen.background = PenColour{
                PenColour::Kind::kConsole, static_cast<std::uint8_t>(SgrColour(value - 40)), {}};
        } else if (value >= 90 && value <= 97) {
            pen.foreground = PenColour{PenColour::Kind::kConsole,
                                       static_cast<std::uint8_t>(SgrColour(value - 90) + 8),
                                       {}};
        } else if (value >= 100 && value <= 107) {
            pen.background = PenColour{PenColour::Kind::kConsole,
                                       static_cast<std::uint8_t>(SgrColour(value - 100) + 8),
                                       {}};
        } else if (extended) {
            PenColour colour;
            int used = ReadExtendedColour(parameters, at, colour);
            if (used < 0) {
                UnknownAttribute(player, "SGR " + std::to_string(value) + " without a colour");
                break;  // what follows cannot be told from the colour's own parameters
            }
            (value == 38 ? pen.foreground : pen.background) = colour;
            // The loop adds one more itself: for 38;2;10;20;30 at position 0 this gives 4, and the
            // next parameter looked at is position 5.
            at += static_cast<std::size_t>(used);
        } else {
            switch (value) {
                case 0:
                    pen = Pen{};
                    break;
                case 1:
                    pen.intensity = Pen::Intensity::kBold;
                    break;
                case 2:
                    pen.intensity = Pen::Intensity::kFaint;
                    break;
                case 22:
                    pen.intensity = Pen::Intensity::kNormal;
                    break;
                case 5:
                case 6:
                    pen.blink = true;
                    break;
                case 25:
                    pen.blink = false;
                    break;
                case 7:
                    pen.reverse = true;
                    break;
                case 27:
                    pen.reverse = false;
                    break;
                case 8:
                    pen.conceal = true;
                    break;
                case 28:
                    pen.conceal = false;
                    break;
                case 39:
                    pen.foreground = PenColour{};
                    break;
                case 49:
                    pen.background = PenColour{};
                    break;
                default:
                    UnknownAttribute(player, "SGR " + std::to_string(value));
            }
        }
    }
    // Once for the whole sequence, after the last parameter. It also runs after an unreadable
    // colour, as the parameters before that one have already changed the pen.
    Resolve(player);
}

// ---- Sequences ----

// The parameters of a control sequence: the bytes after "[" and any private
// marker, up to the final byte. False when they hold something else.
bool ReadParameters(std::string_view text, Parameters& parameters) {
    parameters.clear();
    // There is always one parameter, possibly empty, so callers can read parameters[0][0] without
    // a check. "1;;5" gives 1, empty, 5.
    parameters.push_back(SingleValue(kEmpty));
    for (char byte : text) {
        if (byte >= '0' && byte <= '9') {
            // After too many ";" the last list entry is still the 64th and later digits are added
            // to it. That does no harm, since the overflow makes the whole text unreadable at the
            // end.
            int& value = parameters.back().back();
            value = std::min(kLargestParameter, ValueOr(value, 0) * 10 + (byte - '0'));
        } else if (byte == ';') {
            parameters.push_back(SingleValue(kEmpty));
        } else if (byte == ':') {
            parameters.back().push_back(kEmpty);
            if (parameters.back().overflow) return false;
        } else {
            return false;
        }
    }
    return !parameters.overflow;
}

// The first parameter as a count: missing or 0 means 1.
int Count(const Parameters& parameters, std::size_t at = 0) {
    if (at >= parameters.size()) return 1;
    // Both a missing value and 0 become 1, so "ESC[0A" moves up one row and "ESC[;5H" goes to row
    // 1, column 5.
    return std::max(1, ValueOr(parameters[at][0], 1));
}

bool HasSubparameters(const Parameters& parameters) {
    return std::any_of(parameters.begin(), parameters.end(),
                       [](const Parameter& parameter) { return parameter.size() > 1; });
}

// Known modes take effect even when others in the same sequence are unknown, and the sequence is
// then counted once as unknown however many it holds.
void SetModes(Player& player, const Parameters& parameters, bool on) {
    bool allKnown = true;
    for (const Parameter& parameter : parameters) {
        switch (parameter[0]) {
            case 7:
                player.autowrap = on;
                // A wrap still pending would otherwise move the next glyph to a new row although
                // wrapping is now off.
                if (!on) player.wrapPending = false;
                break;
            case 33:
                player.iceColours = on;
                Resolve(player);
                break;
            default:
                allKnown = false;
        }
    }
    if (!allKnown) Unknown(player);
}

void DispatchControlSequence(Player& player) {
    // sequence holds "[", an optional private marker, parameters, intermediates and the final byte.
    std::string_view text = player.sequence;
    // Checked first because a sequence that was too long may have lost its final byte, and
    // text.back() would then be some byte from its middle.
    if (player.sequenceLong) {
        Unknown(player);
        return;
    }
    char final = text.back();
    // The text holds at least "[" and the final byte, so the length cannot go below 0: "[m" gives
    // an empty body and "[?7h" gives "?7", whose marker is split off next.
    std::string_view body = text.substr(1, text.size() - 2);
    char marker = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
        marker = body[0];
        body.remove_prefix(1);
    }
    Parameters parameters;
    if (!ReadParameters(body, parameters)) {
        Unknown(player);  // intermediates, or a marker out of place
        return;
    }
    if (marker == '?') {
        if ((final == 'h' || final == 'l') && !HasSubparameters(parameters)) {
            SetModes(player, parameters, final == 'h');
        } else {
            Unknown(player);
        }
        return;
    }
    // Only colour sequences may carry subparameters. Elsewhere they would be silently ignored, so
    // the sequence is counted as unknown instead.
    if (marker != 0 || (final != 'm' && HasSubparameters(parameters))) {
        Unknown(player);
        return;
    }
    bool none = parameters.size() == 1 && parameters[0][0] == kEmpty;
    int first = ValueOr(parameters[0][0], 0);
    switch (final) {
        case 'A':
            MoveTo(player, player.column, player.row - Count(parameters));
            break;
        case 'B':
            MoveTo(player, player.column, player.row + Count(parameters));
            break;
        case 'C':
            MoveTo(player, player.column + Count(parameters), player.row);
            break;
        case 'D':
            MoveTo(player, player.column - Count(parameters), player.row);
            break;
        case 'E':
            MoveTo(player, 1, player.row + Count(parameters));
            break;
        case 'F':
            MoveTo(player, 1, player.row - Count(parameters));
            break;
        case 'G':
            MoveTo(player, Count(parameters), player.row);
            break;
        case 'H':
        case 'f':
            // The row comes first in the sequence and the column second, the reverse of the order
            // MoveTo takes.
            MoveTo(player, Count(parameters, 1), Count(parameters, 0));
            break;
        case 'J':
            EraseInDisplay(player, first);
            break;
        case 'K':
            EraseInLine(player, first);
            break;
        case 'm':
            SelectGraphicRendition(player, parameters);
            break;
        case 's':
            // With parameters the same final byte means something else, so the position is saved
            // or restored only for the bare form.
            if (!none) {
                Unknown(player);
                break;
            }
            player.savedColumn = player.column;
            player.savedRow = player.row;
            break;
        case 'u':
            if (!none) {
                Unknown(player);
                break;
            }
            // Through MoveTo, which holds the position within the present limits and drops a
            // pending wrap.
            MoveTo(player, player.savedColumn, player.savedRow);
            break;
        default:
            Unknown(player);
    }
}

void DispatchEscape(Player& player, char final) {
    switch (final) {
        case '7':
            // Unlike the "s" sequence this saves the pen too, and in a place of its own, so the
            // two pairs do not overwrite each other.
            player.savedState = Player::SavedState{player.column, player.row, player.pen};
            break;
        case '8':
            player.pen = player.savedState.pen;
            Resolve(player);
            MoveTo(player, player.savedState.column, player.savedState.row);
            break;
        default:
            Unknown(player);
    }
}

// Bounds the memory a broken file can take: bytes past kKeptSequence are still read as part of the
// sequence but only noted.
void KeepSequenceByte(Player& player, char byte) {
    if (player.sequence.size() < kKeptSequence) {
        player.sequence += byte;
    } else {
        player.sequenceLong = true;
    }
}

// Parameter and intermediate bytes of a control sequence, taken in one piece.
std::size_t KeepControlSequenceRun(Player& player, std::string_view bytes) {
    std::size_t end = 0;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
    // The run may be longer than the room left, and then the front of it is kept. All of it is
    // reported as taken, so the caller moves on either way.
    std::size_t room = kKeptSequence - std::min(kKeptSequence, player.sequence.size());
    player.sequence.append(bytes.substr(0, std::min(end, room)));
    if (end > room) player.sequenceLong = true;
    return end;
}

// Clears what the last sequence left behind, so Unknown must be called for that one before this.
// The escape byte itself is not kept.
void StartEscape(Player& player) {
    player.parse = Player::Parse::kEscape;
    player.sequence.clear();
    player.sequenceLong = false;
}

// ---- Characters ----

void SkipControl(Player& player) {
    CountAt(*player.report, ReportKind::kControlSkipped, player.row, player.column);
}

std::string CodePointName(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

const ArtCharacter& CharacterOf(Player& player, char32_t codePoint) {
    // Each code point has one slot, found by its remainder, and a different one in the same slot
    // replaces it. The reference returned is therefore good only until the next call.
    Player::CachedCharacter& cached =
        player.characterCache[codePoint % player.characterCache.size()];
    if (cached.codePoint != codePoint) {
        cached.codePoint = codePoint;
        cached.character = ArtCharacterOf(codePoint);
    }
    return cached.character;
}

void PutCharacter(Player& player, char32_t codePoint) {
    const ArtCharacter& character = CharacterOf(player, codePoint);
    if (character.width == 0) {
        if (codePoint != 0xFEFF) {  // a byte order mark is no part of the art
            if (CountAt(*player.report, ReportKind::kZeroWidth, player.row, player.column)) {
                EntryOf(*player.report, ReportKind::kZeroWidth).example = CodePointName(codePoint);
            }
        }
        return;
    }
    // Done before anything is counted, so that the report names the cell where the character is
    // really drawn.
    if (player.wrapPending) NextRow(player);
    // A wide character does not start in the last column: it wraps first.
    if (character.width == 2 && player.autowrap && player.column == player.options.width &&
        player.column > 1) {
        player.rowFilled = false;
        NextRow(player);
    }
    if (character.kind != ArtCharacter::Kind::kExact) {
        ReportKind kind = character.kind == ArtCharacter::Kind::kLookAlike
                              ? ReportKind::kLookAlike
                              : ReportKind::kQuestionMark;
        if (CountAt(*player.report, kind, player.row, player.column)) {
            std::string example = CodePointName(codePoint);
            if (kind == ReportKind::kLookAlike) {
                example += " as ";
                AppendUtf8(example, Cp437Glyph(character.code));
            }
            EntryOf(*player.report, kind).example = example;
        }
    }
    // Found out before the first PutGlyph, which moves the cursor. When the character has to stay
    // in the last column its second half is left out, since a further glyph would wrap or
    // overwrite it.
    bool secondHalf = character.width == 2 && player.column < player.options.width;
    PutGlyph(player, character.code);
    if (secondHalf) PutGlyph(player, ' ');
}

void InvalidUtf8(Player& player) {
    if (player.wrapPending) NextRow(player);
    CountAt(*player.report, ReportKind::kInvalidUtf8, player.row, player.column);
    PutGlyph(player, '?');
}

// A control character of the ground state.
void Control(Player& player, unsigned char byte) {
    switch (byte) {
        case '\r':
            // rowFilled stays set, so a full row followed by carriage return and line feed is
            // still recognised as ambiguous by LineFeed.
            player.column = 1;
            player.wrapPending = false;
            break;
        case '\n':
            LineFeed(player);
            break;
        case '\t':
            if (player.column < player.options.width) {
                // Stops are at columns 1, 9, 17 and so on: from column 1 the tab goes to 9, and
                // from column 78 at width 80 to 81, which is held at 80. A tab writes no cells.
                int next = ((player.column - 1) / kTabStop + 1) * kTabStop + 1;
                player.column = std::min(next, player.options.width);
            }
            player.rowFilled = false;
            break;
        case '\b':
            player.column = std::max(1, player.column - 1);
            player.wrapPending = false;
            player.rowFilled = false;
            break;
        default:
            SkipControl(player);
    }
}

// One byte of an escape sequence. Returns false when the byte is not part of
// it (the sequence was cut short) and must be played anew.
bool SequenceByte(Player& player, unsigned char byte) {
    // Counts the sequence before leaving it, while its kept bytes are still there for the example.
    // After a false return the ground state plays the byte, so a line feed inside "ESC[3" still
    // feeds.
    auto abandon = [&player] {
        Unknown(player);
        player.parse = Player::Parse::kGround;
    };
    switch (player.parse) {
        case Player::Parse::kEscape:
            if (byte == '[') {
                KeepSequenceByte(player, '[');
                player.parse = Player::Parse::kCsi;
            } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
                KeepSequenceByte(player, static_cast<char>(byte));
                // Only this kind of string may also end with byte 7. In the others that byte is
                // ordinary content.
                player.oscString = byte == ']';
                player.parse = Player::Parse::kString;
            } else if (byte >= 0x20 && byte <= 0x2F) {
                KeepSequenceByte(player, static_cast<char>(byte));
                player.parse = Player::Parse::kEscapeIntermediate;
            } else if (byte >= 0x30 && byte <= 0x7E) {
                KeepSequenceByte(player, static_cast<char>(byte));
                player.parse = Player::Parse::kGround;
                DispatchEscape(player, static_cast<char>(byte));
            } else {
                abandon();
                return false;
            }
            return true;
        case Player::Parse::kEscapeIntermediate:
            if (byte >= 0x20 && byte <= 0x2F) {
                KeepSequenceByte(player, static_cast<char>(byte));
            } else if (byte >= 0x30 && byte <= 0x7E) {
                KeepSequenceByte(player, static_cast<char>(byte));
                abandon();  // character sets and the like: nothing the screen has
            } else {
                abandon();
                return false;
            }
            return true;
        case Player::Parse::kCsi:
            if (byte >= 0x20 && byte <= 0x3F) {
                KeepSequenceByte(player, static_cast<char>(byte));
            } else if (byte >= 0x40 && byte <= 0x7E) {
                KeepSequenceByte(player, static_cast<char>(byte));
                player.parse = Player::Parse::kGround;
                DispatchControlSequence(player);
            } else {
                abandon();
                return false;
            }
            return true;
        case Player::Parse::kString:
            if (byte == kEscape) {
                player.parse = Player::Parse::kStringEscape;
            } else if (byte == 7 && player.oscString) {
                abandon();
            } else if (byte == kEndOfArt) {
                // The end of the art counts even inside a string. The byte is handed back so that
                // the ground state sees it and stops.
                abandon();
                return false;
            } else {
                KeepSequenceByte(player, static_cast<char>(byte));
            }
            return true;
        case Player::Parse::kStringEscape:
            if (byte == '\\') {
                abandon();
                return true;
            }
            // Any other byte after the escape ends the string, unfinished, and
            // the escape starts a sequence of its own.
            abandon();
            StartEscape(player);
            // The state is now kEscape, so this goes one level deep and no further. If the byte is
            // another escape, it is handed back and starts a sequence anew from the ground state.
            return SequenceByte(player, byte);
        case Player::Parse::kGround:
            break;
    }
    return false;
}

// The bytes of an escape sequence at the front of bytes, while one is being
// read: returns how many it took (0 when none is being read).
std::size_t PlaySequence(Player& player, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && player.parse != Player::Parse::kGround) {
        // A shortcut for long parameter lists. When it uses up the piece, the state stays kCsi and
        // the next piece goes on with the same sequence.
        if (player.parse == Player::Parse::kCsi) {
            at += KeepControlSequenceRun(player, bytes.substr(at));
            if (at == bytes.size()) break;
        }
        // A byte that is refused is not stepped over. The loop still ends, because every refusal
        // sets the state to ground.
        if (SequenceByte(player, static_cast<unsigned char>(bytes[at]))) ++at;
    }
    return at;
}

// A control character of the ground state: the end of the art, an escape,
// or what Control does with it.
void PlayControl(Player& player, unsigned char byte) {
    if (byte == kEndOfArt) {
        player.ended = true;
    } else if (byte == kEscape) {
        StartEscape(player);
    } else {
        Control(player, byte);
    }
}

void PlayCp437(Player& player, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && !player.ended) {
        // Comes first in every round, so that a sequence begun in an earlier piece is finished
        // before any byte is taken for a glyph.
        at += PlaySequence(player, bytes.substr(at));
        if (at == bytes.size()) break;
        auto byte = static_cast<unsigned char>(bytes[at]);
        if (!kCp437Specials[byte]) {
            std::size_t end = at + 1;
            while (end < bytes.size() && !kCp437Specials[static_cast<unsigned char>(bytes[end])]) {
                ++end;
            }
            PutGlyphs(player, bytes.data() + at, end - at);
            at = end;
            continue;
        }
        ++at;
        PlayControl(player, byte);
    }
}

// Plays the UTF-8 character at the front of bytes (its lead byte 0x80 or
// more); returns the bytes used, or 0 when the piece ends inside it.
std::size_t PlayUtf8Character(Player& player, std::string_view bytes, bool pieceEnds) {
    Utf8Front front = DecodeUtf8Front(bytes);
    switch (front.kind) {
        case Utf8Front::Kind::kValid:
            // These code points are control characters written in two bytes, such as C2 85. They
            // have no glyph and leave the cursor where it is.
            if (front.codePoint >= 0x80 && front.codePoint < 0xA0) {
                SkipControl(player);  // C1 controls: nothing to draw
            } else {
                PutCharacter(player, front.codePoint);
            }
            return front.length;
        case Utf8Front::Kind::kCut:
            // pieceEnds says that no more bytes will follow. Until then a cut character is left
            // for the next piece; afterwards it is counted as invalid and drawn as one question
            // mark.
            if (!pieceEnds) return 0;
            InvalidUtf8(player);
            return front.length;
        case Utf8Front::Kind::kInvalid:
            InvalidUtf8(player);
            return front.length;
    }
    return 1;
}

void PlayUtf8(Player& player, std::string_view bytes, bool pieceEnds) {
    std::size_t at = 0;
    while (at < bytes.size() && !player.ended) {
        at += PlaySequence(player, bytes.substr(at));
        if (at == bytes.size()) break;
        auto byte = static_cast<unsigned char>(bytes[at]);
        // Printable ASCII has the same codes in code page 437, so such runs skip decoding and the
        // character lookup.
        if (byte >= 0x20 && byte < 0x7F) {
            std::size_t end = at + 1;
            while (end < bytes.size()) {
                auto next = static_cast<unsigned char>(bytes[end]);
                if (next < 0x20 || next >= 0x7F) break;
                ++end;
            }
            PutGlyphs(player, bytes.data() + at, end - at);
            at = end;
            continue;
        }
        if (byte >= 0x80) {
            std::size_t used = PlayUtf8Character(player, bytes.substr(at), pieceEnds);
            if (used == 0) {
                // Only the few bytes of the cut character are kept. This happens in the ground
                // state alone, so the carried bytes never belong to an escape sequence.
                player.utf8Carry.assign(bytes.substr(at));
                return;
            }
            at += used;
            continue;
        }
        ++at;
        if (byte == 0x7F) {
            SkipControl(player);
        } else {
            PlayControl(player, byte);
        }
    }
}

}  // namespace

const Cell* CanvasRow(const Canvas& canvas, int row) {
    // Null stands for a row that was never written to, so the caller has to treat it as blank.
    // Unlike RowForWriting this never makes rows.
    if (row < 1 || row > canvas.allocatedRows) return nullptr;
    int index = row - 1;
    return canvas.blocks[static_cast<std::size_t>(index / Canvas::kBlockRows)]->data() +
           static_cast<std::size_t>(index % Canvas::kBlockRows) * kCanvasColumns;
}

// Turns a pen into a screen attribute and the losses this brings. The order matters: reverse comes
// before bold and faint, so these act on the colour finally shown in front. A default pen with
// reverse and bold has foreground 0 and background 7 after the swap, and bold then makes the
// foreground 8.
ResolvedPen ResolvePen(const Pen& pen, bool iceColours, NearestColourCache& cache) {
    // A colour on its way to the console: a console colour 0-15, or a colour
    // still to be matched and how it was given.
    struct Colour {
        int console = 0;  // -1 while rgb holds it
        Rgb rgb;
        bool indexed = false;
    };
    auto take = [](const PenColour& colour, int fallback) {
        switch (colour.kind) {
            case PenColour::Kind::kDefault:
                return Colour{fallback, {}, false};
            case PenColour::Kind::kConsole:
                return Colour{colour.value, {}, false};
            case PenColour::Kind::kIndexed:
                // The first 16 indexed colours are console colours, so they lose nothing here, and
                // bold and faint work on them as on the plain ones.
                if (colour.value < 16) return Colour{ConsoleColourOfIndex(colour.value), {}, false};
                return Colour{-1, TerminalPaletteColour(colour.value), true};
            case PenColour::Kind::kRgb:
                return Colour{-1, colour.rgb, false};
        }
        return Colour{fallback, {}, false};
    };
    Colour foreground = take(pen.foreground, 7);
    Colour background = take(pen.background, 0);
    if (pen.reverse) std::swap(foreground, background);
    // Bold turns 7 into 15; faint turns 12 into 4 and 7 into 8, and leaves 8 and the other dark
    // colours alone. Colours still to be matched are not changed by either.
    if (foreground.console >= 0) {
        if (pen.intensity == Pen::Intensity::kBold && foreground.console < 8)
            foreground.console += 8;
        if (pen.intensity == Pen::Intensity::kFaint) {
            if (foreground.console > 8)
                foreground.console -= 8;
            else if (foreground.console == 7)
                foreground.console = 8;
        }
    }
    bool blink = pen.blink;
    // With ice colours the blink bit asks for a bright background instead, so nothing blinks and
    // background 4 becomes 12. It then goes through the bright background step below like any
    // other.
    if (iceColours && blink) {
        blink = false;
        if (background.console >= 0 && background.console < 8) background.console += 8;
    }
    ResolvedPen resolved;
    int foregroundColour = foreground.console;
    if (foregroundColour < 0) {
        foregroundColour = NearestForeground(foreground.rgb, cache);
        Rgb shown = ConsoleRgb(foregroundColour);
        // A colour that the console has exactly is no loss, even when it was given as 24-bit or as
        // an index.
        if (!(shown == foreground.rgb))
            resolved.losses |= foreground.indexed ? kForeground256 : kForeground24Bit;
    }
    int backgroundColour = background.console;
    if (backgroundColour < 0) {
        backgroundColour = NearestBackground(background.rgb, cache);
        Rgb shown = ConsoleRgb(backgroundColour);
        if (!(shown == background.rgb))
            resolved.losses |= background.indexed ? kBackground256 : kBackground24Bit;
    } else if (backgroundColour >= 8) {
        backgroundColour = NearestDarkColour(backgroundColour);
        resolved.losses |= kBrightBackgroundLoss;
    }
    // Comes last, when the background is final, so that hidden text has exactly the colour behind
    // it.
    if (pen.conceal) foregroundColour = backgroundColour;
    resolved.attribute = AttributeOf(Colours{foregroundColour, backgroundColour, blink});
    return resolved;
}

void StartPlaying(Player& player, const PlayOptions& options, ImportReport& report) {
    player.options = options;
    // A width of at least 1 is needed by MoveTo, whose clamp requires its lower limit not to
    // exceed the upper one.
    player.options.width = std::max(1, options.width);
    // Only the address is kept, so the report must outlive the playing.
    player.report = &report;
    player.iceColours = options.iceColours;
    Resolve(player);
}

bool PlayArt(Player& player, std::string_view bytes) {
    if (player.ended) return false;
    if (player.options.form == ArtForm::kCp437) {
        PlayCp437(player, bytes);
        return !player.ended;
    }
    // A character cut by the end of the last piece, completed from this one.
    while (!player.utf8Carry.empty()) {
        std::size_t carried = player.utf8Carry.size();
        // A UTF-8 character has at most 4 bytes, so 4 more are enough to complete or refuse what
        // was carried.
        std::string joined = player.utf8Carry + std::string(bytes.substr(0, 4));
        Utf8Front front = DecodeUtf8Front(joined);
        if (front.kind == Utf8Front::Kind::kCut) {
            player.utf8Carry = joined;  // the piece was too short to complete it
            return true;
        }
        if (front.kind == Utf8Front::Kind::kValid) {
            PutCharacter(player, front.codePoint);
        } else {
            InvalidUtf8(player);
        }
        // With E2 96 carried and 88 next, the character takes 3 bytes: nothing stays carried and 1
        // byte is removed from the piece. If an invalid front takes only 1 of 2 carried bytes, the
        // other stays carried and the loop tries again with the piece untouched.
        player.utf8Carry = front.length < carried
                               ? joined.substr(front.length, carried - front.length)
                               : std::string();
        if (front.length > carried) bytes.remove_prefix(front.length - carried);
    }
    PlayUtf8(player, bytes, false);
    return !player.ended;
}

void FinishPlaying(Player& player) {
    if (!player.utf8Carry.empty() && !player.ended) {
        std::string carried;
        // The bytes are taken out of the player first, so that the view being played does not
        // depend on utf8Carry and a second call finds nothing left to play.
        carried.swap(player.utf8Carry);
        PlayUtf8(player, carried, true);
    }
    // A sequence the input broke off has had no effect and is counted as unknown. Returning to
    // ground keeps a repeated call from counting it twice.
    if (player.parse != Player::Parse::kGround) {
        Unknown(player);
        player.parse = Player::Parse::kGround;
    }
}

}  // namespace tack
