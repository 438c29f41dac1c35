#include "export/textexport.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <span>
#include <vector>

#include "export/names.h"
#include "export/pages.h"
#include "export/screenfile.h"
#include "export/textforms.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace tack {

std::string TitleOf(const ExportOptions& options, const ScreenCells& firstPage) {
    std::string title = options.title ? *options.title : PageTitle(firstPage);
    if (title.empty() && *options.format == ExportFormat::kHtml) {
        title = options.screenFile == kStandardStream
                    ? "Bulletin"
                    : ShownName(ArgumentPath(BaseName(options.screenFile)));
    }
    return title;
}

HtmlHead HeadOf(const ExportOptions& options, const std::string& title) {
    return HtmlHead{title, options.author, options.language ? *options.language : "en"};
}

namespace {

// The SAUCE date of the screen file opened at screenPath: the local date of
// its last change, or of now for standard input (no path).
std::string DateOf(const FsPath& screenPath) {
    std::time_t when = std::time(nullptr);
    struct stat status {};
    if (!screenPath.bytes.empty() && stat(screenPath.bytes.c_str(), &status) == 0) {
        when = status.st_mtime;
    }
    return SauceDate(when);
}

// The text forms, page by page (or row by row) as the viewer gives them.
struct TextExport {
    const ExportOptions* options = nullptr;
    TextWriter writer;
    std::string chunk;                           // the next bytes to write
    std::uint8_t ansiColours = kStartAttribute;  // in force after the art written so far
    std::size_t bytes = 0;                       // written so far
    int rows = 0;                                // written so far
    int pages = 0;
    std::string title;
    FsPath screenPath;  // the screen file as opened; empty for standard input
};

ExportFormat FormatOf(const TextExport& text) { return *text.options->format; }

std::string ShownOutput(const ExportOptions& options) {
    return ShownArgumentOr(options.outFile, "standard output");
}

int WriteChunk(TextExport& text, std::string& report) {
    if (int error = WriteText(text.writer, text.chunk)) {
        report += FailureReport(ShownOutput(*text.options), Failure{error, kPlaceExportWrite});
        return error;
    }
    text.bytes += text.chunk.size();
    text.chunk.clear();
    return 0;
}

void AppendStart(TextExport& text) {
    switch (FormatOf(text)) {
        case ExportFormat::kAnsi:
            text.chunk += kAnsiStart;
            break;
        case ExportFormat::kHtml:
            text.chunk += HtmlStart(HeadOf(*text.options, text.title));
            if (text.options->scroll) text.chunk += HtmlPageStart(1);
            break;
        default:
            break;
    }
}

// Rows of a page, or rows of the long page.
void AppendRows(TextExport& text, std::span<const Cell> cells) {
    switch (FormatOf(text)) {
        case ExportFormat::kAnsi:
            AppendAnsiRows(text.chunk, cells, text.ansiColours);
            break;
        case ExportFormat::kUtf8:
            AppendUtf8Rows(text.chunk, cells);
            break;
        case ExportFormat::kHtml:
            AppendHtmlRows(text.chunk, cells);
            break;
        default:
            break;
    }
    text.rows += static_cast<int>(cells.size() / kScreenColumns);
}

void AppendPage(TextExport& text, const ScreenCells& page) {
    bool html = FormatOf(text) == ExportFormat::kHtml;
    ++text.pages;
    if (html) text.chunk += HtmlPageStart(text.pages);
    AppendRows(text, page);
    if (html) text.chunk += kHtmlPageEnd;
}

void AppendEnd(TextExport& text) {
    const ExportOptions& options = *text.options;
    if (FormatOf(text) == ExportFormat::kHtml) {
        if (options.scroll) text.chunk += kHtmlPageEnd;
        text.chunk += kHtmlEnd;
    }
    if (options.sauce) {
        int lines = std::min(text.rows, 0xFFFF);
        SauceFields fields{text.title, options.author, options.group, DateOf(text.screenPath)};
        text.chunk += SauceRecord(fields, text.bytes + text.chunk.size(), lines);
    }
}

void TakeTitle(TextExport& text, const ScreenCells& firstPage) {
    text.title = TitleOf(*text.options, firstPage);
}

int ReadFailure(const TextExport& text, const Failure& failure, std::string& report) {
    report += FailureReport(ShownScreenFile(*text.options), failure);
    return failure.code;
}

int WritePages(TextExport& text, TextReader& reader, std::string& report) {
    PageTaking taking;
    ScreenCells page;
    Failure failure;
    bool first = true;
    for (;;) {
        switch (
            TakeNextPage(reader, PageOptions{text.options->withPrompt}, taking, page, failure)) {
            case TakeStep::kTaken:
                if (first) {
                    TakeTitle(text, page);
                    AppendStart(text);
                    first = false;
                }
                AppendPage(text, page);
                if (int error = WriteChunk(text, report)) return error;
                break;
            case TakeStep::kEnd:
                return 0;
            case TakeStep::kFailed:
                return ReadFailure(text, failure, report);
        }
    }
}

// The first 25 rows as a page, blank below the rows there are.
ScreenCells FirstScreen(const std::vector<RowCells>& rows) {
    ScreenCells screen;
    screen.fill(Cell{});
    for (std::size_t row = 0; row < rows.size() && row < kScreenRows; ++row) {
        std::copy(rows[row].begin(), rows[row].end(), screen.begin() + row * kScreenColumns);
    }
    return screen;
}

int WriteScroll(TextExport& text, TextReader& reader, std::string& report) {
    RowTaking taking;
    std::vector<RowCells> rows;
    Failure failure;
    bool started = false;
    for (;;) {
        TakeStep step = TakeNextRows(reader, taking, rows, failure);
        if (step == TakeStep::kFailed) return ReadFailure(text, failure, report);
        // The title needs the first screen's rows before anything is written.
        bool ended = step == TakeStep::kEnd;
        if (!started && (rows.size() >= kScreenRows || ended)) {
            TakeTitle(text, FirstScreen(rows));
            AppendStart(text);
            started = true;
        }
        if (started) {
            for (const RowCells& row : rows) AppendRows(text, row);
            rows.clear();
            if (int error = WriteChunk(text, report)) return error;
        }
        if (ended) return 0;
    }
}

}  // namespace

