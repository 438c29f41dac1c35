/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8, together with
 * ASCII upcasing and the piecewise output that keeps CR LF as a line end. Tables pin down
 * individual codes and malformed input, and loops over the codes 1 to 255 show that glyphs are
 * distinct and convert back to the byte they came from. Code 0 is kept out of those loops because
 * it shares its blank with the space.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tack {
namespace {

TEST(Cp437Glyphs, KnownCodesShowTheirGlyphs) {
    // Codes below 32 have pictures of their own here instead of acting as controls. Code 255 is
    // the no-break space, which keeps it apart from the ordinary space at 32.
    struct Case {
        int code;
        char32_t glyph;
    } cases[] = {
        {0, U' '},        {1, U'☺'},   {7, U'•'},   {8, U'◘'},   {10, U'◙'},  {13, U'♪'},
        {20, U'¶'},       {27, U'←'},  {31, U'▼'},  {'A', U'A'}, {'~', U'~'}, {127, U'⌂'},
        {128, U'Ç'},      {158, U'₧'}, {159, U'ƒ'}, {169, U'⌐'}, {176, U'░'}, {179, U'│'},
        {201, U'╔'},      {205, U'═'}, {219, U'█'}, {224, U'α'}, {225, U'ß'}, {230, U'µ'},
        {237, U'φ'},      {238, U'ε'}, {249, U'∙'}, {250, U'·'}, {252, U'ⁿ'}, {254, U'■'},
        {255, U'\u00A0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph);
    }
}

// No code, control codes included, may reach a terminal as a control character.
TEST(Cp437Glyphs, EveryGlyphIsPrintableAndDistinct) {
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(code));
        EXPECT_GE(glyph, U' ');
        // This range holds DEL and the C1 controls, which a terminal may act on. Code 127
        // therefore has to map to a glyph elsewhere, the house shape.
        EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F);
        // insert reports false for a value already in the set, so two codes sharing a glyph fail
        // here. Such a pair could not be converted back unambiguously.
        EXPECT_TRUE(seen.insert(glyph).second);
    }
}

TEST(Cp437Glyphs, EveryCodeRoundTripsThroughUtf8) {
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        std::string byte(1, static_cast<char>(code));
        EXPECT_EQ(Cp437FromCodePoint(Cp437Glyph(static_cast<std::uint8_t>(code))), code);
        // The same trip is made through strings, so the UTF-8 encoder and decoder are covered as
        // well as the table. A control byte such as 10 travels as its glyph, not as a line feed.
        EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte);
    }
    // Code 0 shows as a blank, which reads back as the space.
    EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");
}

TEST(Cp437FromCodePoint, TakesAsciiAndTheUsualAlternatives) {
    // Several code points may lead to one code: both the micro sign 0x00B5 and the Greek mu 0x03BC
    // give 230, though code 230 shows as the micro sign alone. A plain control such as U+000A
    // keeps its number, and -1 means the code page has no counterpart.
    struct Case {
        char32_t codePoint;
        int code;
    } cases[] = {
        {U' ', 32},    {U'z', 'z'},   {U'\n', 10},   {0x00B5, 230}, {0x03BC, 230}, {0x00DF, 225},
        {0x03B2, 225}, {0x2211, 228}, {0x03A3, 228}, {0x2126, 234}, {0x03A9, 234}, {0x2205, 237},
        {0x03C6, 237}, {0x03D5, 237}, {0x220A, 238}, {0x2208, 238}, {0x03B5, 238}, {0x00A0, 255},
        {0x00E9, 130}, {0x2591, 176}, {0x65E5, -1},  {0x1F600, -1}, {0x00A4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
        EXPECT_EQ(Cp437FromCodePoint(c.codePoint), c.code);
    }
}

TEST(Utf8ToCp437, UnspellableAndInvalidBecomeQuestionMarks) {
    // A well-formed character without a counterpart costs one question mark, however many bytes it
    // has. In a malformed sequence the decoder moves on by a single byte, so the surrogate's three
    // bytes give three marks, and the "(" after a lone lead byte is still read as itself.
    struct Case {
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"plain text", "plain text"},
        {"caf\xc3\xa9", "caf\x82"},
        {"\xe2\x96\x91\xe2\x95\x94", "\xb0\xc9"},  // ░╔
        {"\xe6\x97\xa5\xe6\x9c\xac", "??"},        // two characters outside the code page
        {"\xf0\x9f\x98\x80!", "?!"},               // outside the basic plane
        {"\xff", "?"},                             // never a UTF-8 byte
        {"a\xc3", "a?"},                           // cut short at the end
        {"\xc3(", "?("},                           // lead byte without its follower
        {"\x80x", "?x"},                           // stray follower
        {"\xc0\xaf", "??"},                        // overlong "/"
        {"\xed\xa0\x80", "???"},                   // a surrogate half
        {"\xf4\x90\x80\x80", "????"},              // above U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437);
    }
}

