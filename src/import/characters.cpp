/*
 * Turns one Unicode code point into a code page 437 cell: a code, how well it matches, and how
 * many terminal cells it takes. ArtCharacterOf settles the width from two range tables, then tries
 * its sources in a fixed order: full-width ASCII by subtraction, the code page itself, the letters
 * of Latin Extended-A, Braille by its number of dots, and last the look-alike table. What matches
 * nothing becomes "?" and keeps its width. No state is kept between calls, and compile-time checks
 * guard the order and length that the lookups depend on.
 */
#include "import/characters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

#include "platform/cp437.h"

namespace tack {

namespace {

// Both ends belong to the range, so a single character has first equal to last, as in {0x2705,
// 0x2705}.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters that take no cell on a terminal: combining marks, joiners,
// variation selectors, direction marks, the byte order mark.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x202A, 0x202E}, {0x2060, 0x2064},   {0x20D0, 0x20FF},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0000, 0xE007F}, {0xE0100, 0xE01EF},
};

// Characters that take two cells on a terminal (East Asian wide and full
// width, and the emoji shown as pictures).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Tests the ranges one after another and stops at the first that holds the code point, so their
// order makes no difference. count is deduced from the array; a table can grow without a length to
// keep in step.
template <std::size_t count>
bool InRanges(char32_t codePoint, const Range (&ranges)[count]) {
    for (const Range& range : ranges) {
        if (codePoint >= range.first && codePoint <= range.last) return true;
    }
    return false;
}

// The code is written as a character where it is printable ASCII and as a number otherwise.
struct LookAlike {
    char32_t codePoint;
    std::uint8_t code;
};

// The nearest glyph of characters code page 437 lacks, sorted by code point.
constexpr LookAlike kLookAlikes[] = {
    {0x00A4, 15},   // ¤ as ☼
    {0x00A6, 179},  // ¦ as │
    {0x00A8, '"'},  {0x00A9, 'c'},  {0x00AD, '-'}, {0x00AE, 'r'},  {0x00AF, '-'},
    {0x00B3, 253},  // ³ as ²
    {0x00B4, '\''}, {0x00B8, ','},  {0x00B9, '1'}, {0x00BE, '?'},  {0x00C0, 'A'},
    {0x00C1, 'A'},  {0x00C2, 'A'},  {0x00C3, 'A'}, {0x00C8, 'E'},  {0x00CA, 'E'},
    {0x00CB, 'E'},  {0x00CC, 'I'},  {0x00CD, 'I'}, {0x00CE, 'I'},  {0x00CF, 'I'},
    {0x00D0, 'D'},  {0x00D2, 'O'},  {0x00D3, 'O'}, {0x00D4, 'O'},  {0x00D5, 'O'},
    {0x00D7, 'x'},  {0x00D8, 'O'},  {0x00D9, 'U'}, {0x00DA, 'U'},  {0x00DB, 'U'},
    {0x00DD, 'Y'},  {0x00DE, 'P'},  {0x00E3, 'a'}, {0x00F0, 235},                  // ð as δ
    {0x00F5, 'o'},  {0x00F8, 'o'},  {0x00FD, 'y'}, {0x00FE, 'p'},  {0x0150, 153},  // Ő as Ö
    {0x0151, 148},                                                                 // ő as ö
    {0x0170, 154},                                                                 // Ű as Ü
    {0x0171, 129},                                                                 // ű as ü
    {0x0391, 'A'},  {0x0392, 'B'},  {0x0395, 'E'}, {0x0396, 'Z'},  {0x0397, 'H'},
    {0x0399, 'I'},  {0x039A, 'K'},  {0x039C, 'M'}, {0x039D, 'N'},  {0x039F, 'O'},
    {0x03A1, 'P'},  {0x03A4, 'T'},  {0x03A5, 'Y'}, {0x03A7, 'X'},  {0x03B9, 'i'},
    {0x03BA, 'k'},  {0x03BD, 'v'},  {0x03BF, 'o'}, {0x03C1, 'p'},  {0x03C5, 'u'},
    {0x03C7, 'x'},  {0x03C9, 'w'},  {0x0410, 'A'}, {0x0412, 'B'},  {0x0415, 'E'},
    {0x041A, 'K'},  {0x041C, 'M'},  {0x041D, 'H'}, {0x041E, 'O'},  {0x0420, 'P'},
    {0x0421, 'C'},  {0x0422, 'T'},  {0x0425, 'X'}, {0x0430, 'a'},  {0x0435, 'e'},
    {0x043E, 'o'},  {0x0440, 'p'},  {0x0441, 'c'}, {0x0443, 'y'},  {0x0445, 'x'},
    {0x2002, ' '},  {0x2003, ' '},  {0x2004, ' '}, {0x2005, ' '},  {0x2006, ' '},
    {0x2007, ' '},  {0x2008, ' '},  {0x2009, ' '}, {0x200A, ' '},  {0x2010, '-'},
    {0x2011, '-'},  {0x2012, '-'},  {0x2013, '-'}, {0x2014, '-'},  {0x2015, '-'},
    {0x2016, 186},  // ‖ as ║
    {0x2018, '\''}, {0x2019, '\''}, {0x201A, ','}, {0x201B, '\''}, {0x201C, '"'},
    {0x201D, '"'},  {0x201E, '"'},  {0x201F, '"'}, {0x2020, '+'},  {0x2023, 16},
    {0x2024, '.'},  {0x2026, '.'},  {0x2027, 250}, {0x202F, ' '},  {0x2032, '\''},
    {0x2033, '"'},  {0x2039, '<'},  {0x203A, '>'}, {0x2044, '/'},  {0x205F, ' '},
    {0x20AC, 'E'},  // € as E
    {0x2122, 'T'},  {0x21D0, 27},   {0x21D1, 24},  {0x21D2, 26},   {0x21D3, 25},
    {0x21D4, 29},   {0x21D5, 18},   {0x2212, '-'}, {0x2215, '/'},  {0x2216, '\\'},
    {0x2217, '*'},  {0x2223, 179},  {0x2225, 186}, {0x2227, '^'},  {0x2228, 'v'},
    {0x222A, 'U'},  {0x2236, ':'},  {0x223C, '~'}, {0x2260, '#'},  {0x22C5, 250},  // ⋅ as ·
    {0x2501, 205},  {0x2503, 186},  // ━ ┃ as ═ ║
    {0x2504, 196},  {0x2505, 205},  {0x2506, 179}, {0x2507, 186},  {0x2508, 196},
    {0x2509, 205},  {0x250A, 179},  {0x250B, 186}, {0x250D, 218},  {0x250E, 218},
    {0x250F, 201},  {0x2511, 191},  {0x2512, 191}, {0x2513, 187},  {0x2515, 192},
    {0x2516, 192},  {0x2517, 200},  {0x2519, 217}, {0x251A, 217},  {0x251B, 188},
    {0x251D, 195},  {0x251E, 195},  {0x251F, 195}, {0x2520, 195},  {0x2521, 195},
    {0x2522, 195},  {0x2523, 204},  {0x2525, 180}, {0x2526, 180},  {0x2527, 180},
    {0x2528, 180},  {0x2529, 180},  {0x252A, 180}, {0x252B, 185},  {0x252D, 194},
    {0x252E, 194},  {0x252F, 194},  {0x2530, 194}, {0x2531, 194},  {0x2532, 194},
    {0x2533, 203},  {0x2535, 193},  {0x2536, 193}, {0x2537, 193},  {0x2538, 193},
    {0x2539, 193},  {0x253A, 193},  {0x253B, 202}, {0x253D, 197},  {0x253E, 197},
    {0x253F, 197},  {0x2540, 197},  {0x2541, 197}, {0x2542, 197},  {0x2543, 197},
    {0x2544, 197},  {0x2545, 197},  {0x2546, 197}, {0x2547, 197},  {0x2548, 197},
    {0x2549, 197},  {0x254A, 197},  {0x254B, 206}, {0x254C, 196},  {0x254D, 205},
    {0x254E, 179},  {0x254F, 186},  {0x256D, 218}, {0x256E, 191},  {0x256F, 217},
    {0x2570, 192},  // rounded corners
    {0x2571, '/'},  {0x2572, '\\'}, {0x2573, 'X'}, {0x2574, 196},  {0x2575, 179},
    {0x2576, 196},  {0x2577, 179},  {0x2578, 196}, {0x2579, 179},  {0x257A, 196},
    {0x257B, 179},  {0x257C, 196},  {0x257D, 179}, {0x257E, 196},  {0x257F, 179},
    {0x2581, '_'},  {0x2582, 220},  {0x2583, 220}, {0x2585, 220},  {0x2586, 220},
    {0x2587, 219},  {0x2589, 219},  {0x258A, 219}, {0x258B, 221},  {0x258D, 221},
    {0x258E, 221},  {0x258F, 221},  {0x2594, 223}, {0x2595, 222},  {0x2596, 220},
    {0x2597, 220},  {0x2598, 223},  {0x2599, 219}, {0x259A, 177},  {0x259B, 219},
    {0x259C, 219},  {0x259D, 223},  {0x259E, 177}, {0x259F, 219},  {0x25A1, 254},
    {0x25AA, 254},  {0x25AB, 254},  {0x25AC, 22},  {0x25AE, 219},  {0x25B3, 30},
    {0x25B4, 30},   {0x25B5, 30},   {0x25B6, 16},  {0x25B7, 16},   {0x25B8, 16},
    {0x25B9, 16},   {0x25BD, 31},   {0x25BE, 31},  {0x25BF, 31},   {0x25C0, 17},
    {0x25C1, 17},   {0x25C2, 17},   {0x25C3, 17},  {0x25C6, 4},    {0x25C7, 4},
    {0x25CE, 9},    {0x25CF, 7},    {0x25E6, 9},   {0x2605, '*'},  {0x2606, '*'},
    {0x2610, 254},  {0x2611, 251},  {0x2612, 'X'}, {0x2661, 3},    {0x2662, 4},
    {0x2664, 6},    {0x2667, 5},    {0x2713, 251}, {0x2714, 251},  {0x2715, 'x'},
    {0x2716, 'x'},  {0x2717, 'x'},  {0x2718, 'x'}, {0x2731, '*'},  {0x2732, '*'},
    {0x2733, '*'},  {0x2736, '*'},  {0x2758, 179}, {0x2759, 179},  {0x275A, 186},
    {0x27A1, 26},   {0x2B05, 27},   {0x2B06, 24},  {0x2B07, 25},   {0x2B0C, 29},
    {0x2B0D, 18},   {0x3000, ' '},
};

// The letters of Latin Extended-A (U+0100 to U+017F) without their marks.
constexpr std::string_view kLatinExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLl"
    "NnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// ArtCharacterOf indexes the string by code point with no check of its own. A letter too few would
// make it read past the end and shift the letters after the gap to wrong characters.
static_assert(kLatinExtendedA.size() == 0x80);
// std::lower_bound halves the table and would miss entries standing out of order, so an entry
// added in the wrong place stops the build. Two entries with the same code point pass this check;
// the search then finds the first.
static_assert(std::is_sorted(std::begin(kLookAlikes), std::end(kLookAlikes),
                             [](const LookAlike& first, const LookAlike& second) {
                                 return first.codePoint < second.codePoint;
                             }));

ArtCharacter Found(ArtCharacter::Kind kind, int code, int width) {
    return {kind, static_cast<std::uint8_t>(code), width};
}

}  // namespace

