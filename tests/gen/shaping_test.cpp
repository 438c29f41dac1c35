/*
 * Pins down how a line is brought to 70 characters by filling, centring or right-aligning, and how
 * leading blanks and line codes are stripped. The functions change the string they are given, so
 * the tests pass copies and keep the input for the next call. One table sets the three results for
 * a line side by side, which shows where the operations differ over blanks and control characters.
 * Centring and right-aligning are also run on their own output, which must come back unchanged.
 */
#include "gen/shaping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tack {
namespace {

// Parentheses are needed: braces would make the count one of a list of characters.
std::string Blanks(std::size_t count) { return std::string(count, ' '); }

TEST(LineShaping, EveryOperationGivesSeventyCharacters) {
    // 10 + 50 + 10 characters, with different ends so that a shift or a cut at the wrong end
    // shows.
    const std::string seventy = "0123456789" + std::string(50, 'm') + "abcdefghij";
    const std::string hundred = seventy + std::string(30, 'X');
    struct Case {
        std::string line;
        std::string fitted;
        std::string centred;
        std::string rightAligned;
    };
    // When the spare columns are odd, the extra blank goes to the right: "abc" leaves 67, so 33
    // stand before it and 34 after.
    const std::vector<Case> cases = {
        {"", Blanks(70), Blanks(70), Blanks(70)},
        {"abc", "abc" + Blanks(67), Blanks(33) + "abc" + Blanks(34), Blanks(67) + "abc"},
        {"ab", "ab" + Blanks(68), Blanks(34) + "ab" + Blanks(34), Blanks(68) + "ab"},
        {seventy, seventy, seventy, seventy},
        {hundred, seventy, seventy, seventy},  // characters 71 to 100 go first
        {Blanks(5), Blanks(70), Blanks(70), Blanks(70)},
        {Blanks(90), Blanks(70), Blanks(70), Blanks(70)},
        // Leading and trailing blanks: kept, dropped, trailing ones dropped.
        {"  ab  ", "  ab" + Blanks(66), Blanks(34) + "ab" + Blanks(34), Blanks(66) + "  ab"},
        // A tab counts as one character and is not stripped.
        {"\tab", "\tab" + Blanks(67), Blanks(33) + "\tab" + Blanks(34), Blanks(67) + "\tab"},
        // A leading form feed (after blanks) goes when centring only.
        {"  \fab", "  \fab" + Blanks(65), Blanks(34) + "ab" + Blanks(34), Blanks(65) + "  \fab"},
        {"a\fb", "a\fb" + Blanks(67), Blanks(33) + "a\fb" + Blanks(34), Blanks(67) + "a\fb"},
        // Backspace, line feed and carriage return are stripped too; other controls are not.
        {"\b\n\r x", "\b\n\r x" + Blanks(65), Blanks(34) + "x" + Blanks(35),
         Blanks(65) + "\b\n\r x"},
        {"\x01x", "\x01x" + Blanks(68), Blanks(34) + "\x01x" + Blanks(34), Blanks(68) + "\x01x"},
        // Only blanks count as trailing; a trailing tab stays.
        {"a\t", "a\t" + Blanks(68), Blanks(34) + "a\t" + Blanks(34), Blanks(68) + "a\t"},
        // The cut comes before centring: only the first 70 characters take part.
        {Blanks(60) + "abcdefghijKLMNO", Blanks(60) + "abcdefghij",
         Blanks(30) + "abcdefghij" + Blanks(30), Blanks(60) + "abcdefghij"},
        {std::string(255, 'z'), std::string(70, 'z'), std::string(70, 'z'), std::string(70, 'z')},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("line \"" + test.line + "\"");
        std::string fitted = test.line;
        FitLine(fitted);
        EXPECT_EQ(fitted, test.fitted);
        std::string centred = test.line;
        CentreLine(centred);
        EXPECT_EQ(centred, test.centred);
        std::string rightAligned = test.line;
        RightAlignLine(rightAligned);
        EXPECT_EQ(rightAligned, test.rightAligned);
    }
}

// "  odd one " is centred as 7 characters between 31 and 32 blanks; the second pass strips those
// and must arrive at the same split.
TEST(LineShaping, ShapingAShapedLineAgainChangesNothing) {
    for (std::string line : {std::string("abc"), std::string("  odd one "), std::string(71, 'q')}) {
        SCOPED_TRACE(line);
        std::string once = line;
        CentreLine(once);
        std::string twice = once;
        CentreLine(twice);
        EXPECT_EQ(twice, once);
        // Starts again from the raw line, or right-aligning would be tried on centred text.
        once = line;
        RightAlignLine(once);
        twice = once;
        RightAlignLine(twice);
        EXPECT_EQ(twice, once);
    }
}

// Stripping stops at the first character that is not a blank, backspace, line feed, form feed or
// carriage return, so a tab, vertical tab or 0x1A shields the blanks after it.
TEST(StripLeading, DeletesLeadingBlanksAndLineCodesOnly) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    const Case cases[] = {
        {"  \r\fText  ", "Text  "},
        {"   ", ""},
        {"", ""},
        {"\tText", "\tText"},
        {"\b\n\r\f x y", "x y"},
        {" \v x", "\v x"},
        {" \x1a x", "\x1a x"},
        {"Text \r", "Text \r"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        std::string text = test.text;
        StripLeading(text);
        EXPECT_EQ(text, test.stripped);
    }
}

}  // namespace
}  // namespace tack
