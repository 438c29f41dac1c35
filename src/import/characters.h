// Unicode characters of UTF-8 art as code page 437 cells: the code whose
// glyph is the character (the console's glyph table read backwards), else
// the code of its nearest look-alike (a heavy frame line as a double one, an
// accented letter as its letter), else "?". As on a terminal, a wide
// character (CJK, emoji) takes two cells and a combining mark none.
#pragma once

#include <cstdint>

namespace tack {

struct ArtCharacter {
    enum class Kind {
        kExact,      // code page 437 has the character's glyph
        kLookAlike,  // drawn as the nearest glyph
        kUnknown,    // drawn as "?"
    };
    Kind kind = Kind::kExact;
    std::uint8_t code = '?';
    int width = 1;  // cells it takes: 0 for a combining mark or another zero-width character, 2 for
                    // a wide one
};

ArtCharacter ArtCharacterOf(char32_t codePoint);

}  // namespace tack
