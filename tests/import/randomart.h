// Random art for the import's property tests: ANSI art with cursor moves,
// saves and restores, erases, colours, tabs and rows that wrap, in the
// dialect a renderer reads alike (each renderer has its own gaps and quirks),
// and random screen files of 16-colour text with blink and any glyph.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "bulletin/screencodes.h"
#include "import/screenwriter.h"
#include "platform/cp437.h"

namespace tack::testing_import {

struct ArtDialect {
    bool utf8 = false;        // glyphs as UTF-8 (else code page 437 bytes)
    int rows = 24;            // the art stays within these rows
    bool lineErases = false;  // CSI K and CSI J 0 / 1 (else only CSI 2J at the start)
    // Any SGR change: 0, 1, 5, 7/27, 22, 25, 39, 49, 30-37, 40-47, 90-97,
    // 100-107, 38/48 with 5 and 2. Else each sets the whole state after a
    // reset: 0 and then 1, 5, 7, 30-37, 40-47 as wanted.
    bool allColours = false;
    bool rowMoves = false;  // CSI E, F, G and ESC 7 / ESC 8
    bool csiSaves = true;   // CSI s / CSI u (libvterm takes CSI s for margins)
};

// One random art: a piece of it at a time at a known cursor position, so
// that no move leaves the screen and no row wraps where the conventions differ.
inline std::string RandomArt(std::uint32_t seed, const ArtDialect& dialect) {
    std::mt19937 random(seed);
    auto below = [&random](int count) {
        return static_cast<int>(random() % static_cast<unsigned>(count));
    };
    std::string art;
    int column = 1;
    int row = 1;
    bool reverse = false;
    auto glyph = [&]() {
        if (dialect.utf8) {
            int code;
            do code = 1 + below(255);
            while (code == 7 || code == 8 || code == 10 || code == 12 || code == 13 || code == 26 ||
                   code == 27 || code == 127 || code == 9 || (code > 0 && code < 32 && below(2)));
            std::string text;
            AppendUtf8(text, Cp437Glyph(static_cast<std::uint8_t>(code)));
            return text;
        }
        int code;
        do code = 1 + below(255);
        while (code == 7 || code == 8 || code == 9 || code == 10 || code == 12 || code == 13 ||
               code == 26 || code == 27);
        return std::string(1, static_cast<char>(code));
    };
    auto moveTo = [&](int toColumn, int toRow) {
        art += "\x1b[" + std::to_string(toRow) + ";" + std::to_string(toColumn) +
               (below(2) ? "H" : "f");
        column = toColumn;
        row = toRow;
    };
    if (below(2)) art += dialect.lineErases ? "\x1b[2J\x1b[H" : "\x1b[2J";
    int strokes = 10 + below(50);
    for (int stroke = 0; stroke < strokes; ++stroke) {
        switch (below(10)) {
            case 0:
                moveTo(1 + below(80), 1 + below(dialect.rows));
                break;
            case 1: {  // a relative move that stays on the screen
                int direction = below(4);
                int room = direction == 0   ? row - 1
                           : direction == 1 ? dialect.rows - row
                           : direction == 2 ? 80 - column
                                            : column - 1;
                if (room <= 0) break;
                int count = 1 + below(room);
                art += "\x1b[" + (count == 1 && below(2) ? "" : std::to_string(count)) +
                       "ABCD"[direction];
                if (direction == 0) row -= count;
                if (direction == 1) row += count;
                if (direction == 2) column += count;
                if (direction == 3) column -= count;
                break;
            }
            case 2: {  // colours
                if (!dialect.allColours) {
                    // The whole state after a reset, as art editors write it.
                    std::string sgr = "0";
                    if (below(3) == 0) sgr += ";1";
                    if (below(4) == 0) sgr += ";5";
                    reverse = below(5) == 0;
                    if (reverse) sgr += ";7";
                    if (below(4)) sgr += ";" + std::to_string(30 + below(8));
                    if (below(4)) sgr += ";" + std::to_string(40 + below(8));
                    art += "\x1b[" + sgr + "m";
                    break;
                }
                std::string sgr;
                int count = 1 + below(3);
                for (int i = 0; i < count; ++i) {
                    int kind = below(9);
                    std::string value;
                    switch (kind) {
                        case 0:
                            value = std::to_string(30 + below(8));
                            break;
                        case 1:
                            value = std::to_string(40 + below(8));
                            break;
                        case 2:
                            value = below(3) ? "1" : "0";
                            break;
                        case 3:
                            value = "5";
                            break;
                        case 4:
                            value = below(2) ? "7" : "27";
                            break;
                        case 5:
                            value = std::to_string(90 + below(8));
                            break;
                        case 6:
                            value = std::to_string(100 + below(8));
                            break;
                        case 7:
                            value = (below(2) ? "38;5;" : "48;5;") + std::to_string(below(256));
                            break;
                        default:
                            value = std::string(below(2) ? "38;2;" : "48;2;") +
                                    std::to_string(below(256)) + ";" + std::to_string(below(256)) +
                                    ";" + std::to_string(below(256));
                    }
                    if (below(6) == 0)
                        value = std::vector<std::string>{"22", "25", "39", "49"}[below(4)];
                    if (value == "7") reverse = true;
                    if (value == "27" || value == "0") reverse = false;
                    sgr += (sgr.empty() ? "" : ";") + value;
                }
                art += "\x1b[" + sgr + "m";
                break;
            }
            case 3:
            case 4:
            case 5: {  // glyphs up to the end of the row, or on into the next one
                int room = 80 - column + 1;
                int cells = 1 + below(room + (row < dialect.rows ? 20 : 0));
                if (cells == room) --cells;  // a full row: where the cursor stands differs
                for (int cell = 0; cell < cells; ++cell) {
                    art += glyph();
                    if (++column > 80) {
                        column = 1;
                        ++row;
                    }
                }
                break;
            }
            case 6:
                if (row < dialect.rows) {
                    art += "\r\n";
                    column = 1;
                    ++row;
                }
                break;
            case 7:
                if (column % 8 == 1 && column < 72) {
                    art += "\t";
                    column += 8;
                }
                break;
            case 8: {  // a save, something, a restore
                bool escape = dialect.rowMoves && (!dialect.csiSaves || below(2));
                art += escape ? "\x1b"
                                "7"
                              : "\x1b[s";
                int savedColumn = column;
                int savedRow = row;
                moveTo(1 + below(79), 1 + below(dialect.rows));
                art += glyph();
                art += escape ? "\x1b"
                                "8"
                              : "\x1b[u";
                column = savedColumn;
                row = savedRow;
                break;
            }
            default:
                if (dialect.lineErases && !reverse) {
                    art += std::vector<std::string>{"\x1b[K",  "\x1b[0K", "\x1b[1K",
                                                    "\x1b[2K", "\x1b[J",  "\x1b[1J"}[below(6)];
                } else if (dialect.rowMoves) {
                    int kind = below(3);
                    if (kind == 0 && row < dialect.rows) {
                        art += "\x1b[E";
                        ++row;
                        column = 1;
                    } else if (kind == 1 && row > 1) {
                        art += "\x1b[F";
                        --row;
                        column = 1;
                    } else {
                        column = 1 + below(80);
                        art += "\x1b[" + std::to_string(column) + "G";
                    }
                }
        }
    }
    return art;
}

// A random screen file of lines with colour codes (blink among them) and
// every glyph the viewer shows, with no other code and no "@" that starts
// one. Line 24 ends in colours of a black background, since its colours
// fill the row below the first page and a form without pauses has none.
inline std::vector<std::string> RandomScreenFile(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&random](int count) {
        return static_cast<int>(random() % static_cast<unsigned>(count));
    };
    std::vector<std::string> lines;
    int count = 1 + below(70);
    for (int number = 1; number <= count; ++number) {
        std::string line;
        int items = below(60);
        for (int item = 0; item < items; ++item) {
            if (below(6) == 0) {
                line += ColourCodeOf(static_cast<std::uint8_t>(below(256)));
                continue;
            }
            int code;
            do code = below(256);
            while (code == 7 || code == 8 || code == 10 || code == 12 || code == 13 || code == 26);
            line += static_cast<char>(code);
        }
        // An "@" that would start a code becomes another glyph.
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] != '@') {
                ++at;
                continue;
            }
            ScreenCode code = RecogniseScreenCode(std::string_view(line).substr(at));
            bool own = code.kind == ScreenCodeKind::kColour &&
                       line.compare(at, 4, ColourCodeOf(code.attribute)) == 0;
            if (code.kind == ScreenCodeKind::kNone || own) {
                at += own ? 4 : 1;
            } else {
                line[at] = 'a';
            }
        }
        if (number == 24) line += ColourCodeOf(static_cast<std::uint8_t>(below(16)));
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tack::testing_import
