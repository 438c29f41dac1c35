// Playing art: every byte of ANSI art (code page 437) or UTF-8 art acted on
// as an art viewer or a terminal would, into a canvas 80 columns wide and as
// many rows long as the art needs. Cursor moves, saves and restores, erases,
// line ends, tabs and the SGR colours act; what the canvas cannot hold is
// counted in the report as it is drawn (a cell drawn over later still
// counts). The canvas costs 2 bytes a cell and nothing for the bytes played.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/characters.h"
#include "import/colours.h"
#include "import/report.h"
#include "platform/console.h"

namespace tack {

inline constexpr int kCanvasColumns = kScreenColumns;

struct PlayOptions {
    ArtForm form = ArtForm::kCp437;
    WrapRule wrap = WrapRule::kAtOnce;
    int width = kCanvasColumns;  // the column the art wraps at; cells past 80 are cut
    bool iceColours = false;     // blink means a bright background (also ESC[?33h)
};

// Rows of 80 cells, kept in blocks so that a growing canvas never moves.
struct Canvas {
    static constexpr int kBlockRows = 256;
    using Block = std::array<Cell, kCanvasColumns * kBlockRows>;
    std::vector<std::unique_ptr<Block>> blocks;
    int allocatedRows = 0;
    // Rows that belong to the art: up to the last one that a glyph was drawn
    // on, a visible colour erased, or a line end left.
    int usedRows = 0;
};
// The 80 cells of a row (1-based); null for a row never drawn on (blank, light grey on black).
const Cell* CanvasRow(const Canvas& canvas, int row);

// A colour as the art set it, before it is made a console colour.
struct PenColour {
    enum class Kind : std::uint8_t { kDefault, kConsole, kIndexed, kRgb };
    Kind kind = Kind::kDefault;
    std::uint8_t value = 0;  // kConsole: 0-15; kIndexed: 0-255
    Rgb rgb;                 // kRgb
    bool operator==(const PenColour&) const = default;
};

struct Pen {
    enum class Intensity : std::uint8_t { kNormal, kBold, kFaint };
    PenColour foreground;
    PenColour background;
    Intensity intensity = Intensity::kNormal;
    bool blink = false;
    bool reverse = false;
    bool conceal = false;
    bool operator==(const Pen&) const = default;
};

// Losses a pen brings to every cell drawn with it.
enum PenLoss : unsigned {
    kForeground256 = 1,
    kForeground24Bit = 2,
    kBackground256 = 4,
    kBackground24Bit = 8,
    kBrightBackgroundLoss = 16,
};
struct ResolvedPen {
    std::uint8_t attribute = kStartAttribute;
    unsigned losses = 0;
};
// The console attribute of a pen: reverse swaps the two colours, then bold
// brightens and faint dims the foreground, and blink sets the blink bit (or,
// with iCE colours, brightens the background); a bright background becomes
// the nearest dark one, other colours the nearest console colour; concealed
// text takes the background's colour.
ResolvedPen ResolvePen(const Pen& pen, bool iceColours, NearestColourCache& cache);

struct Player {
    PlayOptions options;
    ImportReport* report = nullptr;
    Canvas canvas;
    bool ended = false;  // the art's end (0x1A) was met

    // The cursor, 1-based; the column runs to options.width.
    int column = 1;
    int row = 1;
    int lowestRow = 1;         // the lowest row the cursor has been on
    bool wrapPending = false;  // wrapping on the next character: column is full
    bool autowrap = true;      // ESC[?7h / ESC[?7l
    bool iceColours = false;   // ESC[?33h / ESC[?33l, or the SAUCE flag
    bool rowFilled = false;    // the last glyph filled the row: a line end now is ambiguous
    int filledRow = 0;
    int savedColumn = 1;  // CSI s / CSI u
    int savedRow = 1;
    struct SavedState {
        int column = 1;
        int row = 1;
        Pen pen;
    } savedState;  // ESC 7 / ESC 8

    Pen pen;
    ResolvedPen resolved;
    NearestColourCache colourCache;

    // The escape sequence being read.
    enum class Parse : std::uint8_t {
        kGround,
        kEscape,
        kEscapeIntermediate,
        kCsi,
        kString,
        kStringEscape
    };
    Parse parse = Parse::kGround;
    std::string sequence;  // its bytes so far (ESC left out), as far as they are kept
    bool sequenceLong = false;
    bool oscString = false;  // a string that BEL also ends

    std::string utf8Carry;  // the start of a UTF-8 character cut by the end of a piece
    struct CachedCharacter {
        char32_t codePoint = 0xFFFFFFFF;
        ArtCharacter character;
    };
    std::array<CachedCharacter, 512> characterCache;
};

// A fresh player for options, counting into report (which must outlive it).
void StartPlaying(Player& player, const PlayOptions& options, ImportReport& report);
// Plays the next piece of the art; a piece may end anywhere, even inside an
// escape sequence or a UTF-8 character. Returns false once the art has ended
// (at its first 0x1A), after which further pieces are not looked at.
bool PlayArt(Player& player, std::string_view bytes);
// The end of the art: an unfinished sequence or character counts as skipped.
void FinishPlaying(Player& player);

}  // namespace tack
