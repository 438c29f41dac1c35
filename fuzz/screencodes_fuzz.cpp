// The viewer's whole showing of a screen file (ViewScreenFile on the console
// model), on any bytes of any length, with plain or extended keys typed at
// the pauses until they run out, compared cell by cell with a plain model of
// the rules that never calls the console: it keeps its own 80 x 25 cells,
// cursor and colours and writes them itself, by a table of the codes and
// tables of the colour values. A fault in the console (wrapping, scrolling,
// clearing, the codes that act) shows on one side only. At the end the
// cursor is on the screen and, unless a break wrote "^C", no character
// stands in column 80.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/console.h"
#include "platform/textfile.h"
#include "view/viewer.h"

namespace {

using namespace tack;
using fuzz::Fail;
using fuzz::Planted;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::uint8_t kGreyOnBlack = 0x07;

struct ModelCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = kGreyOnBlack;
};

// The screen as the rules say it must look.
struct Model {
    std::array<ModelCell, kColumns * kRows> cells{};
    int column = 1;
    int row = 1;
    std::uint8_t attribute = kGreyOnBlack;
    std::deque<int> keys;
};

// A break: "^C" and a line end where the cursor stands, then the end.
struct ModelBreak {};

// The colour values of a colour code's two middle characters, one table each.
struct ColourTables {
    std::array<std::uint8_t, 256> background{};  // 0 to 7
    std::array<int, 256> foreground{};           // 0 to 255; above 15 blinks
};

const ColourTables& Colours() {
    static const ColourTables tables = [] {
        ColourTables made;
        const char* digits = "0123456789";
        for (int digit = 0; digit < 10; ++digit) {
            made.background[static_cast<unsigned char>(digits[digit])] =
                static_cast<std::uint8_t>(digit % 8);
        }
        for (int code = 0; code < 256; ++code) made.foreground[code] = (code + 256 - 48) % 256;
        const char* letters = "ABCDEF";
        for (int letter = 0; letter < 6; ++letter) {
            made.foreground[static_cast<unsigned char>(letters[letter])] = 10 + letter;
        }
        return made;
    }();
    return tables;
}

std::uint8_t ColourAttributeOf(char background, char foreground) {
    const ColourTables& tables = Colours();
    int back = tables.background[static_cast<unsigned char>(background)];
    int fore = tables.foreground[static_cast<unsigned char>(foreground)];
    return static_cast<std::uint8_t>(back * 16 + fore % 16 + (fore > 15 ? 0x80 : 0));
}

// The codes a reader knows, first match wins: the three characters after "@".
enum class Code { kClear, kPause, kColour };
struct CodeRow {
    const char* upper;  // letters, either case; '?' is any character
    const char* lower;
    bool colourEnd;  // the third character after "@" is "@"
    Code code;
    std::size_t length;  // characters the code takes, at most what is left
};
const CodeRow kCodeRows[] = {
    {"CLS", "cls", false, Code::kClear, 5},
    {"PAU", "pau", false, Code::kPause, 7},
    {"???", "???", true, Code::kColour, 4},
};

bool RowMatches(const CodeRow& row, std::string_view window) {
    if (row.colourEnd) return window[2] == '@';
    for (int i = 0; i < 3; ++i) {
        if (window[i] != row.upper[i] && window[i] != row.lower[i]) return false;
    }
    return true;
}

ModelCell& At(Model& model, int column, int row) {
    return model.cells[(row - 1) * kColumns + (column - 1)];
}

void Clear(Model& model) {
    model.cells.fill(ModelCell{' ', model.attribute});
    model.column = 1;
    model.row = 1;
}

void ClearRowFromCursor(Model& model) {
    for (int column = model.column; column <= kColumns; ++column) {
        At(model, column, model.row) = ModelCell{' ', model.attribute};
    }
}

void NextRow(Model& model) {
    if (model.row < kRows) {
        ++model.row;
        return;
    }
    for (int row = 1; row < kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            At(model, column, row) = At(model, column, row + 1);
        }
    }
    for (int column = 1; column <= kColumns; ++column) {
        At(model, column, kRows) = ModelCell{' ', model.attribute};
    }
}

// 7 beeps, 8 steps left (not past column 1), 10 goes down a row, 13 to
// column 1; anything else is a glyph, and column 80 wraps to the next row.
void Put(Model& model, std::uint8_t character) {
    switch (character) {
        case 7:
            return;
        case 8:
            if (model.column > 1) --model.column;
            return;
        case 10:
            NextRow(model);
            return;
        case 13:
            model.column = 1;
            return;
        default:
            break;
    }
    At(model, model.column, model.row) = ModelCell{character, model.attribute};
    if (model.column == kColumns) {
        model.column = 1;
        NextRow(model);
    } else {
        ++model.column;
    }
}

void PutText(Model& model, std::string_view text) {
    for (char character : text) Put(model, static_cast<std::uint8_t>(character));
}

int TakeKey(Model& model) {
    if (model.keys.empty()) {
        PutText(model, "^C\r\n");
        throw ModelBreak{};
    }
    int key = model.keys.front();
    model.keys.pop_front();
    return key;
}

