// Pages as one standalone web page: each page an 80 x 25 grid of the glyphs'
// Unicode characters in a monospace font, in the 16 colours of the VGA
// palette, blinking text animated; no external file, font or script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/pages.h"

namespace tack {

// The VGA palette's colour of a console colour 0-15, as 0xRRGGBB.
std::uint32_t VgaColour(int colour);

// The page: title (code page 437) in its head, the pages one below another,
// each a block with id "page-N" made of 25 rows of 80 cells of equal width.
std::string HtmlForm(const Pages& pages, std::string_view title);

}  // namespace tack
