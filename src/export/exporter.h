// The export run: a screen file's pages, taken as the viewer shows them,
// written as ANSI art, UTF-8 text, a web page or PNG images, each output
// saved without loss.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tack {

enum class ExportFormat { kAnsi, kUtf8, kHtml, kPng };

struct ExportOptions {
    std::string screenFile;              // code page 437 name; "-" is standard input
    std::string outFile;                 // code page 437 name; "-" is standard output
    std::optional<ExportFormat> format;  // from --format; else from outFile's extension
    bool sauce = false;                  // a SAUCE record after ANSI art
    bool withPrompt = false;             // "PAUSE " kept on the pages taken at a pause
};

// Reads the arguments after the program name (code page 437). Returns "" or
// what is wrong with them.
std::string ReadExportArguments(const std::vector<std::string>& arguments, ExportOptions& options);

// The format named by a file name's extension (.ans, .txt, .html or .htm,
// .png; any letter case), if any.
std::optional<ExportFormat> FormatOfName(std::string_view name);

// The name of page number (from 1) of a PNG export with more than one page:
// "-N" in front of the last part's extension, or at its end when it has none.
std::string PageFileName(std::string_view name, int number);

// The whole run after the arguments were read. Messages for the user are
// appended to report, each line ended by "\n". Returns the exit code: 0 done,
// 1 unusable arguments or a screen file that cannot be opened, otherwise the
// DOS error of the failed file operation.
int RunExport(const ExportOptions& options, std::string& report);

}  // namespace tack
