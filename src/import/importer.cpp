/*
 * Turns character art into a screen file and a report of what was lost. ReadImportArguments checks
 * the command line; RunImport then finds where the art ends and how to play it, plays it piece by
 * piece onto a Player's canvas, writes the canvas row by row and gives the report. The
 * ImportReport gathers counts along the way, so it is started before playing and given out last.
 * PlayBytesAsArt and ScreenLinesOf do the same for bytes in memory, through the same decisions in
 * ArtEnd, PlayOptionsFor and WriteCanvasRow.
 */
#include "import/importer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "export/arguments.h"
#include "export/names.h"
#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace tack {

namespace {

// The reading loops below hold one piece of 64 KiB at a time, whatever the size of the art.
constexpr std::size_t kPieceSize = 1 << 16;
// The DOS end-of-file character, 0x1A.
constexpr char kEndOfArt = 26;

std::string ShownInput(const ImportOptions& options) {
    return ShownArgumentOr(options.input, "standard input");
}

std::string ShownOutput(const ImportOptions& options) {
    return ShownArgumentOr(options.output, "standard output");
}

std::string ShownReportFile(const ImportOptions& options) {
    return ShownArgumentOr(options.reportFile, "standard output");
}

// An empty path is how standard output is passed on to CreateTextWriter.
FsPath OutputPath(std::string_view name) {
    return name == kStandardStream ? FsPath{} : ArgumentPath(name);
}

std::string FailureLines(std::string_view name, const Failure& failure) {
    return tack::FailureLines("tackimport", name, failure);
}

// Words must match exactly, lower case included. No value means an unknown word, from which
// ReadImportArguments makes its message; the next two functions work alike.
std::optional<ArtForm> FormOfWord(std::string_view word) {
    if (word == "cp437") return ArtForm::kCp437;
    if (word == "utf8") return ArtForm::kUtf8;
    return std::nullopt;
}

std::optional<WrapRule> WrapOfWord(std::string_view word) {
    if (word == "at-once") return WrapRule::kAtOnce;
    if (word == "next") return WrapRule::kNext;
    return std::nullopt;
}

std::optional<ReportFormat> ReportOfWord(std::string_view word) {
    if (word == "text") return ReportFormat::kText;
    if (word == "json") return ReportFormat::kJson;
    return std::nullopt;
}

std::optional<int> WidthOfWord(std::string_view word) {
    // At most five digits go on, so std::stoi meets no sign or letter and cannot overflow: the
    // largest value is 99999. Leading zeros count as digits, so 00080 is 80 but 000080 is refused.
    if (word.empty() || word.size() > 5 ||
        word.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int width = std::stoi(std::string(word));
    if (width < 1 || width > kLargestWidth) return std::nullopt;
    return width;
}

// Takes over the names and returns what is wrong with them, or an empty text. The screen file's
// name is settled before the last test, which compares where the two outputs go.
std::string CheckNames(ImportOptions& options, std::vector<std::string>& names) {
    if (names.empty() || names.size() > 2)
        return "an art file (and at most a screen file) is needed";
    options.input = names[0];
    if (names.size() == 2) {
        options.output = names[1];
    } else if (options.input == kStandardStream) {
        // Without a file name there is nothing to derive the screen file's name from.
        return "standard input as the art needs a screen file's name ('-' for standard output)";
    } else {
        options.output = DefaultOutputName(options.input);
    }
    if (options.input.empty() || options.output.empty()) return "a file name is empty";
    // JSON without --report-file goes to standard output, while text without it joins the messages
    // (GiveReport), so only JSON collides by default. An explicit '-' collides in both formats.
    bool jsonToOutput = options.report == ReportFormat::kJson && options.reportFile.empty();
    if (options.output == kStandardStream &&
        (jsonToOutput || options.reportFile == kStandardStream)) {
        return "the screen file and the report cannot both go to standard output; give "
               "--report-file";
    }
    return {};
}

// ---- Reading the art ----

int ReadFailure(const ImportOptions& options, int error, std::string& messages) {
    messages += FailureLines(ShownInput(options), Failure{error, kPlaceImportRead});
    return error;
}

// The first 0x1A of the bytes before end, if any.
int FindFirstEnd(ByteReader& reader, std::uint64_t end, std::optional<std::uint64_t>& found) {
    std::string piece;
    for (std::uint64_t at = 0; at < end; at += piece.size()) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, end - at));
        if (int error = ReadBytesAt(reader, at, count, piece)) return error;
        // Nothing came although end was not reached; without the break, at would stand still and
        // the loop would not finish.
        if (piece.empty()) break;
        if (const void* mark = std::memchr(piece.data(), kEndOfArt, piece.size())) {
            // The place in the piece becomes one in the file: byte 10 of the piece at 65536 is
            // 65546.
            found = at + static_cast<std::uint64_t>(static_cast<const char*>(mark) - piece.data());
            return 0;
        }
    }
    return 0;
}