void Pause(Model& model) {
    std::uint8_t saved = model.attribute;
    model.attribute = kGreyOnBlack;
    model.column = 1;
    ClearRowFromCursor(model);
    PutText(model, "PAUSE ");
    if (TakeKey(model) == 0) TakeKey(model);
    model.attribute = saved;
    model.column = 1;
    ClearRowFromCursor(model);
}

void ShowLine(Model& model, std::string_view line) {
    while (!line.empty()) {
        const CodeRow* matched = nullptr;
        if (line[0] == '@' && line.size() >= 4) {
            for (const CodeRow& row : kCodeRows) {
                if (RowMatches(row, line.substr(1, 3))) {
                    matched = &row;
                    break;
                }
            }
        }
        if (matched == nullptr) {
            // Characters and form feeds show only while the cursor is left of column 80.
            if (model.column < kColumns) {
                if (line[0] == 12) {
                    Clear(model);
                } else {
                    Put(model, static_cast<std::uint8_t>(line[0]));
                }
            }
            line.remove_prefix(1);
            continue;
        }
        switch (matched->code) {
            case Code::kClear:
                Clear(model);
                break;
            case Code::kPause:
                Pause(model);
                break;
            case Code::kColour:
                model.attribute = ColourAttributeOf(line[1], line[2]);
                break;
        }
        line.remove_prefix(std::min(matched->length, line.size()));
    }
    PutText(model, "\r\n");
}

int ViewByTheRules(Model& model, const std::vector<std::string>& lines) {
    try {
        model.attribute = kGreyOnBlack;
        int count = 0;
        for (const std::string& line : lines) {
            ShowLine(model, line);
            if (++count == kLinesPerPause) {
                Pause(model);
                count = 0;
            }
        }
        model.attribute = kGreyOnBlack;
        model.column = 1;
        ClearRowFromCursor(model);
        return 0;
    } catch (const ModelBreak&) {
        return 255;
    }
}

std::string Position(int column, int row) {
    return " at column " + std::to_string(column) + ", row " + std::to_string(row);
}

void Compare(const Console& console, Model& model) {
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            const Cell& shown = CellAt(console, column, row);
            const ModelCell& expected = At(model, column, row);
            if (shown.character != expected.character) {
                Fail("character differs from the rules" + Position(column, row));
            }
            if (shown.attribute != expected.attribute) {
                Fail("colours " + std::to_string(shown.attribute) + " where the rules give " +
                     std::to_string(expected.attribute) + Position(column, row));
            }
        }
    }
    if (console.column != model.column || console.row != model.row) {
        Fail("cursor differs from the rules: the console has it" +
             Position(console.column, console.row) + ", the rules" +
             Position(model.column, model.row));
    }
    if (console.attribute != model.attribute) Fail("colours in force differ from the rules");
    if (std::deque<int>(console.pendingKeys.begin(), console.pendingKeys.end()) != model.keys) {
        Fail("keys used differ from the rules");
    }
}

// The keys typed at the pauses: plain keys or Up (an extended key), as many
// as the input says; when they run out, the run ends as Ctrl+Break does.
std::deque<int> TypedKeys(std::uint8_t choice, std::size_t count) {
    std::deque<int> keys;
    for (std::size_t i = 0; i < count; ++i) {
        if (choice & 1) {
            keys.push_back(0);
            keys.push_back(0x48);
        } else {
            keys.push_back('x');
        }
        choice = static_cast<std::uint8_t>(choice >> 1 | choice << 7);
    }
    return keys;
}

}  // namespace

// The first byte chooses the kind of each key typed, the second how many;
// the rest is the screen file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::deque<int> keys = TypedKeys(data[0], data[1]);
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    static Console viewed;
    viewed = Console{};
    viewed.pendingKeys = keys;
    static TextReader reader;
    AttachTextReader(reader, fuzz::FileWithBytes(bytes));
    int viewedEnd = -1;
    try {
        viewedEnd = ViewScreenFile(viewed, reader);
    } catch (const ProgramEnd& end) {
        viewedEnd = end.exitCode;
    }

    // The planted faults: a console that mixes up a bit of every colour but
    // the normal one, or that keeps one more key than a pause takes.
    if (Planted("wrong-colour")) {
        for (RowCells& row : viewed.rows) {
            for (Cell& cell : row) {
                if (cell.attribute != 0x07) cell.attribute ^= 0x01;
            }
        }
    }
    if (Planted("key-kept") && viewed.pendingKeys.size() < keys.size()) {
        viewed.pendingKeys.push_front('x');
    }

    static Model expected;
    expected = Model{};
    expected.keys = keys;
    int expectedEnd = ViewByTheRules(expected, fuzz::ExpectedLines(bytes));

    if (viewedEnd != expectedEnd) Fail("the showing ended differently");
    Compare(viewed, expected);
    if (viewed.column < 1 || viewed.column > 80 || viewed.row < 1 || viewed.row > 25) {
        Fail("cursor off the screen");
    }
    // A break writes "^C" where the cursor stands, which may be column 80.
    if (viewedEnd == 0) {
        for (int row = 1; row <= 25; ++row) {
            if (CellAt(viewed, 80, row).character != ' ') Fail("a character in column 80");
        }
    }
    return 0;
}
