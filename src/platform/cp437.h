// Code page 437, the programs' only character set, and its meeting point with
// Unicode: glyphs on the terminal, typed text, and file names; also the
// case of ASCII letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tack {

// The Unicode code point of each code's glyph (1 is U+263A, 27 U+2190, 127 U+2302).
char32_t Cp437Glyph(std::uint8_t code);
// The code whose glyph is the code point, or -1 when code page 437 has none.
// ASCII (0-127) maps to itself; the usual alternative code points are also
// accepted (U+00B5 and U+03BC for 230, ...).
int Cp437FromCodePoint(char32_t codePoint);

// What a code page 437 terminal (an ANSI art reader, a board's caller)
// should be sent in place of a code it would act on instead of showing (a
// blank, BEL, BS, TAB, LF, CR, Ctrl+Z, Esc): the nearest glyph it shows.
// Every other code is itself.
std::uint8_t AnsiCharacter(std::uint8_t code);

// The byte a code page 437 terminal is sent for a code: the code itself,
// except where the terminals of callers, the Linux console or luit act on the
// byte (0, 7 to 15, 24, 26, 27, 127, 155): there the nearest glyph that is no
// control byte at all.
std::uint8_t TerminalCharacter(std::uint8_t code);

// An ASCII letter in upper or lower case; every other code (the letters of
// the upper half among them, and key codes above 255) stays as it is.
constexpr int UpperAscii(int code) { return code >= 'a' && code <= 'z' ? code - 32 : code; }
constexpr int LowerAscii(int code) { return code >= 'A' && code <= 'Z' ? code + 32 : code; }
constexpr char UpperAscii(char code) {
    return static_cast<char>(UpperAscii(static_cast<int>(code)));
}
constexpr char LowerAscii(char code) {
    return static_cast<char>(LowerAscii(static_cast<int>(code)));
}
// Letters a to z of a text become A to Z; nothing else changes.
void UpcaseInPlace(std::string& text);

// The UTF-8 character at the front of bytes (not empty). length is the
// character's bytes when valid; for an invalid one, the bytes before the one
// that spoils it (at least the lead); for one cut short, the bytes there are.
struct Utf8Front {
    enum class Kind { kValid, kInvalid, kCut };
    Kind kind;
    std::size_t length;
    char32_t codePoint;  // kValid only
};
Utf8Front DecodeUtf8Front(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Code page 437 text to UTF-8, every byte as its glyph.
std::string Cp437ToUtf8(std::string_view text);

// Bytes shown on a terminal piece by piece, each as its glyph but CR LF,
// which stays the line end: a CR at the end of a piece is held until the next
// byte (or the finish) tells which it is.
struct GlyphStream {
    bool heldCr = false;
};
void AppendShownGlyphs(GlyphStream& stream, std::string_view bytes, std::string& out);
// The glyph of a CR still held.
void FinishShownGlyphs(GlyphStream& stream, std::string& out);
// UTF-8 text to code page 437; characters that code page 437 cannot spell
// (and invalid UTF-8 bytes) become "?".
std::string Utf8ToCp437(std::string_view text);

}  // namespace tack
