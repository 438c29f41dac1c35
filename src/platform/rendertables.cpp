#include "platform/rendertables.h"

#include <algorithm>
#include <bit>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.h"
#include "platform/terminalcodes.h"

namespace tack {

namespace {

void SetGlyph(GlyphTable& glyphs, int code, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), glyphs.entries[static_cast<std::size_t>(code)].begin());
    glyphs.entries[static_cast<std::size_t>(code)][GlyphTable::kCountAt] =
        static_cast<char>(bytes.size());
}

bool AsciiAsItself(const GlyphTable& glyphs) {
    for (int code = 32; code < 127; ++code) {
        const std::string_view bytes = glyphs.Bytes(static_cast<std::uint8_t>(code));
        if (bytes.size() != 1 || bytes[0] != static_cast<char>(code)) return false;
    }
    return true;
}

}  // namespace

GlyphTable MakeGlyphTable(Charset charset) {
    GlyphTable glyphs;
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<std::uint8_t>(c);
        if (charset == Charset::kCp437) {
            const char byte = static_cast<char>(TerminalCharacter(code));
            SetGlyph(glyphs, c, std::string_view(&byte, 1));
        } else {
            std::string utf8;
            AppendUtf8(utf8, Cp437Glyph(code));
            SetGlyph(glyphs, c, utf8);
        }
    }
    glyphs.asciiAsItself = AsciiAsItself(glyphs);
    return glyphs;
}

char* PutGlyphs(const GlyphTable& glyphs, const Cell* first, const Cell* last, char* out) {
#if defined(__SSE2__)
    if (glyphs.asciiAsItself) {
        const __m128i characters = _mm_set1_epi16(0x00FF);
        const __m128i belowSpace = _mm_set1_epi8(31);
        const __m128i delete_ = _mm_set1_epi8(127);
        while (last - first >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8));
            const __m128i bytes =
                _mm_packus_epi16(_mm_and_si128(low, characters), _mm_and_si128(high, characters));
            // 32 to 126 as signed bytes; those from 128 on are below zero.
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const int ascii = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable)));
            out += ascii;
            first += ascii;
            if (ascii < 16) out = glyphs.Put(out, first++->character);
        }
        if (last - first >= 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            const __m128i bytes =
                _mm_packus_epi16(_mm_and_si128(eight, characters), _mm_setzero_si128());
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
            const int ascii =
                std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFu);
            out += ascii;
            first += ascii;
        }
    }
#endif
    for (; first < last; ++first) out = glyphs.Put(out, first->character);
    return out;
}

ColourTable MakeColourTable() {
    ColourTable colourTable;
    for (int attribute = 0; attribute < 256; ++attribute) {
        const Colours colours = ColoursOf(static_cast<std::uint8_t>(attribute));
        char sgr[16];
        const int foreground = (colours.foreground < 8 ? 30 : 90) + SgrColour(colours.foreground);
        const int background = 40 + SgrColour(colours.background);
        char* at = control::PutColourRendition(sgr, foreground, background, colours.blink);
        std::array<char, 16>& entry = colourTable.entries[static_cast<std::size_t>(attribute)];
        std::copy(sgr, at, entry.begin());
        entry[ColourTable::kCountAt] = static_cast<char>(at - sgr);
    }
    return colourTable;
}

}  // namespace tack