// Feeds the file to ScanUtf8 until an invalid byte or a 0x1A settles the answer or end is reached.
// The scan remembers a character cut by a piece boundary, so the pieces need not end between
// characters.
int ScanFileUtf8(ByteReader& reader, std::uint64_t end, bool& utf8) {
    Utf8Scan scan;
    std::string piece;
    for (std::uint64_t at = 0; at < end && scan.valid && !scan.ended; at += piece.size()) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, end - at));
        if (int error = ReadBytesAt(reader, at, count, piece)) return error;
        if (piece.empty()) break;
        ScanUtf8(scan, piece);
    }
    utf8 = FinishUtf8Scan(scan);
    return 0;
}

// Notes and losses that the SAUCE record itself brings.
void ReportSauce(const SauceRecord& sauce, ImportReport& report) {
    // For other data types the font, spacing and aspect fields are not looked at.
    if (!IsCharacterArt(sauce)) {
        CountAt(report, ReportKind::kOtherDataType, 0, 0);
        return;
    }
    if (!IsCodePage437Font(sauce.font)) CountAt(report, ReportKind::kFont, 0, 0);
    // The pictures of a screen file draw letters 8 pixels wide with square
    // pixels; other wishes are noted.
    LetterSpacing spacing = SauceLetterSpacing(sauce);
    if (spacing == LetterSpacing::kNinePixels || spacing == LetterSpacing::kUnknown) {
        CountAt(report, ReportKind::kLetterSpacing, 0, 0);
    }
    AspectRatio ratio = SauceAspectRatio(sauce);
    if (ratio == AspectRatio::kStretched || ratio == AspectRatio::kUnknown) {
        CountAt(report, ReportKind::kAspectRatio, 0, 0);
    }
}

// Copies the settings in use, so the play options must be decided before; playing adds its counts
// afterwards.
void StartReport(const ArtReading& reading, ImportReport& report) {
    report.form = reading.play.form;
    report.wrap = reading.play.wrap;
    report.width = reading.play.width;
    report.iceColours = reading.play.iceColours;
    report.sauce = reading.sauce;
    if (reading.sauce) ReportSauce(*reading.sauce, report);
}

// What the viewer shows of the first pages; the SAUCE record's own bytes are not art.
int ReadArt(ByteReader& reader, const ImportOptions& options, ArtReading& reading,
            std::string& messages) {
    std::string tail;
    // The smaller of the two, so that the subtraction below cannot go under 0 for a file shorter
    // than kLargestTail.
    std::uint64_t tailSize = std::min<std::uint64_t>(reader.size, kLargestTail);
    if (int error =
            ReadBytesAt(reader, reader.size - tailSize, static_cast<std::size_t>(tailSize), tail)) {
        return ReadFailure(options, error, messages);
    }
    ArtExtent extent = FindArtExtent(tail, reader.size);
    std::optional<std::uint64_t> firstEnd;
    // Only a declared size that is not 0 and lies before metaStart matters to ArtEnd. Otherwise it
    // gives metaStart with or without a 0x1A, and searching the whole file for one is spared.
    bool fileSizeCounts =
        extent.sauce && extent.sauce->fileSize != 0 && extent.sauce->fileSize < extent.metaStart;
    if (fileSizeCounts) {
        if (int error = FindFirstEnd(reader, extent.metaStart, firstEnd)) {
            return ReadFailure(options, error, messages);
        }
    }
    reading.end = ArtEnd(extent, firstEnd);
    reading.sauce = extent.sauce;
    bool utf8 = false;
    // --from or a SAUCE record decides the form in PlayOptionsFor, so the bytes are scanned only
    // when both are absent. The scan runs up to reading.end, which must be set by then.
    if (!options.from && !extent.sauce) {
        if (int error = ScanFileUtf8(reader, reading.end, utf8)) {
            return ReadFailure(options, error, messages);
        }
    }
    reading.play = PlayOptionsFor(options, extent.sauce, utf8);
    return 0;
}

