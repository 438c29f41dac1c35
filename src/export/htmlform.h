// Pages as one standalone web page: each page an 80 x 25 grid of the glyphs'
// Unicode characters in a monospace font, in the 16 colours of the VGA
// palette, blinking text animated; no external file, font or script. The
// frame glyphs (lines, corners, blocks) are drawn from the PC font's own
// pixels by the style sheet, so a frame joins without a seam at any size.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "export/pages.h"

namespace tack {

// The start of the page up to its body: title (code page 437) in its head.
std::string HtmlStart(std::string_view title);
// The start of the block of page number (from 1): id "page-N".
std::string HtmlPageStart(int number);
inline constexpr std::string_view kHtmlPageEnd = "</div>\n";
inline constexpr std::string_view kHtmlEnd = "</body>\n</html>\n";

// Rows of cells (a multiple of 80) as rows of the grid: runs of one colour,
// the frame glyphs as cells of their own.
void AppendHtmlRows(std::string& out, std::span<const Cell> cells);

// The whole page: the pages one below another, each a block with id "page-N"
// made of 25 rows of 80 cells of equal width.
std::string HtmlForm(const Pages& pages, std::string_view title);

}  // namespace tack
