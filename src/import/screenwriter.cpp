#include "import/screenwriter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "bulletin/screencodes.h"
#include "import/colours.h"
#include "platform/cp437.h"

namespace tack {

constexpr int kShownColumns = kScreenColumns - 1;  // the viewer never shows column 80

// A run of cells shown in one attribute.
struct RowSegment {
    int first = 0;  // 0-based columns, inclusive
    int last = 0;
    std::uint8_t attribute = 0;
};

// The line of a row being made: its characters, whether each is a cell of
// the art, and the attribute in force after each. Made for every row, so it
// lives in place: a row's line holds at most 5 + 79 x 9 + 4 characters
// (clear code; a colour code and an "@" sign's code with every glyph; the
// end's colour code).
struct RowLine {
    static constexpr std::size_t kCapacity = 800;
    std::array<char, kCapacity> text;
    std::array<bool, kCapacity> art;
    std::array<std::uint8_t, kCapacity> attributes;
    std::size_t size = 0;
    std::string_view Text() const { return {text.data(), size}; }
    void Add(char character, bool isArt, std::uint8_t attribute) {
        text[size] = character;
        art[size] = isArt;
        attributes[size] = attribute;
        ++size;
    }
    void AddCode(std::uint8_t attribute) {
        for (char character : ColourCodeOf(attribute)) Add(character, false, attribute);
    }
    void InsertCodeAfter(std::size_t at) {
        const std::uint8_t attribute = attributes[at];
        const std::string code = ColourCodeOf(attribute);
        const std::size_t from = at + 1;
        const std::size_t moved = size - from;
        std::copy_backward(text.begin() + from, text.begin() + size,
                           text.begin() + size + code.size());
        std::copy_backward(art.begin() + from, art.begin() + size,
                           art.begin() + size + code.size());
        std::copy_backward(attributes.begin() + from, attributes.begin() + size,
                           attributes.begin() + size + code.size());
        (void)moved;
        for (std::size_t i = 0; i < code.size(); ++i) {
            text[from + i] = code[i];
            art[from + i] = false;
            attributes[from + i] = attribute;
        }
        size += code.size();
    }
    bool ArtAt(std::size_t at) const { return at < size && art[at] && text[at] == '@'; }
    // The "@" of the art at at would start a code.
    bool StartsCode(std::size_t at) const {
        return RecogniseScreenCode(Text().substr(at)).kind != ScreenCodeKind::kNone;
    }
};

using ShownCells = std::array<Cell, kShownColumns>;

struct EncodedRow {
    RowLine line;
    std::array<RowSegment, kShownColumns> segments;
    std::size_t segmentCount = 0;
    ShownCells kept;
    std::uint8_t endAttribute = 0;
};

namespace {

constexpr std::size_t kLineLimit = 255;
constexpr std::uint8_t kClearingAttribute = kStartAttribute;  // the first page is cleared in it
constexpr double kBlinkDistance = 10.0;  // merging a blink with a steady colour comes last

bool IsBlank(std::uint8_t character) {
    return character == ' ' || character == 0 || character == 255;
}

// Background and blink: all a blank shows.
std::uint8_t BlankLook(std::uint8_t attribute) { return attribute & 0xF0; }

// The attribute in force shows the cell as it is.
bool Fits(const Cell& cell, std::uint8_t attribute) {
    return cell.attribute == attribute ||
           (IsBlank(cell.character) && BlankLook(cell.attribute) == BlankLook(attribute));
}

// A cell as the viewer can show it: the codes it acts on as their nearest
// glyph. True when the cell had to change.
bool ShowableCell(const Cell& cell, Cell& shown) {
    shown = cell;
    switch (cell.character) {
        case 10: {
            // ◙ is ○ in swapped colours, pixel for pixel, where the
            // foreground can be a background and nothing blinks.
            Colours colours = ColoursOf(cell.attribute);
            if (colours.foreground < 8 && !colours.blink) {
                shown =
                    Cell{9, AttributeOf(Colours{colours.background, colours.foreground, false})};
                return false;
            }
            shown.character = AnsiCharacter(10);
            return true;
        }
        case 7:
        case 8:
        case 13:
        case 26:
            shown.character = AnsiCharacter(cell.character);
            return true;
        case 12:
            shown.character = 11;  // ♀ as ♂
            return true;
        default:
            return false;
    }
}

// Every "@" of the art that the reader would take for the start of a code
// gets a colour code of the colours in force right after it, or after the
// character after it (which then covers an "@" there too). A code inserted
// after an "@" makes the "@" two places before it (if any) start a code in
// its turn, which is mended the same way, and so on to the left.
void ProtectAtSigns(RowLine& line) {
    for (std::size_t at = 0; at < line.size; ++at) {
        if (!line.ArtAt(at) || !line.StartsCode(at)) continue;
        bool nextIsArt = at + 1 < line.size && line.art[at + 1];
        bool previousIsAt = at >= 1 && line.ArtAt(at - 1);
        if (nextIsArt && !previousIsAt) {
            line.InsertCodeAfter(at + 1);
            continue;
        }
        line.InsertCodeAfter(at);
        std::size_t inserted = 0;
        for (std::size_t left = at; left >= 2 && line.ArtAt(left - 2); left -= 2) {
            line.InsertCodeAfter(left - 2);
            ++inserted;
        }
        at += 4 * inserted;
    }
}

// The attribute to switch to for cell at column of cells: its own, or for a
// blank the foreground of the next glyph it shares its look with (the
// foreground of a blank does not show), else the one in force.
std::uint8_t AttributeFor(const ShownCells& cells, int column, int last, std::uint8_t inForce) {
    const Cell& cell = cells[static_cast<std::size_t>(column)];
    if (!IsBlank(cell.character)) return cell.attribute;
    std::uint8_t look = BlankLook(cell.attribute);
    for (int ahead = column + 1; ahead <= last; ++ahead) {
        const Cell& next = cells[static_cast<std::size_t>(ahead)];
        if (BlankLook(next.attribute) != look) break;
        if (!IsBlank(next.character))
            return static_cast<std::uint8_t>(look | (next.attribute & 0x0F));
    }
    return static_cast<std::uint8_t>(look | (inForce & 0x0F));
}

void Encode(const ShownCells& cells, std::uint8_t start, std::uint8_t fill,
            std::optional<std::uint8_t> endAttribute, bool first, EncodedRow& encoded) {
    encoded.line.size = 0;
    encoded.segmentCount = 0;
    RowLine& line = encoded.line;
    if (first) {
        for (char character : kClearCode) line.Add(character, false, start);
    }
    // The blanks at the end that the row shows anyway are left out.
    int last = kShownColumns - 1;
    while (last >= 0 && cells[static_cast<std::size_t>(last)].character == ' ' &&
           BlankLook(cells[static_cast<std::size_t>(last)].attribute) == BlankLook(fill)) {
        --last;
    }
    std::uint8_t inForce = start;
    for (int column = 0; column <= last; ++column) {
        const Cell& cell = cells[static_cast<std::size_t>(column)];
        if (!Fits(cell, inForce)) {
            inForce = AttributeFor(cells, column, last, inForce);
            line.AddCode(inForce);
            encoded.segments[encoded.segmentCount++] = RowSegment{column, column, inForce};
        } else if (encoded.segmentCount == 0) {
            encoded.segments[encoded.segmentCount++] = RowSegment{column, column, inForce};
        }
        encoded.segments[encoded.segmentCount - 1].last = column;
        line.Add(static_cast<char>(cell.character), true, inForce);
        encoded.kept[static_cast<std::size_t>(column)] = Cell{cell.character, inForce};
    }
    for (int column = last + 1; column < kShownColumns; ++column) {
        encoded.kept[static_cast<std::size_t>(column)] = Cell{' ', fill};
    }
    if (endAttribute && *endAttribute != inForce) {
        inForce = *endAttribute;
        line.AddCode(inForce);
    }
    encoded.endAttribute = inForce;
    ProtectAtSigns(line);
}

// How far apart a run of cells shown in one attribute looks from another.
double LookDistance(const ShownCells& cells, const RowSegment& segment, std::uint8_t target) {
    bool glyphs = false;
    for (int column = segment.first; column <= segment.last; ++column) {
        glyphs = glyphs || !IsBlank(cells[static_cast<std::size_t>(column)].character);
    }
    Colours from = ColoursOf(segment.attribute);
    Colours to = ColoursOf(target);
    double distance = ConsoleColourDistance(from.background, to.background);
    if (glyphs) distance += ConsoleColourDistance(from.foreground, to.foreground);
    if (from.blink != to.blink) distance += kBlinkDistance;
    return distance;
}

// Merges the two neighbouring runs whose colours look the nearest: the one
// with fewer cells takes the other's colours. start is the attribute in
// force before the first run, which it may take too. Each merge takes away
// at least one colour code (a first run shown in start's colours has none
// to lose, so it never takes its neighbour's). False when there is nothing
// left to merge.
bool MergeNearest(ShownCells& cells, const EncodedRow& encoded, std::uint8_t start) {
    const RowSegment* segments = encoded.segments.data();
    double best = std::numeric_limits<double>::max();
    const RowSegment* recoloured = nullptr;
    std::uint8_t target = 0;
    auto consider = [&](const RowSegment& segment, std::uint8_t to, int otherLength) {
        if (segment.attribute == to) return;
        int length = segment.last - segment.first + 1;
        if (length > otherLength) return;
        double distance = LookDistance(cells, segment, to);
        if (distance < best) {
            best = distance;
            recoloured = &segment;
            target = to;
        }
    };
    for (std::size_t i = 0; i < encoded.segmentCount; ++i) {
        const RowSegment& segment = segments[i];
        if (i == 0) {
            consider(segment, start, std::numeric_limits<int>::max());
            continue;
        }
        const RowSegment& before = segments[i - 1];
        int beforeLength = before.last - before.first + 1;
        int length = segment.last - segment.first + 1;
        consider(segment, before.attribute, beforeLength);
        if (i > 1 || before.attribute != start) consider(before, segment.attribute, length);
    }
    if (recoloured == nullptr) return false;
    for (int column = recoloured->first; column <= recoloured->last; ++column) {
        cells[static_cast<std::size_t>(column)].attribute = target;
    }
    return true;
}

// The colours the next row wants in force at the end of this line, so that
// its column 80 (and the blanks at its end) show as drawn: those of its
// blank column 80, else of its blank column 79; none when both hold glyphs.
std::optional<std::uint8_t> WantedFill(const Cell* next) {
    if (next == nullptr) return kStartAttribute;
    for (int column : {kScreenColumns, kShownColumns}) {
        const Cell& cell = next[column - 1];
        if (IsBlank(cell.character)) return cell.attribute;
    }
    return std::nullopt;
}

}  // namespace

ScreenWriting::ScreenWriting() : encoded(std::make_unique<EncodedRow>()) {}
ScreenWriting::~ScreenWriting() = default;

int PagesOfRows(int rows) { return rows <= 0 ? 1 : (rows + kRowsPerPage - 1) / kRowsPerPage; }

std::string ColourCodeOf(std::uint8_t attribute) {
    Colours colours = ColoursOf(attribute);
    char foreground = colours.blink             ? static_cast<char>('P' + colours.foreground)
                      : colours.foreground < 10 ? static_cast<char>('0' + colours.foreground)
                                                : static_cast<char>('A' + colours.foreground - 10);
    return {'@', static_cast<char>('0' + colours.background), foreground, '@'};
}

bool LookTheSame(const Cell& first, const Cell& second) {
    if (first == second) return true;
    if (IsBlank(first.character) && IsBlank(second.character)) {
        return BlankLook(first.attribute) == BlankLook(second.attribute);
    }
    // ◙ shows as ○ in swapped colours.
    Cell a;
    Cell b;
    ShowableCell(first, a);
    ShowableCell(second, b);
    return (first.character == 10 && a == second) || (second.character == 10 && b == first);
}

void WriteRowLine(ScreenWriting& writing, const Cell* cells, const Cell* next, bool hasNext,
                  WrittenRow& written, ImportReport& report) {
    const int row = ++writing.rows;
    const std::uint8_t start = writing.attribute;
    // What the viewer shows where the line writes nothing: the first page and
    // the row after it as the clear left them, later rows as the scroll (or
    // the pause) filled them: in the colours in force after the line before.
    const std::uint8_t fill = row <= kRowsPerPage + 1 ? kClearingAttribute : start;
    const Cell blank{};
    auto cellAt = [&](int column) -> const Cell& { return cells ? cells[column] : blank; };

    ShownCells shown;
    for (int column = 0; column < kShownColumns; ++column) {
        if (ShowableCell(cellAt(column), shown[static_cast<std::size_t>(column)]) &&
            CountAt(report, ReportKind::kReservedCode, row, column + 1)) {
            std::string example =
                Cp437ToUtf8(std::string(1, static_cast<char>(cellAt(column).character)));
            example += " as ";
            example += Cp437ToUtf8(std::string(
                1, static_cast<char>(shown[static_cast<std::size_t>(column)].character)));
            EntryOf(report, ReportKind::kReservedCode).example = example;
        }
    }
    const Cell column80{' ', fill};
    if (!LookTheSame(cellAt(kShownColumns), column80)) {
        CountAt(report, ReportKind::kColumn80, row, kScreenColumns);
    }
    // The first pause clears the row after the first page in the colours in
    // force, and a terminal that never pauses keeps it as the clear left it:
    // the line before ends in the clearing colours, so both show it alike.
    std::optional<std::uint8_t> endAttribute;
    if (hasNext && row == kRowsPerPage) endAttribute = kClearingAttribute;
    if (hasNext && row > kRowsPerPage) endAttribute = WantedFill(next);

    ShownCells working = shown;
    EncodedRow& encoded = *writing.encoded;
    Encode(working, start, fill, endAttribute, row == 1, encoded);
    bool merged = false;
    while (encoded.line.size > kLineLimit && MergeNearest(working, encoded, start)) {
        Encode(working, start, fill, endAttribute, row == 1, encoded);
        merged = true;
    }
    if (encoded.line.size > kLineLimit) {
        // Only protected "@" signs are left to shorten: they become their look-alike.
        for (std::size_t column = 0; column < working.size(); ++column) {
            if (working[column].character == '@') {
                working[column].character = 'a';
                CountAt(report, ReportKind::kReservedCode, row, static_cast<int>(column) + 1);
            }
        }
        Encode(working, start, fill, endAttribute, row == 1, encoded);
    }
    if (merged) {
        int recoloured = 0;
        int firstRecoloured = 0;
        for (int column = 0; column < kShownColumns; ++column) {
            const Cell& before = shown[static_cast<std::size_t>(column)];
            const Cell& after = working[static_cast<std::size_t>(column)];
            if (before.character == after.character && !LookTheSame(before, after)) {
                if (recoloured++ == 0) firstRecoloured = column + 1;
            }
        }
        if (recoloured > 0) {
            CountAt(report, ReportKind::kMergedColours, row, firstRecoloured);
            EntryOf(report, ReportKind::kMergedColours).cells +=
                static_cast<std::uint64_t>(recoloured);
        }
    }

    written.line.assign(encoded.line.Text());
    std::copy(encoded.kept.begin(), encoded.kept.end(), written.kept.begin());
    written.kept[kShownColumns] = column80;
    writing.attribute = encoded.endAttribute;
}

}  // namespace tack
