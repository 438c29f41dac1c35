#include "export/exporter.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "export/htmlform.h"
#include "export/numberedpages.h"
#include "export/pages.h"
#include "export/pngform.h"
#include "export/pngpages.h"
#include "export/textforms.h"
#include "platform/cp437.h"
#include "platform/paths.h"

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
    bool html = *options.format == ExportFormat::kHtml;
    if (options.scale != 1 && !png) return "--scale belongs to the png format";
    if (options.scroll && png) return "--scroll belongs to the ansi, utf8 and html formats";
    if (options.scroll && options.withPrompt) return "--scroll shows no pause, so no prompt";
    if (options.split && !html) return "--split belongs to the html format";
    if (options.split && options.scroll) return "--scroll writes one page, so it cannot be split";
    if (options.split && options.outFile == kStandardStream) {
        return "--split writes files of their own, not standard output";
    }
    if (options.digits != 0 && !png && !options.split) {
        return "--digits belongs to the png format and to --split";
    }
    if (options.language && !html) return "--lang belongs to the html format";
    if (options.title && !html && !options.sauce) {
        return "--title belongs to the html format and to --sauce";
    }
    if (!options.author.empty() && !html && !options.sauce) {
        return "--author belongs to the html format and to --sauce";
    }
    if (!options.group.empty() && !options.sauce) return "--group belongs to --sauce";
    if (options.sauce) {
        struct SauceField {
            const char* option;
            std::size_t length;
            std::size_t room;
        };
        const SauceField fields[] = {
            {"--title", options.title ? options.title->size() : 0, kSauceTitleLength},
            {"--author", options.author.size(), kSauceAuthorLength},
            {"--group", options.group.size(), kSauceGroupLength},
        };
        for (const SauceField& field : fields) {
            if (field.length > field.room) {
                return std::string(field.option) + " has room for " + std::to_string(field.room) +
                       " characters in a SAUCE record";
            }
        }
    }
    return {};
}

// A language tag as HTML takes it: letters, then parts of letters and digits
// after "-" (en, pt-BR, sr-Latn), at most 8 characters a part.
bool IsLanguageTag(std::string_view tag) {
    std::size_t partLength = 0;
    bool first = true;
    for (char character : tag) {
        bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
        bool digit = character >= '0' && character <= '9';
        if (character == '-') {
            if (partLength == 0) return false;
            partLength = 0;
            first = false;
        } else if ((letter || (digit && !first)) && ++partLength <= 8) {
            continue;
        } else {
            return false;
        }
    }
    return partLength > 0 && tag.size() <= 35;
}

// The title: as given, else the first page's title box, for a web page else
// the screen file's name.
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
        std::string what = options.scroll ? "1 page of " + std::to_string(text->rows) + " rows"
                           : text->pages == 1 ? "1 page"
                                              : std::to_string(text->pages) + " pages";
        report += "tackexport: " + what + " written to " + ShownOutput(options) + "\n";
    }
    return 0;
}

// The web page of one page of a split export, with links to its neighbours
// and to the index.
std::string SplitPage(const ExportOptions& options, const HtmlHead& head, const ScreenCells& page,
                      int number, int count, int digits) {
    HtmlPageLinks links;
    if (number > 1) links.previous = BaseName(PageFileName(options.outFile, number - 1, digits));
    links.index = BaseName(options.outFile);
    if (number < count) links.next = BaseName(PageFileName(options.outFile, number + 1, digits));
    HtmlHead pageHead = head;
    pageHead.title += ", page " + std::to_string(number) + " of " + std::to_string(count);
    std::string out = HtmlStart(pageHead) + HtmlLinks(links) + HtmlPageStart(number);
    AppendHtmlRows(out, page);
    out += kHtmlPageEnd;
    out += HtmlLinks(links);
    out += kHtmlEnd;
    return out;
}

// Saves a whole file of the split export; its folder is synced at the end.
int SaveWhole(const std::string& name, const std::string& bytes, FolderSyncs& folders,
              std::string& report) {
    int folder = -1;
    if (int error = SavePageFile(name, bytes, folder, report)) return error;
    AddFolderToSync(folders, folder);
    return 0;
}

