#include "export/exporter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "export/htmlform.h"
#include "export/pages.h"
#include "export/pngform.h"
#include "export/textforms.h"
#include "shared/paths.h"
#include "shared/textfile.h"

namespace tack {

namespace {

constexpr ErrorPlace kReadPlace{0x0008, 0x0011};
constexpr ErrorPlace kCreatePlace{0x0008, 0x0021};
constexpr ErrorPlace kWritePlace{0x0008, 0x0022};
constexpr ErrorPlace kCommitPlace{0x0008, 0x0023};
constexpr ErrorPlace kDrawPlace{0x0008, 0x0031};

constexpr std::string_view kStandardStream = "-";

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 32);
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

// The screen file's own date as "CCYYMMDD", or today's for standard input.
std::string DateOf(const std::string& screenFile) {
    using namespace std::chrono;
    system_clock::time_point when = system_clock::now();
    if (screenFile != kStandardStream) {
        std::error_code error;
        auto written = std::filesystem::last_write_time(FindCaseBlind(ToFsPath(screenFile)).bytes, error);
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

int ReportFailure(const Failure& failure, std::string& report) {
    report += RuntimeErrorText(failure) + "\n";
    return failure.code;
}

// Writes the outputs whole, then commits them in order; a failure before the
// commits leaves every old file as it was.
int WriteOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                 std::string& report) {
    std::vector<std::unique_ptr<TextWriter>> writers;
    for (const auto& [name, bytes] : outputs) {
        writers.push_back(std::make_unique<TextWriter>());
        TextWriter& writer = *writers.back();
        if (int error = CreateTextWriter(writer, name)) {
            return ReportFailure(Failure{error, kCreatePlace}, report);
        }
        if (int error = WriteText(writer, bytes)) {
            return ReportFailure(Failure{error, kWritePlace}, report);
        }
    }
    for (auto& writer : writers) {
        if (int error = CommitTextWriter(*writer)) {
            return ReportFailure(Failure{error, kCommitPlace}, report);
        }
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

std::string PageFileName(std::string_view name, int number) {
    std::size_t point = ExtensionPoint(name);
    if (point == std::string_view::npos) point = name.size();
    return std::string(name.substr(0, point)) + "-" + std::to_string(number) +
           std::string(name.substr(point));
}

std::string ReadExportArguments(const std::vector<std::string>& arguments, ExportOptions& options) {
    std::vector<std::string> names;
    bool onlyNames = false;
    for (const std::string& argument : arguments) {
        if (onlyNames || argument == kStandardStream || argument.empty() || argument[0] != '-') {
            names.push_back(argument);
        } else if (argument == "--") {
            onlyNames = true;
        } else if (argument.rfind("--format=", 0) == 0) {
            options.format = FormatOfWord(argument.substr(9));
            if (!options.format) return "unknown format '" + argument.substr(9) + "'";
        } else if (argument == "--sauce") {
            options.sauce = true;
        } else if (argument == "--prompt") {
            options.withPrompt = true;
        } else {
            return "unknown option '" + argument + "'";
        }
    }
    if (names.size() != 2) return "a screen file and an output file are needed";
    options.screenFile = names[0];
    options.outFile = names[1];
    if (options.screenFile.empty() || options.outFile.empty()) return "a file name is empty";
    if (!options.format) {
        if (options.outFile == kStandardStream) return "'-' as output needs --format";
        options.format = FormatOfName(options.outFile);
        if (!options.format) {
            return "the format of '" + options.outFile +
                   "' is not known; name it .ans, .txt, .html or .png, or give --format";
        }
    }
    if (*options.format == ExportFormat::kPng && options.outFile == kStandardStream) {
        return "PNG images cannot go to standard output";
    }
    if (options.sauce && *options.format != ExportFormat::kAnsi) {
        return "--sauce belongs to the ansi format";
    }
    return {};
}

int RunExport(const ExportOptions& options, std::string& report) {
    bool fromInput = options.screenFile == kStandardStream;
    TextReader reader;
    if (OpenTextReader(reader, fromInput ? std::string_view{} : options.screenFile) != 0) {
        report += "tackexport: cannot read the screen file " + options.screenFile + "\n";
        return 1;
    }
    Pages pages;
    Failure failure = TakePages(reader, PageOptions{options.withPrompt}, pages);
    CloseTextReader(reader);
    if (failure) return ReportFailure(Failure{failure.code, kReadPlace}, report);

    std::string outName = options.outFile == kStandardStream ? std::string{} : options.outFile;
    std::vector<std::pair<std::string, std::string>> outputs;
    switch (*options.format) {
        case ExportFormat::kAnsi: {
            std::string art = AnsiForm(pages);
            if (options.sauce) {
                int lines =
                    static_cast<int>(std::min<std::size_t>(pages.size() * kScreenRows, 0xFFFF));
                art += SauceRecord(PageTitle(pages.front()), DateOf(options.screenFile), art.size(),
                                   lines);
            }
            outputs.emplace_back(outName, std::move(art));
            break;
        }
        case ExportFormat::kUtf8:
            outputs.emplace_back(outName, Utf8Form(pages));
            break;
        case ExportFormat::kHtml: {
            std::string title = PageTitle(pages.front());
            if (title.empty()) title = fromInput ? "Bulletin" : BaseName(options.screenFile);
            outputs.emplace_back(outName, HtmlForm(pages, title));
            break;
        }
        case ExportFormat::kPng:
            for (std::size_t i = 0; i < pages.size(); ++i) {
                std::string png;
                std::string problem;
                if (!DrawPagePng(pages[i], png, problem)) {
                    report += "tackexport: page " + std::to_string(i + 1) +
                              " cannot be drawn: " + problem + "\n";
                    return ReportFailure(Failure{kErrorNoMemory, kDrawPlace}, report);
                }
                std::string name =
                    pages.size() == 1 ? outName : PageFileName(outName, static_cast<int>(i + 1));
                outputs.emplace_back(std::move(name), std::move(png));
            }
            break;
    }
    return WriteOutputs(outputs, report);
}

}  // namespace tack
