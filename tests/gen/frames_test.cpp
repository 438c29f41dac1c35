/*
 * Checks the lines a frame puts around shaped text: title box, top border, body lines, bottom
 * border and footer box. Each test fills a BatchSettings, turns it into a Frame with PrepareFrame
 * and compares what WriteOpening, WriteBodyLine and WriteClosing append to a string. Body text has
 * to be fitted to 70 characters before it is written, and one frame serves all lines of a run
 * because the two-colour styles alternate from line to line. Full lines come to 79 positions, or
 * 77 without a border, not counting the colour codes between @ signs.
 */
#include "gen/frames.h"

#include <gtest/gtest.h>

#include <vector>

#include "gen/shaping.h"
#include "support/text.h"

namespace tack {
namespace {

// The count comes first here, then a single character.
std::string Repeat(std::size_t count, char character) { return std::string(count, character); }

// The lines of out; every line must end with CR LF.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines = SplitLines(out);
    // The message takes the last line only when the check fails. Tests also pass output that is
    // expected to hold no lines at all.
    EXPECT_TRUE(EndsWithLineEnd(out)) << "unended line: " << lines.back();
    return lines;
}

// The two colours differ by default, so a test can tell from the codes which part of a line is
// border and which is text.
BatchSettings BorderSettings(BorderStyle style, std::string borderColor = "@1E@",
                             std::string textColor = "@1F@") {
    BatchSettings settings;
    settings.hasBorder = true;
    settings.borderStyle = style;
    settings.borderColor = std::move(borderColor);
    settings.textColor = std::move(textColor);
    return settings;
}

Frame Bordered(BorderStyle style) { return PrepareFrame(BorderSettings(style)); }

// FitLine works in place on the copy and pads with blanks to 70 characters: "Hello" gets 65 of
// them.
std::string Shaped(std::string text) {
    FitLine(text);
    return text;
}

// The frame is passed by reference and used for every text, so that whatever a style carries from
// one line to the next shows in the result.
std::vector<std::string> Body(Frame& frame, const std::vector<std::string>& texts) {
    std::string out;
    for (std::string text : texts) {
        text = Shaped(text);
        WriteBodyLine(frame, text, out);
    }
    return Lines(out);
}

TEST(FrameLines, BoxStylesTopBodyAndBottom) {
    const std::string hello = "Hello" + Repeat(65, ' ');
    struct Case {
        char style;
        std::string top;
        std::string body;
        std::string bottom;
    };
    // Top and bottom are 2 blanks, 76 characters of border and 1 blank, 79 in all. A body line is
    // 2 blanks, an edge, 2 blanks, 70 of text, 2 blanks, an edge and 1 blank, again 79. D, S and B
    // have their own line characters, while * and \x03 are drawn as themselves on all sides.
    const std::vector<Case> cases = {
        {'D', "@1E@  \xC9" + Repeat(74, '\xCD') + "\xBB ",
         "@1E@  \xBA@1F@  " + hello + "  @1E@\xBA ", "@1E@  \xC8" + Repeat(74, '\xCD') + "\xBC "},
        {'S', "@1E@  \xDA" + Repeat(74, '\xC4') + "\xBF ",
         "@1E@  \xB3@1F@  " + hello + "  @1E@\xB3 ", "@1E@  \xC0" + Repeat(74, '\xC4') + "\xD9 "},
        {'B', "@1E@  " + Repeat(76, '\xDC') + " ", "@1E@  \xDD@1F@  " + hello + "  @1E@\xDE ",
         "@1E@  " + Repeat(76, '\xDF') + " "},
        {'*', "@1E@  " + Repeat(76, '*') + " ", "@1E@  *@1F@  " + hello + "  @1E@* ",
         "@1E@  " + Repeat(76, '*') + " "},
        {'\x03', "@1E@  " + Repeat(76, '\x03') + " ", "@1E@  \x03@1F@  " + hello + "  @1E@\x03 ",
         "@1E@  " + Repeat(76, '\x03') + " "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string("style ") + test.style);
        Frame frame = Bordered(test.style);
        std::string opening;
        WriteOpening(frame, opening);
        EXPECT_EQ(Lines(opening), std::vector<std::string>{test.top});
        // The same text twice must give the same line twice: these styles do not alternate
        // colours.
        EXPECT_EQ(Body(frame, {"Hello", "Hello"}),
                  (std::vector<std::string>{test.body, test.body}));
        std::string closing;
        WriteClosing(frame, closing);
        EXPECT_EQ(Lines(closing), std::vector<std::string>{test.bottom});
    }
}

TEST(FrameLines, LineAndPaperAlternateTheTwoColoursAndDrawNoEdges) {
    const std::string a = "a" + Repeat(69, ' ');
    const std::string b = "b" + Repeat(69, ' ');
    struct Case {
        char style;
        std::string left;
        std::string right;
    };
    // Left and right parts are 5 and 4 positions in both styles, so with 70 of text the line is
    // again 79 wide. The whole line has one colour, border colour first and text colour second.
    for (const Case& test :
         {Case{'L', Repeat(5, ' '), Repeat(4, ' ')}, Case{'P', "  \xF9\xB3 ", " \xB3\xF9 "}}) {
        SCOPED_TRACE(std::string("style ") + test.style);
        BatchSettings settings = BorderSettings(test.style);
        // Needed for the third text: only in a questionnaire does a form feed become a page break.
        // The break's codes go before the colour code, and a blank takes the form feed's place, so
        // "\fa" keeps its 70 characters.
        settings.isQuestionnaire = true;
        Frame frame = PrepareFrame(settings);
        std::string edges;
        WriteOpening(frame, edges);
        WriteClosing(frame, edges);
        EXPECT_EQ(edges, "");
        // The page break on the third line does not restart the alternation.
        EXPECT_EQ(Body(frame, {"a", "b", "\fa", "b", "a"}),
                  (std::vector<std::string>{
                      "@1E@" + test.left + a + test.right,
                      "@1F@" + test.left + b + test.right,
                      "@PAUSE@@CLS@@1E@" + test.left + " a" + Repeat(68, ' ') + test.right,
                      "@1F@" + test.left + b + test.right,
                      "@1E@" + test.left + a + test.right,
                  }));
    }
}

// Without a border the style no longer matters: even L and P write both colour codes on each line
// and do not alternate. The blanks are 4 on the left and 3 on the right, which makes 77 positions.
TEST(FrameLines, WithoutBorderEachLineIsWrittenOnceInTheNoBorderForm) {
    const std::string text = "x" + Repeat(69, ' ');
    for (char style : {'D', 'L', 'P', '*'}) {
        SCOPED_TRACE(std::string("style ") + style);
        BatchSettings settings = BorderSettings(style);
        settings.hasBorder = false;
        Frame frame = PrepareFrame(settings);
        std::string edges;
        WriteOpening(frame, edges);
        WriteClosing(frame, edges);
        EXPECT_EQ(edges, "");
        EXPECT_EQ(Body(frame, {"x", "x"}),
                  (std::vector<std::string>{"@1E@  @1F@  " + text + "  @1E@ ",
                                            "@1E@  @1F@  " + text + "  @1E@ "}));
    }
}

TEST(FrameLines, WithoutColoursNoCodeIsWritten) {
    for (char style : {'D', 'S', 'B', 'L', 'P', '#'}) {
        SCOPED_TRACE(std::string("style ") + style);
        BatchSettings settings = BorderSettings(style, "", "");
        // Title box, border, body and footer box are all switched on, so that each kind of line is
        // searched for a stray code. The title's text stays empty, which still draws its box.
        settings.hasTitle = true;
        settings.footer = "footer";
        Frame frame = PrepareFrame(settings);
        std::string out;
        WriteOpening(frame, out);
        std::string text = Shaped("plain");
        WriteBodyLine(frame, text, out);
        WriteClosing(frame, out);
        EXPECT_EQ(out.find('@'), std::string::npos);
        // With no codes in the output, the byte count of a line is its width on the screen.
        for (const std::string& line : Lines(out)) EXPECT_EQ(line.size(), 79u);
    }
    BatchSettings settings = BorderSettings('D', "", "");
    settings.hasBorder = false;
    Frame frame = PrepareFrame(settings);
    std::string text = Shaped("plain");
    std::string out;
    WriteBodyLine(frame, text, out);
    EXPECT_EQ(Lines(out), std::vector<std::string>{"    " + text + "   "});  // 77 positions
}

TEST(FrameLines, TitleAndFooterBoxes) {
    BatchSettings settings;
    settings.hasBorder = true;
    settings.borderStyle = 'S';
    settings.textColor = "@1F@";
    settings.borderColor = "@1E@";
    settings.hasTitle = true;
    settings.title = "City News";
    settings.footer = "The End";
    Frame frame = PrepareFrame(settings);
    const std::string blank = "@1F@" + Repeat(79, ' ');

    std::string opening;
    WriteOpening(frame, opening);
    std::vector<std::string> lines = Lines(opening);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], blank);
    // The title is centred in the 70 text columns between margins of 5 and 4. "City News" has 9
    // characters and leaves 61 blanks: 30 go to the left and the odd one to the right, 31.
    EXPECT_EQ(lines[1], "@1F@" + Repeat(5 + 30, ' ') + "City News" + Repeat(31 + 4, ' '));
    EXPECT_EQ(lines[2], blank);
    // The title box stands above the border's top line. In the closing the order is mirrored, with
    // the border's bottom line first and the footer box under it.
    EXPECT_EQ(lines[3].substr(0, 7), "@1E@  \xDA");

    std::string closing;
    WriteClosing(frame, closing);
    lines = Lines(closing);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 7), "@1E@  \xC0");
    EXPECT_EQ(lines[1], blank);
    // 7 characters leave 63 blanks, 31 on the left and 32 on the right.
    EXPECT_EQ(lines[2], "@1F@" + Repeat(5 + 31, ' ') + "The End" + Repeat(32 + 4, ' '));
    EXPECT_EQ(lines[3], blank);
}