// The pages of a split export, then the index that links them. A failure
// part way leaves the pages saved before it, reports which are missing, and
// leaves an old index as it was.
int WriteSplitPages(PageSource& source, int count, int digits, FolderSyncs& folders,
                    std::string& report) {
    const ExportOptions& options = *source.options;
    std::vector<bool> saved(static_cast<std::size_t>(count), false);
    std::vector<std::string> names;
    HtmlHead head;
    auto page = std::make_unique<ScreenCells>();
    int exitCode = 0;
    for (int number = 1; number <= count; ++number) {
        if (ReadNextPage(source, *page, report, exitCode) != NextPage::kPage) {
            if (exitCode == 0) exitCode = kErrorDiskRead;  // the file changed between readings
            break;
        }
        if (number == 1) head = HeadOf(options, TitleOf(options, *page));
        std::string name = PageFileName(options.outFile, number, digits);
        exitCode =
            SaveWhole(name, SplitPage(options, head, *page, number, count, digits), folders, report);
        if (exitCode != 0) break;
        saved[number - 1] = true;
        names.push_back(BaseName(name));
    }
    if (exitCode != 0) {
        ReportPagesWrittenPartly(saved, options.outFile, digits, report);
        return exitCode;
    }
    std::string index = HtmlStart(head) + HtmlIndex(names) + std::string(kHtmlEnd);
    return SaveWhole(options.outFile, index, folders, report);
}

int ExportSplitHtml(const ExportOptions& options, std::string& report) {
    auto reading = std::make_unique<PageSource>();  // a large buffer: on the heap
    PageSource& source = *reading;
    source.options = &options;
    int count = 0;
    int digits = 0;
    if (int exitCode = StartNumberedPages(source, true, count, digits, report)) return exitCode;
    FolderSyncs folders;
    int exitCode = WriteSplitPages(source, count, digits, folders, report);
    SyncFolders(folders);
    if (exitCode != 0) return exitCode;
    if (int error = RemoveStalePages(options, count, digits, HasHtmlMark, report)) return error;
    if (options.verbose) {
        std::string line = NumberedPagesLine(options.outFile, count, digits);
        line.pop_back();
        report += line + ", and the index " + ShownArgument(options.outFile) + "\n";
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
    enum : int {
        kFormat = 256,
        kSauce,
        kPrompt,
        kScroll,
        kScale,
        kHelp,
        kVersion,
        kSplit,
        kDigits,
        kTitle,
        kAuthor,
        kGroup,
        kLang,
        kVerbose
    };
    static const option kLongOptions[] = {
        {"format", required_argument, nullptr, kFormat}, {"sauce", no_argument, nullptr, kSauce},
        {"prompt", no_argument, nullptr, kPrompt},       {"scroll", no_argument, nullptr, kScroll},
        {"scale", required_argument, nullptr, kScale},   {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},     {"split", no_argument, nullptr, kSplit},
        {"digits", required_argument, nullptr, kDigits}, {"title", required_argument, nullptr, kTitle},
        {"author", required_argument, nullptr, kAuthor}, {"group", required_argument, nullptr, kGroup},
        {"lang", required_argument, nullptr, kLang},     {"verbose", no_argument, nullptr, kVerbose},
        {nullptr, 0, nullptr, 0},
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
            case kSplit:
                options.split = true;
                break;
            case kDigits: {
                std::string_view value = optarg;
                if (value.size() != 1 || value[0] < '1' || value[0] > '9') {
                    return "--digits takes 1 to 9, not " + Quoted(value);
                }
                options.digits = value[0] - '0';
                break;
            }
            case kTitle:
                options.title = Utf8ToCp437(optarg);
                break;
            case kAuthor:
                options.author = Utf8ToCp437(optarg);
                break;
            case kGroup:
                options.group = Utf8ToCp437(optarg);
                break;
            case kLang:
                if (!IsLanguageTag(optarg)) {
                    return "--lang takes a language tag such as en or pt-BR, not " + Quoted(optarg);
                }
                options.language = optarg;
                break;
            case kVerbose:
                options.verbose = true;
                break;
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

FileIdentity IdentityOf(const TextReader& reader) {
    struct stat status {};
    if (reader.fd < 0 || fstat(reader.fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

int RefuseOwnInput(const FileIdentity& input, const std::string& outFile, std::string& report) {
    if (!input.regular) return 0;
    struct stat status {};
    bool found = outFile == kStandardStream ? fstat(STDOUT_FILENO, &status) == 0
                                            : stat(ArgumentPath(outFile).bytes.c_str(), &status) == 0;
    if (!found || status.st_dev != input.device || status.st_ino != input.inode) return 0;
    std::string shown = outFile == kStandardStream ? "standard output" : ShownArgument(outFile);
    report += "tackexport: " + shown + ": is the screen file itself; name another output\n";
    return 1;
}

int RunExport(const ExportOptions& options, std::string& report) {
    if (*options.format == ExportFormat::kPng) return ExportPngPages(options, report);
    if (options.split) return ExportSplitHtml(options, report);
    return ExportText(options, report);
}

}  // namespace tack
