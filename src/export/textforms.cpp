#include "export/textforms.h"

#include <array>

#include "shared/cp437.h"

namespace tack {

namespace {

// SGR colour numbers count red 1 and blue 4; the PC counts blue 1 and red 4.
constexpr std::array<int, 8> kSgrColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kBlink = 0x80;
constexpr std::uint8_t kBright = 0x08;

int Background(std::uint8_t attribute) { return (attribute >> 4) & 7; }

const Cell& CellOf(const ScreenCells& page, int column, int row) {
    return page[(row - 1) * kScreenColumns + column - 1];
}

// Columns up to the last one of a row that shows more than a blank on black.
int ShownColumns(std::span<const Cell> row) {
    int columns = kScreenColumns;
    while (columns > 0) {
        const Cell& cell = row[columns - 1];
        if (cell.character != ' ' || Background(cell.attribute) != 0 ||
            (cell.attribute & kBlink) != 0) {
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
    return static_cast<std::uint8_t>((cell.attribute & 0xF0) | (current & 0x0F));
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
    if (((current & ~wanted) & (kBright | kBlink)) != 0) {
        AddParameter(parameters, 0);
        current = kStartAttribute;
    }
    if ((wanted & kBright) != 0 && (current & kBright) == 0) AddParameter(parameters, 1);
    if ((wanted & kBlink) != 0 && (current & kBlink) == 0) AddParameter(parameters, 5);
    if ((wanted & 7) != (current & 7)) AddParameter(parameters, 30 + kSgrColour[wanted & 7]);
    if (Background(wanted) != Background(current)) {
        AddParameter(parameters, 40 + kSgrColour[Background(wanted)]);
    }
    AppendSgr(out, parameters);
    current = wanted;
}

// ECMA-48 with 16 colours: every part of the attribute set on its own.
void ChangeUtf8Attribute(std::string& out, std::uint8_t& current, std::uint8_t wanted) {
    if (wanted == current) return;
    std::string parameters;
    if ((current & kBlink) != 0 && (wanted & kBlink) == 0) AddParameter(parameters, 25);
    if ((wanted & kBlink) != 0 && (current & kBlink) == 0) AddParameter(parameters, 5);
    if ((wanted & 15) != (current & 15)) {
        AddParameter(parameters, ((wanted & kBright) != 0 ? 90 : 30) + kSgrColour[wanted & 7]);
    }
    if (Background(wanted) != Background(current)) {
        AddParameter(parameters, 40 + kSgrColour[Background(wanted)]);
    }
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
            out += static_cast<char>(AnsiCharacter(row[column].character));
        }
        if (columns == kScreenColumns) continue;  // the driver wraps to the next row
        // A reader may fill a new row in the colours in force.
        if (Background(current) != 0 || (current & kBlink) != 0) {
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
    std::uint8_t attribute = CellOf(page, 1, kFirstRow).attribute;
    std::string text;
    for (int row = kFirstRow; row <= kLastRow; ++row) {
        for (int column = 1; column <= kBoxEnd; ++column) {
            const Cell& cell = CellOf(page, column, row);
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

std::string SauceRecord(std::string_view title, std::string_view date, std::size_t dataSize,
                        int lineCount) {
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
    record += field(title, 35, ' ');
    record += field("", 20, ' ');  // author
    record += field("", 20, ' ');  // group
    record += field(date, 8, ' ');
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
