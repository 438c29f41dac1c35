// Code page 437 art wrapping at once, as art viewers read it: random art
// imported and drawn by the PNG export of its screen file, pixel for pixel
// against libansilove's drawing of the art itself.
//
// The art keeps to what libansilove reads as tackimport does: SGR that sets
// the whole state after a reset (0, then 1, 5, 7, 30-37, 40-47: libansilove
// adds a second SGR 1 to a bright colour once more), CSI A B C D H f s u,
// CSI 2J at the start, CR LF and
// tabs from a tab stop (libansilove moves a tab 8 columns on), no move past
// the right edge (libansilove lets the cursor past column 80 there) and no
// row filled to column 80 just before a line end. Column 80, which the
// viewer never shows, is not compared.
#include <ansilove.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/exporter.h"
#include "export/pngform.h"
#include "export/vga.h"
#include "importcheck.h"
#include "randomart.h"

namespace tack {
namespace {

constexpr int kSeeds = 60;

PngImage DrawnByAnsilove(std::string art) {
    ansilove_ctx context;
    ansilove_options options;
    EXPECT_EQ(ansilove_init(&context, &options), 0);
    context.buffer = reinterpret_cast<std::uint8_t*>(art.data());
    context.length = art.size();
    context.maplen = 0;
    options.columns = kScreenColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kGlyphWidth;
    options.icecolors = false;
    EXPECT_EQ(ansilove_ansi(&context, &options), 0) << ansilove_error(&context);
    PngImage image;
    EXPECT_TRUE(ReadPngImage(std::string_view(reinterpret_cast<const char*>(context.png.buffer),
                                              static_cast<std::size_t>(context.png.length)),
                             image));
    context.buffer = nullptr;  // ours, not the library's to unmap
    context.length = 0;
    ansilove_clean(&context);
    return image;
}

TEST(AgainstLibansilove, ImportedArtDrawsAsLibansiloveDrawsIt) {
    ScopedTempDir folder("tack-ansilove");
    testing_import::ArtDialect dialect;
    dialect.rows = 24;  // one page
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string art = testing_import::RandomArt(seed, dialect);
        folder.Put("art.ans", art);
        ImportOptions importing;
        ASSERT_EQ(ReadImportArguments({folder.File("art.ans"), folder.File("art.scr")}, importing),
                  "");
        std::string messages;
        ASSERT_EQ(RunImport(importing, messages), 0) << messages;
        ExportOptions exporting;
        ASSERT_EQ(ReadExportArguments({folder.File("art.scr"), folder.File("page.png")}, exporting),
                  "");
        std::string report;
        ASSERT_EQ(RunExport(exporting, report), 0) << report;
        PngImage ours;
        ASSERT_TRUE(ReadPngImage(folder.Get("page-1.png"), ours));
        PngImage theirs = DrawnByAnsilove(art);
        ASSERT_EQ(theirs.width, ours.width);
        for (int y = 0; y < kRowsPerPage * kGlyphHeight; ++y) {
            for (int x = 0; x < (kScreenColumns - 1) * kGlyphWidth; ++x) {
                std::uint32_t expected =
                    y < theirs.height
                        ? theirs.pixels[static_cast<std::size_t>(y) * theirs.width + x]
                        : VgaColour(0);
                ASSERT_EQ(ours.pixels[static_cast<std::size_t>(y) * ours.width + x], expected)
                    << "column " << x / kGlyphWidth + 1 << ", row " << y / kGlyphHeight + 1 << "\n"
                    << testing::PrintToString(art);
            }
        }
    }
}

}  // namespace
}  // namespace tack
