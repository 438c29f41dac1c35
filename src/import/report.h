// What an import could not keep, and what it noticed: each kind counted with
// the first place (row and column of the art) where it happened, written as
// one line a kind on standard error or as one JSON object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "import/sauce.h"

namespace tack {

enum class ArtForm { kCp437, kUtf8 };
enum class WrapRule { kAtOnce, kNext };

enum class ReportKind {
    // Losses: the screen file shows something other than the art drew.
    kLookAlike,         // a character without a code page 437 code, drawn as its look-alike
    kQuestionMark,      // a character without a code page 437 code or look-alike, drawn as "?"
    kInvalidUtf8,       // bytes that are not UTF-8, drawn as "?"
    kZeroWidth,         // combining marks and other characters of no width, left out
    kUnknownSequence,   // escape sequences skipped whole
    kUnknownAttribute,  // SGR attributes the screen has not (underline, italic, ...)
    kColour256,         // cells in a 256-colour colour shown in the nearest console colour
    kColour24Bit,       // cells in a 24-bit colour shown in the nearest console colour
    kBrightBackground,  // cells on a bright background shown on the nearest dark one
    kColumnsCut,        // cells past column 80 of art wider than the screen
    kColumn80,          // cells of column 80, which the viewer never shows
    kMergedColours,     // rows whose nearest colours were merged to fit a line of 255 characters
    kReservedCode,      // cells holding codes the screen file reserves, shown as the nearest glyph
    kFont,              // a font other than code page 437
    // Notes: the art is kept, but the reader may want to know.
    kAmbiguousWrap,   // a row filled to its last column, then a line end
    kControlSkipped,  // control characters that UTF-8 art does not draw
    kLetterSpacing,   // the art asks for a letter spacing the screen file cannot keep
    kAspectRatio,     // the art asks for an aspect ratio the screen file cannot keep
    kOtherDataType,   // SAUCE says the file is not character art
};
inline constexpr int kReportKinds = static_cast<int>(ReportKind::kOtherDataType) + 1;

// True for the kinds that change what the screen shows (--strict refuses them).
bool IsLoss(ReportKind kind);

struct ReportEntry {
    std::uint64_t count = 0;
    int row = 0;  // first place, 1-based; 0 when the kind has no place
    int column = 0;
    std::string example;      // what the first one was, as UTF-8 ("U+2501 as ═", "ESC[?25l")
    std::uint64_t cells = 0;  // kMergedColours: the cells recoloured
};

struct ImportReport {
    std::array<ReportEntry, kReportKinds> entries;
    ArtForm form = ArtForm::kCp437;
    WrapRule wrap = WrapRule::kAtOnce;
    int width = 80;           // columns the art was played at
    bool iceColours = false;  // at the start of the art
    int rows = 0;             // rows of the screen file
    int pages = 0;            // pages the viewer shows
    std::optional<SauceRecord> sauce;
};

ReportEntry& EntryOf(ImportReport& report, ReportKind kind);
const ReportEntry& EntryOf(const ImportReport& report, ReportKind kind);
// Counts count more of a kind; the first one sets the place. True when it
// was the first, so the caller may add its example.
bool CountAt(ImportReport& report, ReportKind kind, int row, int column, std::uint64_t count = 1);
bool HasLosses(const ImportReport& report);

// One line a kind with a count, each "tackimport: NAME: ..." and "\n".
std::string ReportLines(const ImportReport& report, std::string_view shownInput);
// The report as a JSON object (and "\n"): the input and output names as
// shown, whether the screen file was written, the form and rules the art was
// played by, the SAUCE record, and the losses and notes.
std::string ReportJson(const ImportReport& report, std::string_view shownInput,
                       std::string_view shownOutput, bool written);

// A code page 437 text as UTF-8 glyphs, for messages.
std::string GlyphText(std::string_view text);

}  // namespace tack