int PlayFile(ByteReader& reader, const ImportOptions& options, const ArtReading& reading,
             Player& player, std::string& messages) {
    std::string piece;
    for (std::uint64_t at = 0; at < reading.end; at += piece.size()) {
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, reading.end - at));
        if (int error = ReadBytesAt(reader, at, count, piece)) {
            return ReadFailure(options, error, messages);
        }
        // When PlayArt returns false, the rest of the file is not read.
        if (piece.empty() || !PlayArt(player, piece)) break;
    }
    // Runs after an early stop too, but not after a read error.
    FinishPlaying(player);
    return 0;
}

// ---- Writing ----

// A report to its file (or standard output); 0 or the DOS error, reported.
int WriteReportFile(const ImportOptions& options, std::string_view text, std::string& messages) {
    auto writer = std::make_unique<TextWriter>();
    bool toOutput = options.reportFile.empty() || options.reportFile == kStandardStream;
    std::string shown = toOutput ? "standard output" : ShownReportFile(options);
    FsPath path = toOutput ? FsPath{} : ArgumentPath(options.reportFile);
    // Create, write and commit must come in this order. The first failure ends the work, and each
    // step names its own place in the message.
    if (int error = CreateTextWriter(*writer, path, CreatedName::kExact)) {
        messages += FailureLines(shown, Failure{error, kPlaceImportReportCreate, writer->refusal});
        return error;
    }
    if (int error = WriteText(*writer, text)) {
        messages += FailureLines(shown, Failure{error, kPlaceImportReportWrite});
        return error;
    }
    if (int error = CommitTextWriter(*writer)) {
        messages += FailureLines(shown, Failure{error, kPlaceImportReportCommit});
        return error;
    }
    return 0;
}

int GiveReport(const ImportOptions& options, const ImportReport& report, bool written,
               std::string& messages) {
    std::string shownInput = ShownInput(options);
    // Only the JSON form is told whether a screen file was written; the text form does not depend
    // on it.
    if (options.report == ReportFormat::kJson) {
        return WriteReportFile(
            options, ReportJson(report, shownInput, ShownOutput(options), written), messages);
    }
    std::string lines = ReportLines(report, shownInput);
    // A '-' as the report file is not empty, so it goes on to WriteReportFile and from there to
    // standard output.
    if (options.reportFile.empty()) {
        messages += lines;
        return 0;
    }
    return WriteReportFile(options, lines, messages);
}

int WriteScreenFile(const ImportOptions& options, const Canvas& canvas, ImportReport& report,
                    std::string& messages) {
    auto writer = std::make_unique<TextWriter>();
    std::string shown = ShownOutput(options);
    // Exactly the name given: a file that differs in letter case is not replaced.
    if (int error = CreateTextWriter(*writer, OutputPath(options.output), CreatedName::kExact)) {
        messages += FailureLines(shown, Failure{error, kPlaceImportCreate, writer->refusal});
        return error;
    }
    ShowAsGlyphsOnTerminal(*writer);
    // ScreenWriting carries the state from row to row, so one object serves the whole file.
    ScreenWriting writing;
    WrittenRow written;
    for (int row = 1, rows = ScreenRowsOf(canvas); row <= rows; ++row) {
        WriteCanvasRow(writing, canvas, written, report);
        if (int error = WriteTextLine(*writer, written.line)) {
            messages += FailureLines(shown, Failure{error, kPlaceImportWrite});
            return error;  // the unfinished file is removed, an old one stays
        }
    }
    if (int error = CommitTextWriter(*writer)) {
        messages += FailureLines(shown, Failure{error, kPlaceImportCommit});
        return error;
    }
    return 0;
}

