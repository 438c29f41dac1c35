// Pages as one standalone web page: each page an 80 x 25 grid of the glyphs'
// Unicode characters in a monospace font, in the 16 colours of the VGA
// palette, blinking text animated; no external file, font or script. The
// frame glyphs (lines, corners, blocks) are drawn from the PC font's own
// pixels by the style sheet, so a frame joins without a seam at any size.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/pages.h"

namespace tack {

// What the head of a page says.
struct HtmlHead {
    std::string title;            // code page 437
    std::string author;           // code page 437; none when empty
    std::string language = "en";  // a language tag, such as ReadExportArguments allows
};

// The start of the page up to its body, the export's mark in its head.
std::string HtmlStart(const HtmlHead& head);
// The start of the block of page number (from 1): id "page-N".
std::string HtmlPageStart(int number);
inline constexpr std::string_view kHtmlPageEnd = "</div>\n";
inline constexpr std::string_view kHtmlEnd = "</body>\n</html>\n";

// The mark in the head of every page, so that a later export can tell the
// pages it made from a user's own files.
inline constexpr std::string_view kHtmlMark = "<meta name=\"generator\" content=\"tackexport\">";
// True when the first bytes of a file (its first 512 or all of a shorter one)
// are the start of a page with the mark.
bool HasHtmlMark(std::string_view head);

// A file of the same folder as a link's target: its name with every byte
// but letters, digits and "-._~" written as %XX.
std::string HrefOf(std::string_view fileName);

// The way from one page of a split export to the others: names of files in
// the same folder, "" where there is none.
struct HtmlPageLinks {
    std::string previous;
    std::string index;
    std::string next;
};
// A line of links to them, beside (not inside) the page block.
std::string HtmlLinks(const HtmlPageLinks& links);
// The list of the pages of a split export, linked by their names.
std::string HtmlIndex(const std::vector<std::string>& pageFiles);

// Rows of cells (a multiple of 80) as rows of the page: runs of one colour,
// and runs of one frame glyph in one colour drawn by the style sheet.
void AppendHtmlRows(std::string& out, std::span<const Cell> cells);

// The whole page: the pages one below another, each a block with id "page-N"
// made of 25 rows of 80 cells of equal width; title in code page 437.
std::string HtmlForm(const Pages& pages, std::string_view title);

}  // namespace tack
