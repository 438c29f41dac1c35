/*
 * Checks how SAUCE records are read and what they change in an import, on files built in memory.
 * SauceBytes turns a SauceFields value into the bytes that follow the art; the first tests hand
 * such bytes straight to the reading functions, while the ImportSauce tests put them behind a
 * short piece of art, run Import and look at the report and the canvas. Each test changes a
 * SauceFields of its own, so the defaults must give no finding: tests that expect one message, or
 * none, compare the whole report.
 */
#include "import/sauce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importcheck.h"

namespace tack {
namespace {

using testing_import::CanvasCell;
using testing_import::CanvasTexts;
using testing_import::Import;

struct SauceFields {
    std::string title = "Title";
    std::string author = "Author";
    std::string group = "Group";
    std::string date = "19960214";
    // Zero means the size is not known: the art then ends at its end mark or, without one, where
    // the comment block or the record starts.
    std::uint32_t fileSize = 0;
    std::uint8_t dataType = 1;
    std::uint8_t fileType = 1;
    std::uint16_t width = 80;
    std::uint16_t rows = 25;
    std::vector<std::string> comments;
    bool commentBlock = true;  // false: the record counts comment lines that are not there
    std::uint8_t flags = 0;
    std::string font = "IBM VGA";
};

// The comment block (if any) and the record, as they follow the art's 0x1A.
std::string SauceBytes(const SauceFields& fields) {
    // Cuts long text and pads short text, so a field has exactly its width and the offsets after
    // it hold: "Title" at width 35 is 5 letters and 30 spaces.
    auto field = [](std::string_view text, std::size_t width, char pad) {
        std::string value(text.substr(0, width));
        value.resize(width, pad);
        return value;
    };
    // Lowest byte first: 1234 is 0x04D2, so four bytes come out as D2 04 00 00.
    auto number = [](std::uint32_t value, int bytes) {
        std::string little;
        for (int i = 0; i < bytes; ++i) little += static_cast<char>((value >> (8 * i)) & 0xFF);
        return little;
    };
    std::string bytes;
    // Two comments make a block of 5 + 2 * 64 = 133 bytes in front of the record.
    if (!fields.comments.empty() && fields.commentBlock) {
        bytes += "COMNT";
        for (const std::string& line : fields.comments) bytes += field(line, 64, ' ');
    }
    // The widths must add up to 128 bytes: 7 + 35 + 20 + 20 + 8 + 4 = 94 up to the file size, then
    // 1 + 1 + 2 + 2 + 4 + 1 + 1 + 22 = 34.
    bytes += "SAUCE00" + field(fields.title, 35, ' ') + field(fields.author, 20, ' ') +
             field(fields.group, 20, ' ') + field(fields.date, 8, ' ') + number(fields.fileSize, 4);
    bytes += static_cast<char>(fields.dataType);
    bytes += static_cast<char>(fields.fileType);
    bytes += number(fields.width, 2) + number(fields.rows, 2) + number(0, 4);
    // The count has one byte, so 256 comments would wrap round to 0.
    bytes += static_cast<char>(fields.comments.size());
    bytes += static_cast<char>(fields.flags);
    // Padded with zero bytes, unlike the text fields above, so reading has to drop both kinds of
    // padding.
    bytes += field(fields.font, 22, '\0');
    return bytes;
}

TEST(ReadSauceRecord, TakesTheFieldsWithoutTheirPadding) {
    SauceFields fields;
    fields.fileSize = 1234;
    // 0x13 is 0x01 (iCE colours) + 0x02 (8-pixel letters) + 0x10 (square pixels), so one record
    // checks the three flag readers.
    fields.flags = 0x13;
    fields.font = "IBM VGA50 437";
    std::optional<SauceRecord> sauce = ReadSauceRecord(SauceBytes(fields));
    ASSERT_TRUE(sauce);
    EXPECT_EQ(sauce->title, "Title");
    EXPECT_EQ(sauce->author, "Author");
    EXPECT_EQ(sauce->group, "Group");
    EXPECT_EQ(sauce->date, "19960214");
    EXPECT_EQ(sauce->fileSize, 1234u);
    EXPECT_EQ(SauceWidth(*sauce), 80);
    EXPECT_TRUE(SauceIceColours(*sauce));
    EXPECT_EQ(SauceLetterSpacing(*sauce), LetterSpacing::kEightPixels);
    EXPECT_EQ(SauceAspectRatio(*sauce), AspectRatio::kSquare);
    EXPECT_EQ(sauce->font, "IBM VGA50 437");
    // Seven bytes replace seven, so nothing but the version differs; the next line drops the first
    // byte, which leaves 127 bytes that no longer start with SAUCE.
    EXPECT_FALSE(ReadSauceRecord("SAUCE01" + SauceBytes(fields).substr(7)));
    EXPECT_FALSE(ReadSauceRecord(SauceBytes(fields).substr(1)));
}

TEST(IsCodePage437Font, KnowsTheIbmFontsOfCodePage437) {
    // An empty name counts as code page 437. A trailing 437 is accepted only after a space, so
    // "IBM VGA437" below is refused.
    for (const char* font : {"", "IBM VGA", "IBM VGA50", "IBM VGA25G", "IBM EGA", "IBM EGA43",
                             "IBM VGA 437", "IBM EGA43 437"}) {
        EXPECT_TRUE(IsCodePage437Font(font)) << font;
    }
    for (const char* font :
         {"IBM VGA 850", "Amiga Topaz 1", "C64 PETSCII unshifted", "IBM VGA437"}) {
        EXPECT_FALSE(IsCodePage437Font(font)) << font;
    }
}

TEST(FindArtExtent, TheCommentBlockCountsOnlyWhereItStands) {
    // Four bytes with the end mark, which stays in front of metaStart: the metadata begins after
    // it.
    const std::string art = "art\x1a";
    SauceFields fields;
    fields.comments = {"first comment", "second"};
    std::string file = art + SauceBytes(fields);
    ArtExtent extent = FindArtExtent(file, file.size());
    ASSERT_TRUE(extent.sauce);
    EXPECT_EQ(extent.metaStart, art.size());
    EXPECT_EQ(extent.sauce->comments, (std::vector<std::string>{"first comment", "second"}));

    // The record still counts two comments, but what stands before it is the art. No block is
    // found, so the metadata starts at the record and the comment list stays empty.
    fields.commentBlock = false;
    file = art + SauceBytes(fields);
    extent = FindArtExtent(file, file.size());
    EXPECT_EQ(extent.metaStart, file.size() - kSauceSize);
    EXPECT_TRUE(extent.sauce->comments.empty());

    // Without a record the metadata starts at the end of the file, so the whole of it is art.
    EXPECT_FALSE(FindArtExtent("no record", 9).sauce);
    EXPECT_EQ(FindArtExtent("no record", 9).metaStart, 9u);
}

TEST(ImportSauce, TheArtEndsAtItsFirstEndMarkElseByFileSize) {
    struct Case {
        const char* name;
        std::string art;  // in front of the comment block and record
        std::uint32_t fileSize;
        bool comments;
        std::vector<std::string> rows;
    };
    // The literals are split after \x1a because a hex escape takes in the hex digits that follow:
    // "\x1adef" would not be the end mark and three letters.
    const Case cases[] = {
        {"at the end mark",
         "abc\x1a"
         "def",
         0,
         false,
         {"abc"}},
        {"at the end mark, whatever the size says",
         "abc\x1a"
         "def",
         5,
         false,
         {"abc"}},
        {"by the size without an end mark", "abcdef", 3, false, {"abc"}},
        {"before the record when the size is unknown", "abcdef", 0, false, {"abcdef"}},
        {"a comment block with FileSize 0", "abcdef", 0, true, {"abcdef"}},
        {"a size past the record counts for nothing", "abcdef", 9999, true, {"abcdef"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SauceFields fields;
        fields.fileSize = test.fileSize;
        if (test.comments) fields.comments = {"a comment"};
        auto imported = Import(test.art + SauceBytes(fields));
        EXPECT_EQ(CanvasTexts(imported->canvas()), test.rows);
        // Bytes of the comment block or the record taken for art would show up as extra rows or
        // unknown sequences.
        EXPECT_EQ(imported->Count(ReportKind::kUnknownSequence), 0u);
        ASSERT_TRUE(imported->report.sauce);
        EXPECT_EQ(imported->report.sauce->comments.size(), test.comments ? 1u : 0u);
    }
}

TEST(ImportSauce, TheRecordSaysHowToReadTheArt) {
    // UTF-8 bytes, but a SAUCE record: code page 437 ANSI art.
    auto cp437 = Import("\xe2\x96\x88\x1a" + SauceBytes({}));
    // Read as UTF-8 the three bytes would be one full block; as code page 437 they are three
    // characters, and the canvas text gives the bytes back unchanged.
    EXPECT_EQ(cp437->report.form, ArtForm::kCp437);
    EXPECT_EQ(CanvasTexts(cp437->canvas()), std::vector<std::string>{"\xe2\x96\x88"});

    SauceFields wide;
    wide.width = 160;
    // At width 160 the first row takes 160 letters, of which columns 81 to 160 are cut, and the
    // other 10 go to the second row.
    std::string art(170, 'A');
    auto cut = Import(art + "\x1a" + SauceBytes(wide));
    EXPECT_EQ(cut->report.width, 160);
    EXPECT_EQ(cut->Count(ReportKind::kColumnsCut), 80u);
    EXPECT_EQ(CanvasTexts(cut->canvas()),
              (std::vector<std::string>{std::string(80, 'A'), "AAAAAAAAAA"}));
    // A width given in the options wins over the record's 160: the 170 letters then wrap at column
    // 80 and no column is cut.
    ImportOptions given;
    given.width = 80;
    EXPECT_EQ(Import(art + "\x1a" + SauceBytes(wide), given)->Count(ReportKind::kColumnsCut), 0u);

    SauceFields ice;
    ice.flags = 0x01;
    // With the iCE flag, code 5 asks for a bright background instead of blinking. The screen file
    // cannot keep that, so bit 0x80 stays clear and the loss is reported.
    auto bright = Import("\x1b[5;44mX\x1a" + SauceBytes(ice));
    EXPECT_TRUE(bright->report.iceColours);
    EXPECT_EQ(CanvasCell(bright->canvas(), 1, 1).attribute & 0x80, 0);
    EXPECT_EQ(bright->Count(ReportKind::kBrightBackground), 1u);
    // Without the flag the same art blinks: 0x80 for blinking, 0x10 for the blue background and
    // 0x07 for the letter make 0x97.
    auto blink = Import("\x1b[5;44mX\x1a" + SauceBytes({}));
    EXPECT_EQ(CanvasCell(blink->canvas(), 1, 1).attribute, 0x97);
    EXPECT_EQ(blink->Count(ReportKind::kBrightBackground), 0u);
}

TEST(ImportSauce, ReportsWhatTheScreenFileCannotKeep) {
    struct Case {
        const char* name;
        SauceFields fields;
        ReportKind kind;
        std::string message;
    };
    // Bits 0x02 and 0x04 hold the letter spacing, 0x08 and 0x10 the aspect ratio, so 0x04 asks for
    // 9-pixel letters and 0x08 for a stretched picture.
    SauceFields nine;
    nine.flags = 0x04;
    SauceFields stretched;
    stretched.flags = 0x08;
    SauceFields amiga;
    amiga.font = "Amiga Topaz 1";
    SauceFields bitmap;
    bitmap.dataType = 2;
    // A width that must not be used: the record is not of character art, so the import keeps to 80
    // columns, as the last check in the loop shows.
    bitmap.width = 640;
    const Case cases[] = {
        {"9-pixel letters", nine, ReportKind::kLetterSpacing,
         "the art asks for letters 9 pixels wide; a screen file keeps no letter spacing"},
        {"a stretched aspect", stretched, ReportKind::kAspectRatio,
         "the art asks for a stretched aspect ratio; a screen file keeps none"},
        {"another font", amiga, ReportKind::kFont,
         "the art's font \"Amiga Topaz 1\" is not code page 437; its characters are shown in code "
         "page 437"},
        {"not character art", bitmap, ReportKind::kOtherDataType,
         "its SAUCE record says it is not character art (data type 2, file type 1); it was read as "
         "ANSI art"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto imported = Import("x\x1a" + SauceBytes(test.fields));
        EXPECT_EQ(imported->Count(test.kind), 1u);
        // Comparing the whole text also proves that the case raises no second message.
        EXPECT_EQ(ReportLines(imported->report, "art.ans"),
                  "tackimport: art.ans: " + test.message + "\n");
        EXPECT_EQ(imported->report.width, 80);
    }
    // 8-pixel letters and square pixels are how the screen file's pictures draw anyway.
    SauceFields asDrawn;
    asDrawn.flags = 0x02 | 0x10;
    EXPECT_EQ(ReportLines(Import("x\x1a" + SauceBytes(asDrawn))->report, "art.ans"), "");
}

}  // namespace
}  // namespace tack