// The losses of writing, counted without writing.
void CountWritingLosses(const Canvas& canvas, ImportReport& report) {
    // Makes the same calls as WriteScreenFile and drops the lines, so the losses counted are those
    // that writing would bring.
    ScreenWriting writing;
    WrittenRow written;
    for (int row = 1, rows = ScreenRowsOf(canvas); row <= rows; ++row) {
        WriteCanvasRow(writing, canvas, written, report);
    }
}

}  // namespace

// Replaces the extension, or adds one where there is none: LOGO.ANS and LOGO both give LOGO.SCR.
// std::min covers a point past the end of the name.
std::string DefaultOutputName(std::string_view input) {
    return std::string(input.substr(0, std::min(ExtensionPoint(input), input.size()))) + ".SCR";
}

// Takes the next bytes of a text that may be cut anywhere. Between calls carry holds the first
// bytes of an unfinished character. Once the scan has ended or become invalid, further calls do
// nothing.
void ScanUtf8(Utf8Scan& scan, std::string_view piece) {
    if (scan.ended || !scan.valid) return;
    std::size_t mark = piece.find(kEndOfArt);
    // Only what stands before the 0x1A is judged, so data behind it cannot change the verdict.
    if (mark != std::string_view::npos) {
        piece = piece.substr(0, mark);
        scan.ended = true;
    }
    std::string joined;
    if (!scan.carry.empty()) {
        // A character has at most four bytes and carry holds at least one, so three more are
        // enough to finish it.
        joined = scan.carry + std::string(piece.substr(0, 3));
        Utf8Front front = DecodeUtf8Front(joined);
        // The piece was too short to finish the character and is wholly contained in joined, so
        // all of it is carried on. Pieces of a single byte work this way too.
        if (front.kind == Utf8Front::Kind::kCut && joined.size() < 4 && piece.size() < 3) {
            scan.carry = joined;
            return;
        }
        if (front.kind != Utf8Front::Kind::kValid) {
            scan.valid = false;
            return;
        }
        scan.beyondAscii = true;
        // Only the bytes that finish the character leave the piece. With E2 94 in carry and a
        // piece starting with 80 the length is 3, so 3 - 2 = 1 byte goes.
        piece.remove_prefix(front.length - scan.carry.size());
        scan.carry.clear();
    }
    std::size_t at = 0;
    while (at < piece.size()) {
        // ASCII is passed over without setting beyondAscii, as it says nothing about the form.
        if (static_cast<unsigned char>(piece[at]) < 0x80) {
            ++at;
            continue;
        }
        Utf8Front front = DecodeUtf8Front(piece.substr(at));
        if (front.kind == Utf8Front::Kind::kCut) {
            // The character runs over the end of the piece; its first bytes wait for the next
            // call.
            scan.carry.assign(piece.substr(at));
            return;
        }
        if (front.kind == Utf8Front::Kind::kInvalid) {
            scan.valid = false;
            return;
        }
        scan.beyondAscii = true;
        at += front.length;
    }
}

// Bytes left in carry are a character cut off at the end, which makes the text invalid. Pure ASCII
// gives false as well, so without --from and SAUCE it plays as code page 437, with the wrap rule
// of that form.
bool FinishUtf8Scan(Utf8Scan& scan) {
    if (!scan.carry.empty()) scan.valid = false;
    return scan.valid && scan.beyondAscii;
}

bool LooksLikeUtf8(std::string_view bytes) {
    Utf8Scan scan;
    ScanUtf8(scan, bytes);
    return FinishUtf8Scan(scan);
}

// With metaStart 1000 and a declared size of 900, no 0x1A gives 900 and one at byte 950 gives
// 1000. A declared size of 0, or of 1000 and more, is ignored.
std::uint64_t ArtEnd(const ArtExtent& extent, std::optional<std::uint64_t> firstEnd) {
    if (firstEnd && *firstEnd < extent.metaStart)
        return extent.metaStart;  // the player stops there
    if (extent.sauce && extent.sauce->fileSize != 0 && extent.sauce->fileSize < extent.metaStart) {
        return extent.sauce->fileSize;
    }
    return extent.metaStart;
}

