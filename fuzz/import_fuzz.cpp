// The importer on any bytes: the first byte chooses how they are read (the
// form and the wrap named or found, the width), the rest is the art. It is
// played and written as a screen file, and then:
// - every line holds at most 255 characters, and no CR, LF or 0x1A;
// - read as the viewer reads it, a line holds no code but the writer's own:
//   the clear code in front of the first line and colour codes in the form
//   the writer writes them (no "@" of the art starts one);
// - the viewer's own pages of the file equal the pages of the rows that the
//   writer says it keeps;
// - the kept rows differ in look from the played canvas in no more cells than
//   the losses of writing report (column 80, merged colours, reserved codes),
//   and there is one row for each row of the art (at least one).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/import/rowpages.h"
#include "bulletin/screencodes.h"
#include "export/pages.h"
#include "fuzz_input.h"
#include "import/importer.h"
#include "platform/textfile.h"
#include "support/text.h"

namespace {

using namespace tack;
using fuzz::Fail;
using fuzz::Planted;

ImportOptions OptionsOf(std::uint8_t choice) {
    ImportOptions options;
    if (choice & 0x01) options.from = choice & 0x02 ? ArtForm::kUtf8 : ArtForm::kCp437;
    if (choice & 0x04) options.wrap = choice & 0x08 ? WrapRule::kNext : WrapRule::kAtOnce;
    switch ((choice >> 4) & 0x03) {
        case 1:
            options.width = 40;
            break;
        case 2:
            options.width = 132;
            break;
        case 3:
            options.width = 1 + (choice >> 6);
            break;
        default:
            break;
    }
    return options;
}

void CheckCodes(const std::vector<std::string>& lines) {
    for (std::size_t number = 0; number < lines.size(); ++number) {
        std::string_view line = lines[number];
        if (line.size() > kMaxTextLength)
            Fail("line " + std::to_string(number + 1) + " holds more than 255 characters");
        if (line.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos) {
            Fail("line " + std::to_string(number + 1) + " holds a CR, LF or 0x1A");
        }
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] != '@') {
                ++at;
                continue;
            }
            ScreenCode code = RecogniseScreenCode(line.substr(at));
            bool clear = number == 0 && at == 0 && code.kind == ScreenCodeKind::kClear &&
                         line.substr(0, 5) == kClearCode;
            bool colour = code.kind == ScreenCodeKind::kColour &&
                          line.substr(at, 4) == ColourCodeOf(code.attribute);
            if (code.kind != ScreenCodeKind::kNone && !clear && !colour) {
                Fail("line " + std::to_string(number + 1) +
                     " holds a code the writer did not mean at " + std::to_string(at + 1));
            }
            at += code.kind == ScreenCodeKind::kNone ? 1 : code.length;
        }
    }
}

Pages ViewerPages(const std::vector<std::string>& lines) {
    TextReader reader;
    AttachTextReader(reader, fuzz::FileWithBytes(CrLfLines(lines)));
    Pages pages;
    if (TakePages(reader, PageOptions{}, pages)) Fail("the viewer could not read the screen file");
    return pages;
}

void CheckPages(const ScreenLines& screen) {
    Pages actual = ViewerPages(screen.lines);
    Pages expected = testing_import::PagesOfRows(screen.kept);
    if (actual.size() != expected.size())
        Fail("the viewer pages differ from the kept rows in number");
    for (std::size_t page = 0; page < actual.size(); ++page) {
        for (std::size_t cell = 0; cell < actual[page].size(); ++cell) {
            if (!(actual[page][cell] == expected[page][cell])) {
                Fail("the viewer pages differ from the kept rows on page " +
                     std::to_string(page + 1) + " at cell " + std::to_string(cell));
            }
        }
    }
}

void CheckLosses(const Canvas& canvas, const ScreenLines& screen, const ImportReport& report) {
    if (static_cast<int>(screen.kept.size()) != std::max(1, canvas.usedRows)) {
        Fail("the rows written are not the art's rows");
    }
    std::uint64_t differing = 0;
    for (std::size_t row = 0; row < screen.kept.size(); ++row) {
        const Cell* cells = CanvasRow(canvas, static_cast<int>(row) + 1);
        for (std::size_t column = 0; column < screen.kept[row].size(); ++column) {
            Cell drawn = cells ? cells[column] : Cell{};
            if (!LookTheSame(drawn, screen.kept[row][column])) ++differing;
        }
    }
    std::uint64_t reported = EntryOf(report, ReportKind::kColumn80).count +
                             EntryOf(report, ReportKind::kMergedColours).cells +
                             EntryOf(report, ReportKind::kReservedCode).count;
    if (differing > reported) {
        Fail(std::to_string(differing) + " cells not kept that no loss reports (" +
             std::to_string(reported) + " reported)");
    }
}

// Takes out the first colour code that stands right after an "@" of the art
// (which keeps it from starting a code), as a writer that forgot it would.
void DropAtSignCode(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        for (std::size_t at = 0; at < line.size();) {
            ScreenCode code = line[at] == '@'
                                  ? RecogniseScreenCode(std::string_view(line).substr(at))
                                  : ScreenCode{};
            if (line[at] == '@' && code.kind == ScreenCodeKind::kNone &&
                RecogniseScreenCode(std::string_view(line).substr(at + 1)).kind ==
                    ScreenCodeKind::kColour) {
                line.erase(at + 1, 4);
                return;
            }
            at += code.kind == ScreenCodeKind::kNone ? 1 : code.length;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputBytes input{std::string_view(reinterpret_cast<const char*>(data), size)};
    ImportOptions options = OptionsOf(input.Byte());
    std::string_view art = input.rest;
    auto played = std::make_unique<PlayedArt>();
    ImportReport report;
    PlayBytesAsArt(art, options, *played, report);
    ScreenLines screen = ScreenLinesOf(played->player.canvas, report);
    if (Planted("long-line")) screen.lines[0] += std::string(256, 'x');
    if (Planted("stray-code")) DropAtSignCode(screen.lines);
    if (Planted("kept-differs") && !screen.kept.empty()) screen.kept.back()[0].attribute ^= 0x10;
    if (Planted("unreported-loss")) EntryOf(report, ReportKind::kColumn80).count = 0;
    CheckCodes(screen.lines);
    CheckPages(screen);
    CheckLosses(played->player.canvas, screen, report);
    return 0;
}
