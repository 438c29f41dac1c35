#include "export/textforms.h"

#include <array>

#include "platform/cp437.h"

namespace tack {

namespace {

// A blank in these colours still shows on a black screen: a background, or blink.
bool BlankShows(std::uint8_t attribute) {
    const Colours colours = ColoursOf(attribute);
    return colours.background != 0 || colours.blink;
}

// Columns up to the last one of a row that shows more than a blank on black.
int ShownColumns(std::span<const Cell> row) {
    int columns = kScreenColumns;
    while (columns > 0) {
        const Cell& cell = row[columns - 1];
        if (cell.character != ' ' || BlankShows(cell.attribute)) {
            break;
        }
        --columns;
    }
    return columns;
}

// The attribute to ask for: a blank keeps the foreground in force, which it
// does not show.
std::uint8_t WantedAttribute(const Cell& cell, std::uint8_t current) {
    if (!IsBlankGlyph(cell.character)) return cell.attribute;
    Colours colours = ColoursOf(cell.attribute);
    colours.foreground = ColoursOf(current).foreground;
    return AttributeOf(colours);
}

void AppendSgr(std::string& out, const std::string& parameters) {
    if (!parameters.empty()) out += "\x1b[" + parameters + "m";
}

void AddParameter(std::string& parameters, int value) {
    if (!parameters.empty()) parameters += ';';
    parameters += std::to_string(value);
}

// The ANSI driver's way from one attribute to another: bright and blink can
// only be switched off by a reset.
void ChangeAnsiAttribute(std::string& out, std::uint8_t& current, std::uint8_t wanted) {
    if (wanted == current) return;
    std::string parameters;
    Colours now = ColoursOf(current);
    const Colours want = ColoursOf(wanted);
    if ((now.Bright() && !want.Bright()) || (now.blink && !want.blink)) {
        AddParameter(parameters, 0);
        now = ColoursOf(kStartAttribute);
    }
    if (want.Bright() && !now.Bright()) AddParameter(parameters, 1);
    if (want.blink && !now.blink) AddParameter(parameters, 5);
    if (SgrColour(want.foreground) != SgrColour(now.foreground)) {
        AddParameter(parameters, 30 + SgrColour(want.foreground));
    }
    if (want.background != now.background)
        AddParameter(parameters, 40 + SgrColour(want.background));
    AppendSgr(out, parameters);
    current = wanted;
}

// ECMA-48 with 16 colours: every part of the attribute set on its own.
void ChangeUtf8Attribute(std::string& out, std::uint8_t& current, std::uint8_t wanted) {
    if (wanted == current) return;
    std::string parameters;
    const Colours now = ColoursOf(current);
    const Colours want = ColoursOf(wanted);
    if (now.blink && !want.blink) AddParameter(parameters, 25);
    if (want.blink && !now.blink) AddParameter(parameters, 5);
    // Terminals that read 90-97 as bold and 30-37 (the Linux console among
    // them) keep the bold through a later 30-37: leaving bright says so.
    if (now.Bright() && !want.Bright()) AddParameter(parameters, 22);
    if (want.foreground != now.foreground) {
        AddParameter(parameters, (want.Bright() ? 90 : 30) + SgrColour(want.foreground));
    }
    if (want.background != now.background)
        AddParameter(parameters, 40 + SgrColour(want.background));
    AppendSgr(out, parameters);
    current = wanted;
}

}  // namespace

bool IsBlankGlyph(std::uint8_t character) {
    return character == ' ' || character == 0 || character == 255;
}

void AppendAnsiRows(std::string& out, std::span<const Cell> cells, std::uint8_t& current) {
    for (std::size_t start = 0; start + kScreenColumns <= cells.size(); start += kScreenColumns) {
        std::span<const Cell> row = cells.subspan(start, kScreenColumns);
        int columns = ShownColumns(row);
        for (int column = 0; column < columns; ++column) {
            ChangeAnsiAttribute(out, current, WantedAttribute(row[column], current));
            // A reader of 80 columns either wraps at once after column 80 or
            // holds the cursor there until the next character: with the
            // cursor saved before the last column and restored after it, the
            // CR LF below starts the next row in both, and a wider screen
            // (cat, a forum's <pre>) still sees the row end. The colours are
            // set first, since some readers restore them with the cursor.
            if (column == kScreenColumns - 1) out += kAnsiSaveCursor;
            out += static_cast<char>(AnsiCharacter(row[column].character));
        }
        if (columns == kScreenColumns) out += kAnsiRestoreCursor;
        // A reader may fill a new row in the colours in force.
        if (BlankShows(current)) {
            out += "\x1b[0m";
            current = kStartAttribute;
        }
        out += "\r\n";
    }
}

void AppendUtf8Rows(std::string& out, std::span<const Cell> cells) {
    for (std::size_t start = 0; start + kScreenColumns <= cells.size(); start += kScreenColumns) {
        std::span<const Cell> row = cells.subspan(start, kScreenColumns);
        std::uint8_t current = kStartAttribute;
        int columns = ShownColumns(row);
        for (int column = 0; column < columns; ++column) {
            ChangeUtf8Attribute(out, current, WantedAttribute(row[column], current));
            AppendUtf8(out, Cp437Glyph(row[column].character));
        }
        if (current != kStartAttribute) out += "\x1b[0m";
        out += '\n';
    }
}

std::string AnsiForm(const Pages& pages) {
    std::string out(kAnsiStart);
    std::uint8_t current = kStartAttribute;
    for (const ScreenCells& page : pages) AppendAnsiRows(out, page, current);
    return out;
}

std::string Utf8Form(const Pages& pages) {
    std::string out;
    for (const ScreenCells& page : pages) AppendUtf8Rows(out, page);
    return out;
}

std::string PageTitle(const ScreenCells& page) {
    constexpr int kFirstRow = 2;
    constexpr int kTextRow = 3;
    constexpr int kLastRow = 4;
    constexpr int kTextStart = 6;
    constexpr int kTextEnd = 75;
    constexpr int kBoxEnd = 79;
    std::uint8_t attribute = CellAt(page, 1, kFirstRow).attribute;
    std::string text;
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        for (int column = 1; column <= kBoxEnd; ++column) {
            const Cell& cell = CellAt(page, column, row);
            bool inText = row == kTextRow && column >= kTextStart && column <= kTextEnd;
            if (cell.attribute != attribute) return {};
            if (inText) {
                text += static_cast<char>(cell.character);
            } else if (cell.character != ' ') {
                return {};
            }
        }
    }
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string SauceDate(std::time_t when) {
    std::tm local{};
    char text[16] = "";
    if (localtime_r(&when, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d", &local) != 8) {
        return "";
    }
    return text;
}

std::string SauceRecord(const SauceFields& fields, std::size_t dataSize, int lineCount) {
    auto field = [](std::string_view text, std::size_t width, char pad) {
        std::string value(text.substr(0, width));
        value.resize(width, pad);
        return value;
    };
    auto number = [](std::uint32_t value, int bytes) {
        std::string littleEndian;
        for (int i = 0; i < bytes; ++i) {
            littleEndian += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return littleEndian;
    };
    std::string record = "\x1a";
    record += "SAUCE00";
    record += field(fields.title, kSauceTitleLength, ' ');
    record += field(fields.author, kSauceAuthorLength, ' ');
    record += field(fields.group, kSauceGroupLength, ' ');
    record += field(fields.date, 8, ' ');
    record += number(static_cast<std::uint32_t>(dataSize), 4);
    record += '\x01';  // character data
    record += '\x01';  // ANSi
    record += number(kScreenColumns, 2);
    record += number(static_cast<std::uint32_t>(lineCount), 2);
    record += number(0, 2);
    record += number(0, 2);
    record += '\0';    // no comment block
    record += '\x02';  // blink mode, 8-pixel letter spacing
    record += field("IBM VGA", 22, '\0');
    return record;
}

}  // namespace tack