// The user's options go before the SAUCE record, and the record before the guess from the bytes.
PlayOptions PlayOptionsFor(const ImportOptions& options, const std::optional<SauceRecord>& sauce,
                           bool utf8) {
    PlayOptions play;
    play.form = options.from ? *options.from
                : sauce      ? ArtForm::kCp437
                : utf8       ? ArtForm::kUtf8
                             : ArtForm::kCp437;
    // Depends on the form just chosen, so the form must be set first.
    play.wrap = options.wrap                   ? *options.wrap
                : play.form == ArtForm::kCp437 ? WrapRule::kAtOnce
                                               : WrapRule::kNext;
    int sauceWidth = sauce ? SauceWidth(*sauce) : 0;
    // A SAUCE width of 0 or less counts as none given.
    play.width = options.width ? *options.width : sauceWidth > 0 ? sauceWidth : kCanvasColumns;
    // False without a record; no option sets it.
    play.iceColours = sauce && SauceIceColours(*sauce);
    return play;
}

// Does in memory what ReadArt, StartReport and PlayFile do for a file. The report's rows and pages
// are not set here; ScreenLinesOf fills them in.
void PlayBytesAsArt(std::string_view bytes, const ImportOptions& options, PlayedArt& played,
                    ImportReport& report) {
    std::string_view tail = bytes.substr(bytes.size() - std::min(bytes.size(), kLargestTail));
    ArtExtent extent = FindArtExtent(tail, bytes.size());
    std::optional<std::uint64_t> firstEnd;
    std::size_t mark = bytes.substr(0, extent.metaStart).find(kEndOfArt);
    if (mark != std::string_view::npos) firstEnd = mark;
    played.reading.end = ArtEnd(extent, firstEnd);
    played.reading.sauce = extent.sauce;
    std::string_view art = bytes.substr(0, played.reading.end);
    bool utf8 = !options.from && !extent.sauce && LooksLikeUtf8(art);
    played.reading.play = PlayOptionsFor(options, extent.sauce, utf8);
    StartReport(played.reading, report);
    StartPlaying(played.player, played.reading.play, report);
    PlayArt(played.player, art);
    FinishPlaying(played.player);
}

// Art that draws nothing still makes a screen of one row.
int ScreenRowsOf(const Canvas& canvas) { return std::max(1, canvas.usedRows); }

// The row comes from writing.rows and not from the caller's counter, so rows must be written in
// order, with one ScreenWriting from the first on. The row after the last is asked for too, with
// hasNext false, so CanvasRow has to accept it.
void WriteCanvasRow(ScreenWriting& writing, const Canvas& canvas, WrittenRow& written,
                    ImportReport& report) {
    int row = writing.rows + 1;
    bool hasNext = row < ScreenRowsOf(canvas);
    WriteRowLine(writing, CanvasRow(canvas, row), CanvasRow(canvas, row + 1), hasNext, written,
                 report);
}

ScreenLines ScreenLinesOf(const Canvas& canvas, ImportReport& report) {
    ScreenLines screen;
    ScreenWriting writing;
    WrittenRow written;
    for (int row = 1, rows = ScreenRowsOf(canvas); row <= rows; ++row) {
        WriteCanvasRow(writing, canvas, written, report);
        // Copied, because the next row reuses written.
        screen.lines.push_back(written.line);
        screen.kept.push_back(written.kept);
    }
    report.rows = ScreenRowsOf(canvas);
    report.pages = PagesOfRows(report.rows);
    return screen;
}

