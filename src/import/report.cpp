/*
 * Tallies what an import lost or altered, one entry for each ReportKind, and turns the tallies
 * into text lines or a JSON object. Counts enter through CountAt; both output forms then walk the
 * kinds in enumerator order, skip those with a count of zero and take their wording from
 * MessageOf, so the two forms say the same. The numeric value of a ReportKind ties everything
 * together: it indexes the entries and kKindTexts, and IsLoss compares it to tell losses from
 * notes.
 */
#include "import/report.h"

#include <cstdio>

#include "platform/cp437.h"

namespace tack {

namespace {

// One row of kKindTexts, found by position alone. A row missing at the table's end still compiles
// and leaves null pointers for that kind, so a new enumerator needs its row at the same place.
struct KindText {
    const char* name;  // in the JSON form
    const char* one;   // the message for a count of one, after the count
    const char* many;  // for more
};

// The messages, in the order of ReportKind. A count stands in front of each;
// the kinds without a count (the SAUCE ones) are written by MessageOf.
constexpr KindText kKindTexts[kReportKinds] = {
    {"look-alike", "character not in code page 437 drawn as its look-alike",
     "characters not in code page 437 drawn as their look-alikes"},
    {"question-mark", "character not in code page 437 and without a look-alike drawn as \"?\"",
     "characters not in code page 437 and without a look-alike drawn as \"?\""},
    {"invalid-utf8", "byte sequence that is not UTF-8 drawn as \"?\"",
     "byte sequences that are not UTF-8 drawn as \"?\""},
    {"zero-width", "combining or zero-width character left out",
     "combining or zero-width characters left out"},
    {"unknown-sequence", "escape sequence that a screen file has no use for skipped",
     "escape sequences that a screen file has no use for skipped"},
    {"unknown-attribute", "text attribute that the screen cannot show left out",
     "text attributes that the screen cannot show left out"},
    {"256-colour", "cell in a 256-colour colour shown in the nearest of the 16 colours",
     "cells in 256-colour colours shown in the nearest of the 16 colours"},
    {"24-bit-colour", "cell in a 24-bit colour shown in the nearest of the 16 colours",
     "cells in 24-bit colours shown in the nearest of the 16 colours"},
    {"bright-background", "cell on a bright background shown on the nearest dark one",
     "cells on a bright background shown on the nearest dark one"},
    {"columns-cut", "cell past column 80 cut", "cells past column 80 cut"},
    {"column-80", "cell of column 80 not kept (the viewer shows 79 columns)",
     "cells of column 80 not kept (the viewer shows 79 columns)"},
    {"merged-colours",
     "row too long for a screen file line of 255 characters: its nearest colours merged",
     "rows too long for a screen file line of 255 characters: their nearest colours merged"},
    {"reserved-code", "cell holding a code that a screen file reserves shown as the nearest glyph",
     "cells holding codes that a screen file reserves shown as the nearest glyph"},
    {"font", "", ""},
    {"ambiguous-wrap", "row filled to its last column and then ended by a line end",
     "rows filled to their last column and then ended by a line end"},
    {"control-skipped", "control character skipped", "control characters skipped"},
    {"letter-spacing", "", ""},
    {"aspect-ratio", "", ""},
    {"data-type", "", ""},
};

const KindText& TextOf(ReportKind kind) { return kKindTexts[static_cast<int>(kind)]; }

// The tail of a message that tells where a kind was first met; it brings its own leading comma, as
// in ", first at row 3, column 12". Row 0 means that no place is known, as rows count from 1.
std::string Place(const ReportEntry& entry) {
    if (entry.row == 0) return {};
    return ", first at row " + std::to_string(entry.row) + ", column " +
           std::to_string(entry.column);
}

// The words serve twice, inside the sentence of MessageOf and as the JSON value, so a change here
// shows in both. Without a default, a compiler that warns of unhandled enumerators can point out a
// new one.
std::string LetterSpacingName(LetterSpacing spacing) {
    switch (spacing) {
        case LetterSpacing::kLegacy:
            return "legacy";
        case LetterSpacing::kEightPixels:
            return "8 pixels";
        case LetterSpacing::kNinePixels:
            return "9 pixels";
        case LetterSpacing::kUnknown:
            break;
    }
    return "unknown";
}

std::string AspectRatioName(AspectRatio ratio) {
    switch (ratio) {
        case AspectRatio::kLegacy:
            return "legacy";
        case AspectRatio::kStretched:
            return "stretched";
        case AspectRatio::kSquare:
            return "square";
        case AspectRatio::kUnknown:
            break;
    }
    return "unknown";
}

// The message of a kind, without the program and file in front.
std::string MessageOf(const ImportReport& report, ReportKind kind) {
    const ReportEntry& entry = EntryOf(report, kind);
    // Null when the art has no SAUCE record. The letter-spacing and aspect-ratio cases read the
    // record without a test, so those kinds may be counted only in a report whose sauce is set.
    const SauceRecord* sauce = report.sauce ? &*report.sauce : nullptr;
    // These kinds return a whole sentence without count, place or example. They must leave here,
    // since their texts in kKindTexts are empty and the code below would make just "1 " of them.
    switch (kind) {
        case ReportKind::kFont:
            return "the art's font \"" + GlyphText(sauce ? sauce->font : "") +
                   "\" is not code page 437; its characters are shown in code page 437";
        case ReportKind::kLetterSpacing:
            return "the art asks for letters " + LetterSpacingName(SauceLetterSpacing(*sauce)) +
                   " wide; a screen file keeps no letter spacing";
        case ReportKind::kAspectRatio:
            return "the art asks for a " + AspectRatioName(SauceAspectRatio(*sauce)) +
                   " aspect ratio; a screen file keeps none";
        case ReportKind::kOtherDataType:
            return "its SAUCE record says it is not character art (data type " +
                   std::to_string(sauce ? sauce->dataType : 0) + ", file type " +
                   std::to_string(sauce ? sauce->fileType : 0) + "); it was read as ANSI art";
        default:
            break;
    }
    const KindText& text = TextOf(kind);
    std::string message =
        std::to_string(entry.count) + " " + (entry.count == 1 ? text.one : text.many);
    // Additions that belong to the count go in before the place and the example. Five cells cut at
    // width 100, the first at row 2, column 81, give "5 cells past column 80 cut (the art is 100
    // columns wide), first at row 2, column 81".
    switch (kind) {
        case ReportKind::kColour256:
        case ReportKind::kColour24Bit:
            // The table's text speaks of 16 colours, which holds for foregrounds only; a
            // background ends as one of the dark ones.
            message += " (backgrounds: of the 8 dark ones)";
            break;
        case ReportKind::kColumnsCut:
            message += " (the art is " + std::to_string(report.width) + " columns wide)";
            break;
        case ReportKind::kMergedColours:
            // Two numbers with plurals of their own: count is the rows, cells the recoloured cells
            // in them.
            message += ", " + std::to_string(entry.cells) +
                       (entry.cells == 1 ? " cell" : " cells") + " recoloured";
            break;
        case ReportKind::kAmbiguousWrap:
            // Names the rule that was used and the option that selects the other. Wrapping at once
            // has already moved to the next row when the line end comes, so the line end moves
            // down once more and leaves a blank row.
            message += report.wrap == WrapRule::kAtOnce
                           ? ": read as wrapping at once, so a blank row follows each (--wrap=next "
                             "reads them without)"
                           : ": read as wrapping on the next character (--wrap=at-once leaves a "
                             "blank row after each)";
            break;
        default:
            break;
    }
    message += Place(entry);
    if (!entry.example.empty()) message += " (" + entry.example + ")";
    return message;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char character : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character below.
        auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            out += '\\';
            out += character;
        } else if (byte < 0x20) {
            // An escape takes six characters and the closing zero.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += character;
        }
    }
    out += '"';
}