TEST(AppendUtf8, WritesEveryLength) {
    // The values cover lengths of one to four bytes, with 0x07FF and 0xFFFF the last to fit in two
    // and three. For 0xE9, 0xC0 + 3 gives the lead byte C3 and 0x80 + 0x29 the follower A9.
    struct Case {
        char32_t codePoint;
        std::string utf8;
    } cases[] = {
        {U'A', "A"},
        {0x00E9, "\xc3\xa9"},
        {0x07FF, "\xdf\xbf"},
        {0x2190, "\xe2\x86\x90"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x1F600, "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // The text already present shows that the function appends and does not overwrite.
        std::string out = "x";
        AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.utf8);
    }
}

TEST(UpcaseInPlace, OnlyLettersAToZChange) {
    struct Case {
        std::string text;
        std::string upcased;
    };
    // The backquote and the brace are the direct neighbours of a and z, so a range one too wide
    // would change them. The last entry has a zero byte in the middle, and the letter behind it
    // must still be upcased.
    const Case cases[] = {
        {"a:\\fun\\x1.dat", "A:\\FUN\\X1.DAT"},
        {"", ""},
        {"\x82", "\x82"},
        {"`az{", "`AZ{"},
        {"News.Dat", "NEWS.DAT"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        std::string text = test.text;
        UpcaseInPlace(text);
        EXPECT_EQ(text, test.upcased);
    }
}

// A writer to a terminal shows its bytes piece by piece as they are flushed:
// CR LF must stay the line end even where a piece ends between the two.
TEST(ShownGlyphs, CrLfStaysTheLineEndAcrossPieces) {
    const std::string note = Cp437ToUtf8("\r");  // the glyph of a lone CR
    struct Case {
        std::vector<std::string> pieces;
        std::string shown;
    };
    // A CR at the end of a piece is undecided until the next byte arrives, and an empty piece must
    // not settle it. In "\r\r\n" the first CR is followed by another CR and becomes a note, while
    // the second pairs with the LF. An LF without a CR before it shows as its glyph.
    const Case cases[] = {
        {{"A\r\nB"}, "A\r\nB"},
        {{"A\r", "\nB"}, "A\r\nB"},
        {{"A\r", "", "\n"}, "A\r\n"},
        {{"A\r", "B"}, "A" + note + "B"},
        {{"A\r"}, "A" + note},
        {{"\r\r\n"}, note + "\r\n"},
        {{"\n\x01"}, Cp437ToUtf8("\n\x01")},
        {{""}, ""},
    };
    for (const Case& test : cases) {
        std::string trace;
        for (const std::string& piece : test.pieces) trace += "[" + piece + "]";
        SCOPED_TRACE(trace);
        GlyphStream stream;
        std::string shown;
        for (const std::string& piece : test.pieces) AppendShownGlyphs(stream, piece, shown);
        // A CR still held after the last piece has nothing left to pair with and is shown now.
        // Without this call the case {"A\r"} would end as "A".
        FinishShownGlyphs(stream, shown);
        EXPECT_EQ(shown, test.shown);
        EXPECT_FALSE(stream.heldCr);
    }
}

}  // namespace
}  // namespace tack
