#include "export/exporter.h"

#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "export/htmlform.h"
#include "export/pages.h"
#include "export/pngform.h"
#include "export/pngpages.h"
#include "export/textforms.h"
#include "shared/cp437.h"
#include "shared/paths.h"

namespace tack {

namespace {

constexpr std::string_view kStandardStream = "-";

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        character = LowerAscii(character);
    }
    return lower;
}

std::optional<ExportFormat> FormatOfWord(std::string_view word) {
    if (word == "ansi") return ExportFormat::kAnsi;
    if (word == "utf8") return ExportFormat::kUtf8;
    if (word == "html") return ExportFormat::kHtml;
    if (word == "png") return ExportFormat::kPng;
    return std::nullopt;
}

// Where the last part of a name starts and where its extension's "." stands
// (npos without one; a leading "." starts no extension).
std::size_t ExtensionPoint(std::string_view name) {
    std::size_t partStart = name.find_last_of("/\\");
    partStart = partStart == std::string_view::npos ? 0 : partStart + 1;
    std::size_t point = name.rfind('.');
    if (point == std::string_view::npos || point <= partStart) return std::string_view::npos;
    return point;
}

// The date of the screen file opened at screenPath as "CCYYMMDD", or today's
// for standard input (no path).
std::string DateOf(const FsPath& screenPath) {
    using namespace std::chrono;
    system_clock::time_point when = system_clock::now();
    if (!screenPath.bytes.empty()) {
        std::error_code error;
        auto written = std::filesystem::last_write_time(screenPath.bytes, error);
        if (!error) when = file_clock::to_sys(written);
    }
    year_month_day day{floor<days>(when)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::string BaseName(std::string_view name) {
    std::size_t slash = name.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The reason of a DOS error in the words of the system's own messages.
std::string_view ReasonText(int dosError) {
    switch (dosError) {
        case kErrorFileNotFound:
        case kErrorPathNotFound:
            return "No such file or directory";
        case kErrorTooManyFiles:
            return "Too many open files";
        case kErrorAccessDenied:
            return "Permission denied";
        case kErrorDiskRead:
            return "Input/output error";
        case kErrorDiskWrite:
            return "Disk write error, or no space left on the device";
        case kErrorNoMemory:
            return "Cannot allocate memory";
        default:
            return "Error";
    }
}

// Parts of the problems of the arguments.
std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += ShownText(text);
    quoted += "'";
    return quoted;
}

std::string CheckCombination(ExportOptions& options) {
    if (!options.format) {
        if (options.outFile == kStandardStream) return "'-' as output needs --format";
        options.format = FormatOfName(options.outFile);
        if (!options.format) {
            return "the format of " + Quoted(options.outFile) +
                   " is not known; name it .ans, .txt, .html or .png, or give --format";
        }
    }
    bool png = *options.format == ExportFormat::kPng;
    if (png && options.outFile == kStandardStream) return "PNG images cannot go to standard output";
    if (options.sauce && *options.format != ExportFormat::kAnsi) {
        return "--sauce belongs to the ansi format";
    }
    if (options.scale != 1 && !png) return "--scale belongs to the png format";
    if (options.scroll && png) return "--scroll belongs to the ansi, utf8 and html formats";
    if (options.scroll && options.withPrompt) return "--scroll shows no pause, so no prompt";
    return {};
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
    return options.outFile == kStandardStream ? "standard output" : ShownArgument(options.outFile);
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
            text.chunk += HtmlStart(text.title);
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
    if (html) text.chunk += HtmlPageStart(++text.pages);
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
        text.chunk += SauceRecord(text.title, DateOf(text.screenPath),
                                  text.bytes + text.chunk.size(), lines);
    }
}

// The title: the first page's title box, for a web page else the screen
// file's name.
void TakeTitle(TextExport& text, const ScreenCells& firstPage) {
    text.title = PageTitle(firstPage);
    if (text.title.empty() && FormatOf(text) == ExportFormat::kHtml) {
        const ExportOptions& options = *text.options;
        text.title = options.screenFile == kStandardStream
                         ? "Bulletin"
                         : ShownName(ArgumentPath(BaseName(options.screenFile)));
    }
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

int ExportText(const ExportOptions& options, std::string& report) {
    // The reader and the writer hold large buffers: on the heap, where running
    // out of memory is a failed allocation (runtime error 203) and not a stack
    // that cannot grow.
    auto reader = std::make_unique<TextReader>();
    if (int exitCode = OpenScreenFile(options, *reader, report)) return exitCode;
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
    return 0;
}

}  // namespace

std::optional<ExportFormat> FormatOfName(std::string_view name) {
    std::size_t point = ExtensionPoint(name);
    if (point == std::string_view::npos) return std::nullopt;
    std::string extension = LowerCase(name.substr(point + 1));
    if (extension == "ans") return ExportFormat::kAnsi;
    if (extension == "txt") return ExportFormat::kUtf8;
    if (extension == "html" || extension == "htm") return ExportFormat::kHtml;
    if (extension == "png") return ExportFormat::kPng;
    return std::nullopt;
}

PageNameParts SplitPageName(std::string_view name) {
    std::size_t point = ExtensionPoint(name);
    if (point == std::string_view::npos) point = name.size();
    return PageNameParts{std::string(name.substr(0, point)), std::string(name.substr(point))};
}

std::string PageNumberText(int number, int digits) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

std::string PageFileName(std::string_view name, int number, int digits) {
    PageNameParts parts = SplitPageName(name);
    return parts.before + "-" + PageNumberText(number, digits) + parts.after;
}

std::string ShownText(std::string_view text) { return Cp437ToUtf8(Utf8ToCp437(text)); }

std::string ShownArgument(std::string_view name) {
    return Cp437ToUtf8(ShownName(ArgumentPath(name)));
}

std::string FailureReport(std::string_view name, const Failure& failure) {
    // A failure with a message of its own (a refused save) names the file itself.
    std::string reason = failure.message.empty()
                             ? std::string(name) + ": " + std::string(ReasonText(failure.code))
                             : Cp437ToUtf8(failure.message);
    return "tackexport: " + reason + "\n" + RuntimeErrorText(failure) + "\n";
}

std::string ShownScreenFile(const ExportOptions& options) {
    return options.screenFile == kStandardStream ? "standard input"
                                                 : ShownArgument(options.screenFile);
}

int OpenScreenFile(const ExportOptions& options, TextReader& reader, std::string& report) {
    bool fromInput = options.screenFile == kStandardStream;
    int error = OpenTextReader(reader, fromInput ? FsPath{} : ArgumentPath(options.screenFile));
    if (error == 0) return 0;
    report +=
        "tackexport: " + ShownScreenFile(options) + ": " + std::string(ReasonText(error)) + "\n";
    return 1;
}

std::string ReadExportArguments(const std::vector<std::string>& arguments, ExportOptions& options) {
    enum : int { kFormat = 256, kSauce, kPrompt, kScroll, kScale, kHelp, kVersion };
    static const option kLongOptions[] = {
        {"format", required_argument, nullptr, kFormat}, {"sauce", no_argument, nullptr, kSauce},
        {"prompt", no_argument, nullptr, kPrompt},       {"scroll", no_argument, nullptr, kScroll},
        {"scale", required_argument, nullptr, kScale},   {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},     {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> words = {"tackexport"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    // "-": names come back in order among the options (code 1), whatever
    // POSIXLY_CORRECT says; ":": a missing value is told from an unknown option.
    optind = 0;
    opterr = 0;
    std::vector<std::string> names;
    for (int code; (code = getopt_long(argc, argv.data(), "-:", kLongOptions, nullptr)) != -1;) {
        switch (code) {
            case 1:
                names.emplace_back(optarg);
                break;
            case kFormat:
                options.format = FormatOfWord(optarg);
                if (!options.format) return "unknown format " + Quoted(optarg);
                break;
            case kSauce:
                options.sauce = true;
                break;
            case kPrompt:
                options.withPrompt = true;
                break;
            case kScroll:
                options.scroll = true;
                break;
            case kScale: {
                std::string_view value = optarg;
                if (value.size() != 1 || value[0] < '0' + kMinScale || value[0] > '0' + kMaxScale) {
                    return "--scale takes 1, 2, 3 or 4, not " + Quoted(value);
                }
                options.scale = value[0] - '0';
                break;
            }
            case kHelp:
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            case ':':
                return Quoted(argv[optind - 1]) + " needs a value";
            default:
                // optopt is the letter of an unknown short option, the code of
                // a long option given a value it does not take, else 0.
                if (optopt > 0 && optopt < kFormat) {
                    return "unknown option " + Quoted(std::string{'-', static_cast<char>(optopt)});
                }
                for (const option& known : kLongOptions) {
                    if (optopt != 0 && known.val == optopt) {
                        return "--" + std::string(known.name) + " takes no value";
                    }
                }
                return "unknown option " + Quoted(argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i) names.emplace_back(argv[i]);
    if (options.help || options.version) return {};
    if (names.size() != 2) return "a screen file and an output file are needed";
    options.screenFile = names[0];
    options.outFile = names[1];
    if (options.screenFile.empty() || options.outFile.empty()) return "a file name is empty";
    return CheckCombination(options);
}

int RunExport(const ExportOptions& options, std::string& report) {
    if (*options.format == ExportFormat::kPng) return ExportPngPages(options, report);
    return ExportText(options, report);
}

}  // namespace tack