// Writes the separator and the key; the caller must append the value next. The first field of an
// object has to pass true, or the object would open with a comma.
void AppendJsonField(std::string& out, std::string_view name, bool first = false) {
    if (!first) out += ", ";
    AppendJsonString(out, name);
    out += ": ";
}

void AppendSauceJson(std::string& out, const SauceRecord& sauce) {
    out += '{';
    AppendJsonField(out, "title", true);
    AppendJsonString(out, GlyphText(sauce.title));
    AppendJsonField(out, "author");
    AppendJsonString(out, GlyphText(sauce.author));
    AppendJsonField(out, "group");
    AppendJsonString(out, GlyphText(sauce.group));
    AppendJsonField(out, "date");
    AppendJsonString(out, GlyphText(sauce.date));
    AppendJsonField(out, "fileSize");
    out += std::to_string(sauce.fileSize);
    AppendJsonField(out, "dataType");
    out += std::to_string(sauce.dataType);
    AppendJsonField(out, "fileType");
    out += std::to_string(sauce.fileType);
    AppendJsonField(out, "width");
    out += std::to_string(SauceWidth(sauce));
    AppendJsonField(out, "rows");
    // The second type field holds a number of lines only for character art; other data types use
    // it differently, so they report 0.
    out += std::to_string(IsCharacterArt(sauce) ? sauce.typeInfo[1] : 0);
    AppendJsonField(out, "iceColours");
    out += SauceIceColours(sauce) ? "true" : "false";
    AppendJsonField(out, "letterSpacing");
    AppendJsonString(out, LetterSpacingName(SauceLetterSpacing(sauce)));
    AppendJsonField(out, "aspectRatio");
    AppendJsonString(out, AspectRatioName(SauceAspectRatio(sauce)));
    AppendJsonField(out, "font");
    AppendJsonString(out, GlyphText(sauce.font));
    AppendJsonField(out, "comments");
    out += '[';
    for (std::size_t i = 0; i < sauce.comments.size(); ++i) {
        if (i > 0) out += ", ";
        AppendJsonString(out, GlyphText(sauce.comments[i]));
    }
    out += "]}";
}

