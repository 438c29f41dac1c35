/*
 * Converts text between code page 437 bytes and UTF-8, and replaces bytes a terminal would obey
 * with ones it shows. One table of 256 glyphs serves both directions: it is indexed by code on the
 * way out, where AppendUtf8 spells the code point, and searched on the way in, after
 * DecodeUtf8Front has taken a character off the text. The two ways are not exact inverses: code 0
 * goes out as a space and comes back as 32. The only state kept between calls is the held CR in
 * the caller's GlyphStream, so a run of AppendShownGlyphs calls ends with FinishShownGlyphs.
 */
#include "platform/cp437.h"

#include <array>

namespace tack {

namespace {

// The glyph of every code. Code 0 shows as a blank, as on the PC screen.
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Code points other tables use for the same glyph (Greek letters against
// their mathematical look-alikes).
struct Alternative {
    char32_t codePoint;
    int code;
};
// Consulted only after the glyph table has no match, so these spellings work inwards alone: U+03BC
// becomes 230, and 230 goes out again as U+00B5.
constexpr Alternative kAlternatives[] = {
    {0x03BC, 230},  // Greek mu for the micro sign
    {0x03B2, 225},  // Greek beta for sharp s
    {0x2211, 228},  // n-ary summation for capital sigma
    {0x2126, 234},  // ohm sign for capital omega
    {0x2205, 237},  // empty set for small phi
    {0x03D5, 237},  // phi symbol
    {0x220A, 238},  // small element of for small epsilon
    {0x2208, 238},  // element of
};

}  // namespace

// The lead byte fixes the length and supplies the top bits, then each further byte adds six: E2 82
// AC gives 2, then 130, then 8364 (U+20AC), with length 3. The lead is read before any length
// test, so bytes must not be empty.
Utf8Front DecodeUtf8Front(std::string_view bytes) {
    auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {Utf8Front::Kind::kValid, 1, lead};
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates
    // and code points above U+10FFFF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    // C0 and C1 are left out because they could only spell ASCII in two bytes; like a stray
    // continuation byte (80 to BF) they fall through to the invalid case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        // E0 80 AF would otherwise decode to 2F, a second spelling of "/".
        if (lead == 0xE0) secondLow = 0xA0;
        // ED A0 80 would give U+D800, the first surrogate.
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;
        // F4 90 80 80 would give U+110000, one past the last code point.
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return {Utf8Front::Kind::kInvalid, 1, 0};
    }
    for (std::size_t index = 1; index < length; ++index) {
        // Tested before the byte is read. The bytes up to here have all passed, so E2 82 at the
        // end of the text is cut short, while E2 41 is invalid with length 1 and leaves the 41 to
        // be read as "A".
        if (index == bytes.size()) return {Utf8Front::Kind::kCut, index, 0};
        auto next = static_cast<unsigned char>(bytes[index]);
        unsigned char low = index == 1 ? secondLow : 0x80;
        unsigned char high = index == 1 ? secondHigh : 0xBF;
        if (next < low || next > high) return {Utf8Front::Kind::kInvalid, index, 0};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {Utf8Front::Kind::kValid, length, codePoint};
}

char32_t Cp437Glyph(std::uint8_t code) { return kGlyphs[code]; }

int Cp437FromCodePoint(char32_t codePoint) {
    // ASCII is the lower half of the code page as text, control codes included.
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    // Codes 0 and 32 share the glyph U+0020, and this search would find 0 first; a space never
    // gets here because the ASCII return has already answered 32.
    for (int code = 0; code < 256; ++code) {
        if (kGlyphs[code] == codePoint) return code;
    }
    for (const Alternative& alternative : kAlternatives) {
        if (alternative.codePoint == codePoint) return alternative.code;
    }
    return -1;
}

void UpcaseInPlace(std::string& text) {
    for (char& character : text) character = UpperAscii(character);
}

// The lead byte's high bits announce the length and every later byte carries six bits under the
// mark 0x80: U+00E9 becomes C3 A9.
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
    // A lower bound, as each code yields one to three bytes; the string grows when glyphs outside
    // ASCII turn up.
    out.reserve(text.size());
    for (char c : text) AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(c)));
    return out;
}

// A CR can be judged only by the byte after it, which may come in the next call, so the decision
// is carried in the stream. CR CR LF gives the note glyph of code 13 for the first CR, then a real
// line end; an LF with no CR before it is shown as its glyph.
void AppendShownGlyphs(GlyphStream& stream, std::string_view bytes, std::string& out) {
    for (char byte : bytes) {
        if (stream.heldCr) {
            // Cleared before the byte is looked at: if that byte is itself a CR, it is held afresh
            // below.
            stream.heldCr = false;
            if (byte == '\n') {
                out += "\r\n";
                continue;
            }
            AppendUtf8(out, Cp437Glyph('\r'));
        }
        if (byte == '\r') {
            stream.heldCr = true;
            continue;
        }
        AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(byte)));
    }
}

// Call this after the last piece, or a CR at the very end is lost. Clearing the flag makes a
// second call add nothing and leaves the stream ready for new text.
void FinishShownGlyphs(GlyphStream& stream, std::string& out) {
    if (!stream.heldCr) return;
    stream.heldCr = false;
    AppendUtf8(out, Cp437Glyph('\r'));
}

std::string Utf8ToCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t index = 0;
    while (index < text.size()) {
        const Utf8Front front = DecodeUtf8Front(text.substr(index));
        const bool valid = front.kind == Utf8Front::Kind::kValid;
        // Invalid or cut short: one "?" for the lead byte, the rest read anew.
        index += valid ? front.length : 1;
        int code = valid ? Cp437FromCodePoint(front.codePoint) : -1;
        out.push_back(code < 0 ? '?' : static_cast<char>(code));
    }
    return out;
}

std::uint8_t AnsiCharacter(std::uint8_t code) {
    switch (code) {
        case 0:
            return ' ';  // blank either way; text tools may stop at a 0
        case 7:
            return 249;  // • as ∙
        case 8:
            return 219;  // ◘ as █
        case 9:
            return 'o';  // ○
        case 10:
            return 219;  // ◙ as █
        case 13:
            return 14;  // ♪ as ♫
        case 26:
            return 16;  // → as ►
        case 27:
            return 17;  // ← as ◄
        default:
            return code;
    }
}

// 13, 26 and 27 need their own cases here although AnsiCharacter handles them: its answers 14, 16
// and 17 are still control bytes.
std::uint8_t TerminalCharacter(std::uint8_t code) {
    switch (code) {
        case 11:
            return 229;  // ♂ as σ
        case 12:
            return 237;  // ♀ as φ
        case 13:
            return 'd';  // ♪
        // 14 and 15 are the ASCII shift out and shift in, which can switch a terminal's character
        // set and so garble the text after them as well.
        case 14:
            return 227;  // ♫ as π
        case 15:
            return '*';  // ☼
        case 24:
            return '^';  // ↑
        case 26:
            return '>';  // →
        case 27:
            return '<';  // ←
        case 127:
            return 239;  // ⌂ as ∩
        // 155 is 0x9B, the one-byte form of Esc [ in the eight-bit control set; a terminal that
        // honours it takes the following text as a command.
        case 155:
            return 'c';  // ¢
        default:
            // 0, 7, 8, 9 and 10 as art readers are sent them; every other code is itself.
            return AnsiCharacter(code);
    }
}

}  // namespace tack