int ExportText(const ExportOptions& options, std::string& report) {
    // The reader and the writer hold large buffers: on the heap, where running
    // out of memory is a failed allocation (runtime error 203) and not a stack
    // that cannot grow.
    auto reader = std::make_unique<TextReader>();
    if (int exitCode = OpenScreenFile(options, *reader, report)) return exitCode;
    if (int exitCode = RefuseOwnInput(IdentityOf(*reader), options.outFile, report)) {
        return exitCode;
    }
    auto text = std::make_unique<TextExport>();
    text->options = &options;
    text->screenPath = reader->path;
    // Exactly the name given: a file that differs in letter case is not replaced.
    FsPath outPath = options.outFile == kStandardStream ? FsPath{} : ArgumentPath(options.outFile);
    if (int error = CreateTextWriter(text->writer, outPath, CreatedName::kExact)) {
        report += FailureReport(ShownOutput(options),
                                Failure{error, kPlaceExportCreate, text->writer.refusal});
        return error;
    }
    int exitCode =
        options.scroll ? WriteScroll(*text, *reader, report) : WritePages(*text, *reader, report);
    CloseTextReader(*reader);
    if (exitCode != 0) return exitCode;  // the unfinished output is removed, an old one stays
    AppendEnd(*text);
    if (int error = WriteChunk(*text, report)) return error;
    if (int error = CommitTextWriter(text->writer)) {
        report += FailureReport(ShownOutput(options), Failure{error, kPlaceExportCommit});
        return error;
    }
    if (options.verbose) {
        std::string what = options.scroll     ? "1 page of " + std::to_string(text->rows) + " rows"
                           : text->pages == 1 ? "1 page"
                                              : std::to_string(text->pages) + " pages";
        report += "tackexport: " + what + " written to " + ShownOutput(options) + "\n";
    }
    return 0;
}

}  // namespace tack