// Returns an empty text on success, else the message for the user. A repeated option overwrites
// the earlier value, so the last one counts.
std::string ReadImportArguments(const std::vector<std::string>& arguments, ImportOptions& options) {
    enum : int {
        kFrom = kFirstLongOption,
        kWrap,
        kWidth,
        kReport,
        kReportFile,
        kStrict,
        kHelp,
        kVersion
    };
    // The entry of nulls marks the end of the table, as getopt_long expects.
    static const option kLongOptions[] = {
        {"from", required_argument, nullptr, kFrom},
        {"wrap", required_argument, nullptr, kWrap},
        {"width", required_argument, nullptr, kWidth},
        {"report", required_argument, nullptr, kReport},
        {"report-file", required_argument, nullptr, kReportFile},
        {"strict", no_argument, nullptr, kStrict},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    OptionReader reader("tackimport", arguments, kLongOptions);
    for (ReadOption read; NextOption(reader, read);) {
        switch (read.code) {
            case kFrom:
                options.from = FormOfWord(read.value);
                if (!options.from) {
                    return "--from takes cp437 or utf8, not " + QuotedText(read.value);
                }
                break;
            case kWrap:
                options.wrap = WrapOfWord(read.value);
                if (!options.wrap) {
                    return "--wrap takes at-once or next, not " + QuotedText(read.value);
                }
                break;
            case kWidth:
                options.width = WidthOfWord(read.value);
                if (!options.width) {
                    return "--width takes a number of columns from 1 to 65535, not " +
                           QuotedText(read.value);
                }
                break;
            case kReport: {
                std::optional<ReportFormat> format = ReportOfWord(read.value);
                if (!format) return "--report takes text or json, not " + QuotedText(read.value);
                options.report = *format;
                break;
            }
            case kReportFile:
                options.reportFile = read.value;
                // Refused here, because an empty reportFile later means that the option was not
                // given.
                if (options.reportFile.empty()) return "a file name is empty";
                break;
            case kStrict:
                options.strict = true;
                break;
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
        }
    }
    // Comes before the test for --help, so a problem is reported even if help was asked for.
    if (!reader.problem.empty()) return reader.problem;
    // These two need no file names, so the names are not checked.
    if (options.help || options.version) return {};
    return CheckNames(options, reader.names);
}

// Returns the exit code: 0 for success; 1 for art that cannot be opened, a screen file that is the
// art itself, or losses refused; else the error of the step that failed.
int RunImport(const ImportOptions& options, std::string& messages) {
    // The reader and the player hold large buffers: on the heap, where
    // running out of memory is a failed allocation (runtime error 203).
    auto reader = std::make_unique<ByteReader>();
    bool fromInput = options.input == kStandardStream;
    if (int error = OpenByteReader(*reader, fromInput ? FsPath{} : ArgumentPath(options.input))) {
        messages +=
            "tackimport: " + ShownInput(options) + ": " + std::string(FailureReason(error)) + "\n";
        return 1;
    }
    // Must come before the screen file is created, and needs the reader open. Standard output has
    // no name to compare.
    if (options.output != kStandardStream && NamesReaderFile(*reader, OutputPath(options.output))) {
        messages += "tackimport: " + ShownOutput(options) +
                    ": is the art being imported; name another screen file\n";
        return 1;
    }
    // ReadArt looks at the end first and PlayFile goes back to the start, so the input has to be
    // at hand at any position.
    if (int error = KeepWholeInput(*reader)) {
        messages += FailureLines("a temporary file", Failure{error, kPlaceImportSpool});
        return error;
    }
    auto reading = std::make_unique<ArtReading>();
    if (int exitCode = ReadArt(*reader, options, *reading, messages)) return exitCode;
    auto report = std::make_unique<ImportReport>();
    StartReport(*reading, *report);
    auto player = std::make_unique<Player>();
    StartPlaying(*player, reading->play, *report);
    if (int exitCode = PlayFile(*reader, options, *reading, *player, messages)) return exitCode;
    CloseByteReader(*reader);
    // A reference into the player, which therefore has to live until the writing is done.
    const Canvas& canvas = player->canvas;
    // Known only after everything is played, and needed by the strict report as well.
    report->rows = ScreenRowsOf(canvas);
    report->pages = PagesOfRows(report->rows);

    if (options.strict) {
        // Losses arise in writing as well as in playing, so both are counted before HasLosses
        // decides and before a screen file is created.
        CountWritingLosses(canvas, *report);
        if (HasLosses(*report)) {
            int error = GiveReport(options, *report, false, messages);
            messages += "tackimport: " + ShownInput(options) +
                        ": nothing written: --strict refuses the losses reported\n";
            // If the report itself could not be given, its error goes before the plain 1.
            return error != 0 ? error : 1;
        }
    }
    ImportReport writingReport;  // under --strict the losses were counted already
    if (int error =
            WriteScreenFile(options, canvas, options.strict ? writingReport : *report, messages)) {
        // After a failed screen file no report is given, only the failure message.
        return error;
    }
    // Comes after the commit in WriteScreenFile, so that the true passed for written holds.
    return GiveReport(options, *report, true, messages);
}

}  // namespace tack
