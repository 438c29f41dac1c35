// The import run: ANSI art or UTF-8 art read, played into a canvas and
// written as a screen file that the viewer shows as the art was drawn, with
// everything the screen file could not keep reported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/player.h"
#include "import/report.h"
#include "import/screenwriter.h"
#include "platform/bytefile.h"

namespace tack {

enum class ReportFormat { kText, kJson };

struct ImportOptions {
    std::string input;   // as given; "-" is standard input
    std::string output;  // as given, or INPUT with the extension .SCR; "-" is standard output
    std::optional<ArtForm> from;   // --from; else from the SAUCE record and the bytes
    std::optional<WrapRule> wrap;  // --wrap; else at once for code page 437, next for UTF-8
    std::optional<int> width;      // --width; else the SAUCE record's, else 80
    ReportFormat report = ReportFormat::kText;
    std::string reportFile;  // --report-file; empty: standard error (text) or output (JSON)
    bool strict = false;     // any loss: exit 1 and nothing written
    bool help = false;
    bool version = false;
};

inline constexpr int kLargestWidth = 65535;

// Reads the arguments after the program name, options anywhere among the
// names. Returns "" or what is wrong with them.
std::string ReadImportArguments(const std::vector<std::string>& arguments, ImportOptions& options);

// The screen file's name when none is given: INPUT with its extension (of
// the last part of the path) replaced by, or else followed by, ".SCR".
std::string DefaultOutputName(std::string_view input);

// How the art of a file is to be read, from what its bytes say.
struct ArtReading {
    std::uint64_t end = 0;  // the art is the bytes before it (a 0x1A may end it sooner)
    PlayOptions play;
    std::optional<SauceRecord> sauce;
};

// Whether bytes are valid UTF-8 holding at least one character outside
// ASCII, read a piece at a time up to the first 0x1A.
struct Utf8Scan {
    bool valid = true;
    bool beyondAscii = false;
    std::string carry;   // a character cut by the end of the last piece
    bool ended = false;  // a 0x1A was met: the art ends there
};
void ScanUtf8(Utf8Scan& scan, std::string_view piece);
// True when everything scanned is UTF-8 with something beyond ASCII.
bool FinishUtf8Scan(Utf8Scan& scan);
bool LooksLikeUtf8(std::string_view bytes);

// Where the art ends: at the first 0x1A (firstEnd, if one stands before the
// comment block or record), else where the SAUCE record's FileSize says
// (when it says and that is not past the record), else before the record.
std::uint64_t ArtEnd(const ArtExtent& extent, std::optional<std::uint64_t> firstEnd);
// The options to play the art by: the command line's, else what the SAUCE
// record says, else what the bytes look like (utf8: LooksLikeUtf8 of them).
PlayOptions PlayOptionsFor(const ImportOptions& options, const std::optional<SauceRecord>& sauce,
                           bool utf8);

// A whole import over bytes in memory (what RunImport does between reading
// and writing): how they are read (options as on the command line), the
// canvas they draw, the report so far.
struct PlayedArt {
    ArtReading reading;
    Player player;
};
void PlayBytesAsArt(std::string_view bytes, const ImportOptions& options, PlayedArt& played,
                    ImportReport& report);

// The rows of a canvas's screen file: those that belong to the art, at least one.
int ScreenRowsOf(const Canvas& canvas);
// The line of the canvas's next row (writing.rows + 1); the losses of writing counted in report.
void WriteCanvasRow(ScreenWriting& writing, const Canvas& canvas, WrittenRow& written,
                    ImportReport& report);

// Every line of the screen file of a played canvas (without CR LF) and the
// rows the viewer shows.
struct ScreenLines {
    std::vector<std::string> lines;
    std::vector<RowCells> kept;
};
ScreenLines ScreenLinesOf(const Canvas& canvas, ImportReport& report);

// The whole run after the arguments were read. Messages for standard error
// are appended to messages, each line ended by "\n". Returns the exit code:
// 0 when the screen file was written, 1 for an input that cannot be opened,
// unusable names, or losses under --strict; otherwise the DOS error of the
// failed file operation.
int RunImport(const ImportOptions& options, std::string& messages);

}  // namespace tack