TEST(FrameLines, BoxesDependOnTheLengthOfTheirSettings) {
    struct Case {
        bool hasTitle;  // the generator's reading: D9 longer than one character
        std::string title;
        std::string footer;
        std::size_t openingLines;
        std::size_t closingLines;
    };
    // The title box follows the hasTitle flag and not the title's text, while the footer box
    // follows the footer's own length and starts at two characters. Border and colours are left at
    // their defaults, so the line counts are those of the boxes alone.
    const std::vector<Case> cases = {
        {false, "", "", 0, 0},
        {true, "", "", 3, 0},    // "/T" alone: a box whose middle line is all blanks
        {false, "", " ", 0, 0},  // a footer of one character draws no box
        {false, "", "x", 0, 0},
        {false, "", "xy", 0, 3},
        {true, std::string(100, 't'), std::string(100, 'f'), 3, 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("title \"" + test.title + "\", footer \"" + test.footer + "\"");
        BatchSettings settings;
        settings.hasTitle = test.hasTitle;
        settings.title = test.title;
        settings.footer = test.footer;
        Frame frame = PrepareFrame(settings);
        std::string opening;
        WriteOpening(frame, opening);
        std::vector<std::string> lines = Lines(opening);
        EXPECT_EQ(lines.size(), test.openingLines);
        // The size check above does not end the test, so this keeps the middle line from being
        // read where there is no box.
        if (lines.size() == 3) {
            // A text of 100 characters is cut to the 70 that fit, leaving no blanks for centring.
            std::string middle = test.title.empty()
                                     ? Repeat(79, ' ')
                                     : Repeat(5, ' ') + Repeat(70, 't') + Repeat(4, ' ');
            EXPECT_EQ(lines[1], middle);
        }
        std::string closing;
        WriteClosing(frame, closing);
        EXPECT_EQ(Lines(closing).size(), test.closingLines);
    }
}

TEST(FrameLines, QuestionnairePageBreaks) {
    struct Case {
        bool isQuestionnaire;
        std::string text;  // already shaped to 70
        std::string line;
    };
    const std::string rest = Repeat(61, ' ');
    // Only the first form feed of a questionnaire line is turned into a break, wherever it stands,
    // and the codes go to the start of the line: "A\fB\fC" becomes "A B\fC" behind them. Outside a
    // questionnaire the character is written through unchanged.
    const std::vector<Case> cases = {
        {true, "\fQuestion" + rest, "@PAUSE@@CLS@     Question" + rest + "   "},
        {false, "\fQuestion" + rest, "    \fQuestion" + rest + "   "},
        {true, "A\fB\fC" + Repeat(65, ' '), "@PAUSE@@CLS@    A B\fC" + Repeat(65, ' ') + "   "},
        {true, "no break" + rest + " ", "    no break" + rest + "    "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("text \"" + test.text + "\"");
        BatchSettings settings;
        settings.isQuestionnaire = test.isQuestionnaire;
        Frame frame = PrepareFrame(settings);
        std::string text = test.text;
        std::string out;
        WriteBodyLine(frame, text, out);
        EXPECT_EQ(Lines(out), std::vector<std::string>{test.line});
        // WriteBodyLine may change the caller's text, but a break is replaced by one blank, so the
        // length stays at 70 and the right margin stays in its column.
        EXPECT_EQ(text.size(), 70u);
    }
}

}  // namespace
}  // namespace tack
