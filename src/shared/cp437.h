// Code page 437, the programs' only character set, and its meeting point with
// Unicode: glyphs on the terminal, typed text, and file names.
#pragma once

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

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Code page 437 text to UTF-8, every byte as its glyph.
std::string Cp437ToUtf8(std::string_view text);
// UTF-8 text to code page 437; characters that code page 437 cannot spell
// (and invalid UTF-8 bytes) become "?".
std::string Utf8ToCp437(std::string_view text);

}  // namespace tack
