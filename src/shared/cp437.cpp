// Placeholder until the full glyph table lands: ASCII only.
#include "shared/cp437.h"

namespace tack {

char32_t Cp437Glyph(std::uint8_t code) { return code < 128 ? code : U'?'; }

int Cp437FromCodePoint(char32_t codePoint) { return codePoint < 128 ? int(codePoint) : -1; }

// Chooses one to four bytes by the size of the code point: the first byte carries the length mark
// and the top bits, each later one 0x80 and six bits. U+00E9 gives C3 A9 and U+2302 gives E2 8C
// 82. The code point must be a valid one, at most 0x10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    for (char c : text) AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(c)));
    return out;
}

std::string Utf8ToCp437(std::string_view text) {
    std::string out;
    // Where char is signed, bytes from 128 on are negative and would pass the test as ASCII
    // without the cast.
    for (char c : text) out.push_back(static_cast<unsigned char>(c) < 128 ? c : '?');
    return out;
}

}  // namespace tack