// Each step returns as soon as it has an answer, so a later one sees only what the earlier ones
// left over. Callers need the kind to recognise a failure, since "?" is also the exact code of a
// real question mark.
ArtCharacter ArtCharacterOf(char32_t codePoint) {
    // Zero width is tested first, and a character in neither table takes one cell: U+0301 gives 0,
    // U+4E00 gives 2, U+0041 gives 1.
    int width = InRanges(codePoint, kZeroWidth) ? 0 : InRanges(codePoint, kWide) ? 2 : 1;
    // The full-width forms of ASCII are its letters, two cells wide.
    if (codePoint >= 0xFF01 && codePoint <= 0xFF5E) {
        // U+FF21 less 0xFEE0 is 0x41, the letter A; the whole range lands on 0x21 to 0x7E. kWide
        // holds all of it, so the width is 2 here.
        return Found(ArtCharacter::Kind::kLookAlike, static_cast<int>(codePoint - 0xFEE0), width);
    }
    // Only one-cell characters can be exact. A wide one goes on to the look-alikes: U+3000 finds
    // its entry there and becomes a blank of width 2.
    if (width == 1) {
        int code = Cp437FromCodePoint(codePoint);
        // A negative result means that the code page lacks the character; 0 still counts as a
        // code.
        if (code >= 0) return Found(ArtCharacter::Kind::kExact, code, width);
    }
    // A combining mark leaves here before the tables below are asked. Its width of 0 tells it from
    // a "?" that fills a cell.
    if (width == 0) return Found(ArtCharacter::Kind::kUnknown, '?', width);
    if (codePoint >= 0x0100 && codePoint <= 0x017F) {
        // The look-alikes are asked before the string of bare letters, because they hold a closer
        // glyph for some: U+0150 becomes 153, while the string would give a plain O.
        const auto* found = std::lower_bound(
            std::begin(kLookAlikes), std::end(kLookAlikes), codePoint,
            [](const LookAlike& entry, char32_t wanted) { return entry.codePoint < wanted; });
        // Without an entry only the mark is lost: U+0161 less U+0100 is 97, and the letter at 97
        // is s.
        int code = found != std::end(kLookAlikes) && found->codePoint == codePoint
                       ? found->code
                       : kLatinExtendedA[codePoint - 0x0100];
        return Found(ArtCharacter::Kind::kLookAlike, code, width);
    }
    // Braille patterns as the shade of their dots.
    if (codePoint >= 0x2800 && codePoint <= 0x28FF) {
        // Each of the low eight bits of a Braille pattern is one dot, so the set bits count the
        // dots: U+2807 leaves 7, three bits, and kShades[3] is 176.
        int dots = std::popcount(static_cast<unsigned>(codePoint - 0x2800));
        // Nine entries for 0 to 8 dots; the index cannot go beyond 8, since only eight bits are
        // counted.
        constexpr std::array<std::uint8_t, 9> kShades = {' ', 176, 176, 176, 177,
                                                         177, 177, 178, 178};
        return Found(ArtCharacter::Kind::kLookAlike, kShades[dots], width);
    }
    const auto* found = std::lower_bound(
        std::begin(kLookAlikes), std::end(kLookAlikes), codePoint,
        [](const LookAlike& entry, char32_t wanted) { return entry.codePoint < wanted; });
    // For a code point between two entries lower_bound points at the next one, which is another
    // character, so equality must be tested.
    if (found != std::end(kLookAlikes) && found->codePoint == codePoint) {
        return Found(ArtCharacter::Kind::kLookAlike, found->code, width);
    }
    // The width still counts here: an unlisted emoji such as U+1F600 is a "?" of two cells.
    return Found(ArtCharacter::Kind::kUnknown, '?', width);
}

}  // namespace tack