// Called once for the losses and once for the notes; IsLoss puts each counted kind in exactly one
// of the two arrays.
void AppendEntriesJson(std::string& out, const ImportReport& report, bool losses) {
    out += '[';
    // Tracks entries written, not the index: the kinds at the start may be skipped, and a comma
    // must not then open the array.
    bool first = true;
    for (int index = 0; index < kReportKinds; ++index) {
        auto kind = static_cast<ReportKind>(index);
        const ReportEntry& entry = EntryOf(report, kind);
        if (entry.count == 0 || IsLoss(kind) != losses) continue;
        if (!first) out += ", ";
        first = false;
        out += '{';
        AppendJsonField(out, "kind", true);
        AppendJsonString(out, TextOf(kind).name);
        AppendJsonField(out, "count");
        out += std::to_string(entry.count);
        if (entry.row != 0) {
            AppendJsonField(out, "row");
            out += std::to_string(entry.row);
            AppendJsonField(out, "column");
            out += std::to_string(entry.column);
        }
        if (kind == ReportKind::kMergedColours) {
            AppendJsonField(out, "cells");
            out += std::to_string(entry.cells);
        }
        if (!entry.example.empty()) {
            AppendJsonField(out, "example");
            AppendJsonString(out, entry.example);
        }
        AppendJsonField(out, "message");
        AppendJsonString(out, MessageOf(report, kind));
        out += '}';
    }
    out += ']';
}

}  // namespace

// The enumerator order decides: kinds before kAmbiguousWrap are losses, it and those after it are
// notes. Where a new kind is inserted thus settles its array in the JSON and whether HasLosses
// sees it.
bool IsLoss(ReportKind kind) {
    return static_cast<int>(kind) < static_cast<int>(ReportKind::kAmbiguousWrap);
}

ReportEntry& EntryOf(ImportReport& report, ReportKind kind) {
    return report.entries[static_cast<std::size_t>(kind)];
}

const ReportEntry& EntryOf(const ImportReport& report, ReportKind kind) {
    return report.entries[static_cast<std::size_t>(kind)];
}

// Adds to a kind's count and returns whether it was zero before. Only the first call sets the
// place, first in order of calls and not topmost: one at row 3, column 5, then four at row 1,
// column 2 leave a count of 5 at row 3, column 5.
bool CountAt(ImportReport& report, ReportKind kind, int row, int column, std::uint64_t count) {
    ReportEntry& entry = EntryOf(report, kind);
    bool first = entry.count == 0;
    entry.count += count;
    if (first) {
        entry.row = row;
        entry.column = column;
    }
    return first;
}

// Notes do not matter here: a report with nothing but skipped control characters gives false.
bool HasLosses(const ImportReport& report) {
    for (int index = 0; index < kReportKinds; ++index) {
        auto kind = static_cast<ReportKind>(index);
        if (IsLoss(kind) && EntryOf(report, kind).count != 0) return true;
    }
    return false;
}

// One line for each counted kind, losses ahead of notes because of the enumerator order; empty
// when nothing was counted.
std::string ReportLines(const ImportReport& report, std::string_view shownInput) {
    std::string lines;
    for (int index = 0; index < kReportKinds; ++index) {
        auto kind = static_cast<ReportKind>(index);
        if (EntryOf(report, kind).count == 0) continue;
        lines += "tackimport: ";
        lines += shownInput;
        lines += ": " + MessageOf(report, kind) + "\n";
    }
    return lines;
}

// A single line of JSON with a line feed at its end; line feeds inside strings are escaped. The
// keys at this level are always present: sauce is null without a record, and losses and notes are
// empty arrays when nothing was counted.
std::string ReportJson(const ImportReport& report, std::string_view shownInput,
                       std::string_view shownOutput, bool written) {
    std::string out = "{";
    AppendJsonField(out, "input", true);
    AppendJsonString(out, shownInput);
    AppendJsonField(out, "output");
    AppendJsonString(out, shownOutput);
    AppendJsonField(out, "written");
    out += written ? "true" : "false";
    AppendJsonField(out, "form");
    AppendJsonString(out, report.form == ArtForm::kCp437 ? "cp437" : "utf8");
    AppendJsonField(out, "wrap");
    AppendJsonString(out, report.wrap == WrapRule::kAtOnce ? "at-once" : "next");
    AppendJsonField(out, "width");
    out += std::to_string(report.width);
    AppendJsonField(out, "iceColours");
    out += report.iceColours ? "true" : "false";
    AppendJsonField(out, "rows");
    out += std::to_string(report.rows);
    AppendJsonField(out, "pages");
    out += std::to_string(report.pages);
    AppendJsonField(out, "sauce");
    if (report.sauce) {
        AppendSauceJson(out, *report.sauce);
    } else {
        out += "null";
    }
    AppendJsonField(out, "losses");
    AppendEntriesJson(out, report, true);
    AppendJsonField(out, "notes");
    AppendEntriesJson(out, report, false);
    out += "}\n";
    return out;
}

// Apply this once only, to code page 437 bytes: text already in UTF-8 would have each byte of a
// longer character turned into a glyph of its own.
std::string GlyphText(std::string_view text) { return Cp437ToUtf8(text); }

}  // namespace tack
