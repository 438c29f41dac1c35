// The images against libansilove's drawing of the same cells: built only
// where libansilove is installed.
#include <ansilove.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "export/pngform.h"
#include "export/vga.h"
#include "pagecheck.h"
#include "pngcheck.h"

namespace tack {
namespace {

using testing_export::FixturePath;
using testing_export::PagesOfFile;
using testing_png::Drawn;
using testing_png::PixelAt;

// Every character in every attribute somewhere on four pages.
Pages AllCellPages() {
    Pages pages(4);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (std::size_t i = 0; i < pages[page].size(); ++i) {
            pages[page][i] = Cell{static_cast<std::uint8_t>(i % 256),
                                  static_cast<std::uint8_t>((i / 256 + 8 * i + 64 * page) % 256)};
        }
    }
    return pages;
}

// libansilove, whose drawing of the PC font the images follow, loaded only
// here: the programs do not need it.
struct Ansilove {
    void* library = nullptr;
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_binary) binary = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
    Ansilove() {
        library = dlopen("libansilove.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        init = reinterpret_cast<decltype(init)>(dlsym(library, "ansilove_init"));
        binary = reinterpret_cast<decltype(binary)>(dlsym(library, "ansilove_binary"));
        clean = reinterpret_cast<decltype(clean)>(dlsym(library, "ansilove_clean"));
    }
    ~Ansilove() {
        if (library != nullptr) dlclose(library);
    }
    bool Loaded() const { return init != nullptr && binary != nullptr && clean != nullptr; }
};

// The page as libansilove draws it from its cells (character and attribute)
// in its IBM PC 80 x 25 font, the blink bit as blink.
PngImage DrawnByAnsilove(const Ansilove& ansilove, const ScreenCells& page) {
    std::string screen;
    for (const Cell& cell : page) {
        screen += static_cast<char>(cell.character);
        screen += static_cast<char>(cell.attribute);
    }
    ansilove_ctx context;
    ansilove_options options;
    EXPECT_EQ(ansilove.init(&context, &options), 0);
    context.buffer = reinterpret_cast<std::uint8_t*>(screen.data());
    context.length = screen.size();
    context.maplen = 0;
    options.columns = kScreenColumns;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = kGlyphWidth;
    options.icecolors = false;
    EXPECT_EQ(ansilove.binary(&context, &options), 0);
    PngImage image;
    EXPECT_TRUE(ReadPngImage(std::string_view(reinterpret_cast<const char*>(context.png.buffer),
                                              static_cast<std::size_t>(context.png.length)),
                             image));
    context.buffer = nullptr;  // ours, not the library's to unmap
    context.length = 0;
    ansilove.clean(&context);
    return image;
}

TEST(DrawPagePng, SameAsLibansiloveInEveryPixel) {
    Ansilove ansilove;
    if (!ansilove.Loaded()) GTEST_SKIP() << "libansilove is not installed (Debian libansilove1)";
    Pages pages = AllCellPages();
    for (const char* fixture : {"news.scr", "colours.scr", "glyphs.scr", "blink.scr"}) {
        for (const ScreenCells& page : PagesOfFile(FixturePath(fixture))) pages.push_back(page);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // libansilove draws a blinking cell on black on dark grey; a still
        // picture shows the blink's visible phase on the cell's own background.
        ScreenCells still = pages[i];
        for (Cell& cell : still) cell.attribute &= 0x7F;
        PngImage ours = Drawn(pages[i]);
        PngImage theirs = DrawnByAnsilove(ansilove, still);
        ASSERT_EQ(theirs.width, ours.width);
        ASSERT_EQ(theirs.height, ours.height);
        for (int y = 0; y < ours.height; ++y) {
            for (int x = 0; x < ours.width; ++x) {
                ASSERT_EQ(PixelAt(ours, x, y), PixelAt(theirs, x, y))
                    << "column " << x / kGlyphWidth + 1 << ", row " << y / kGlyphHeight + 1
                    << ", character " << int(pages[i][y / 16 * 80 + x / 8].character);
            }
        }
    }
}

}  // namespace
}  // namespace tack
