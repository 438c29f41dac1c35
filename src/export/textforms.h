// Pages as text for other programs: a classic ANSI art file in code page 437
// for ANSI drivers, BBS software and ANSI editors, and UTF-8 text with ECMA-48
// colours for modern terminals (cat, less -R).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "export/pages.h"

namespace tack {

// True for a character whose glyph has no foreground pixels (0, 32, 255), so
// only its background shows.
bool IsBlankGlyph(std::uint8_t character);

// What ANSI art starts with: the colours reset to the driver's own.
inline constexpr std::string_view kAnsiStart = "\x1b[0m";

// Around the last character of a row that fills column 80: the cursor saved
// in column 80 and restored there. The ANSI driver's save (CSI s) is taken by
// some terminals (libvterm) for a margin setting that homes the cursor, so
// their own save and restore (private mode 1048, which the driver and the
// ANSI art viewers ignore) put it back at once.
inline constexpr std::string_view kAnsiSaveCursor = "\x1b[?1048h\x1b[s\x1b[?1048l";
inline constexpr std::string_view kAnsiRestoreCursor = "\x1b[u";

// Rows of cells (a multiple of 80, such as a page) as ANSI art, for a driver
// whose colours in force are current; current follows what was written.
void AppendAnsiRows(std::string& out, std::span<const Cell> cells, std::uint8_t& current);

// Rows of cells (a multiple of 80) in the UTF-8 form below.
void AppendUtf8Rows(std::string& out, std::span<const Cell> cells);

// The ANSI art form: kAnsiStart first, then every page's 25 rows in code page
// 437 with the SGR codes of the PC's ANSI driver (0 reset, 1 bright, 5 blink,
// 30-37, 40-47). A row's trailing blanks on black are left out and CR LF ends
// it; in a row that reaches column 80 the last character stands between
// kAnsiSaveCursor and kAnsiRestoreCursor, so the CR LF starts the next row on
// readers that wrap at once after column 80 and on those that wait.
// The codes that an ANSI reader acts on (7, 8, 9, 10, 13, 26, 27) are written
// as the nearest glyph it shows, and 0 as a blank. No SAUCE record.
std::string AnsiForm(const Pages& pages);

// The UTF-8 form: every page's 25 rows as the glyphs' Unicode characters with
// SGR colours (30-37 and 90-97, 40-47, 5 blink), no cursor movement; a row's
// trailing blanks on black are left out, colours are reset before the LF
// that ends each row.
std::string Utf8Form(const Pages& pages);

// The text of the first page's title box: rows 2 to 4 in one colour, blank but
// for text in columns 6 to 75 of row 3, as the generator draws a title after
// its clear code. Blanks around it are stripped; empty when there is no box.
std::string PageTitle(const ScreenCells& page);

// The room of the SAUCE text fields.
inline constexpr std::size_t kSauceTitleLength = 35;
inline constexpr std::size_t kSauceAuthorLength = 20;
inline constexpr std::size_t kSauceGroupLength = 20;

// What a SAUCE record says of the art, texts in code page 437.
struct SauceFields {
    std::string title;   // cut to 35 characters
    std::string author;  // cut to 20
    std::string group;   // cut to 20
    std::string date;    // "CCYYMMDD"
};

// A SAUCE record (with the end-of-file mark 26 in front) describing ANSI data
// of dataSize bytes and lineCount rows of 80 columns, 8-pixel IBM VGA font,
// blink mode.
std::string SauceRecord(const SauceFields& fields, std::size_t dataSize, int lineCount);

// The SAUCE date of a moment: its local date (as DOS dates are) as "CCYYMMDD".
std::string SauceDate(std::time_t when);

}  // namespace tack
