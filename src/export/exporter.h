// The export run: a screen file's pages, taken as the viewer shows them,
// written as ANSI art, UTF-8 text, a web page or PNG images, each output
// saved without loss. Pages are taken, drawn and written one at a time, so
// the memory a run needs does not grow with the bulletin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textfile.h"

namespace tack {

enum class ExportFormat { kAnsi, kUtf8, kHtml, kPng };

struct ExportOptions {
    std::string screenFile;              // as given on the command line; "-" is standard input
    std::string outFile;                 // as given on the command line; "-" is standard output
    std::optional<ExportFormat> format;  // from --format; else from outFile's extension
    bool sauce = false;                  // a SAUCE record after ANSI art
    bool withPrompt = false;             // "PAUSE " kept on the pages taken at a pause
    bool scroll = false;                 // one long page of the rows as they scroll by
    bool split = false;                  // web page: one file a page, with an index
    int scale = 1;                       // PNG: each pixel drawn as scale x scale
    int digits = 0;                      // numbered pages: at least this many digits; 0 for the count's
    std::optional<std::string> title;    // code page 437: the SAUCE and web page title
    std::string author;                  // code page 437: SAUCE author, web page author
    std::string group;                   // code page 437: SAUCE group
    std::optional<std::string> language; // web page: its language tag; else "en"
    bool verbose = false;                // one line on the pages written
    int drawingThreads = 0;              // PNG: threads that draw pages; 0 for one a core
    bool help = false;                   // --help: the usage, nothing else
    bool version = false;                // --version: the version, nothing else
};

// Reads the arguments after the program name, options anywhere among the
// names. Returns "" or what is wrong with them, names shown by ShownArgument.
std::string ReadExportArguments(const std::vector<std::string>& arguments, ExportOptions& options);

// The format named by a file name's extension (.ans, .txt, .html or .htm,
// .png; any letter case), if any.
std::optional<ExportFormat> FormatOfName(std::string_view name);

// The name of page number (from 1) of a PNG export: "-N" in front of the last
// part's extension, or at its end when it has none, N with at least digits
// digits (zeros in front).
std::string PageFileName(std::string_view name, int number, int digits);
// The page names of a PNG export are before + "-" + number + after.
struct PageNameParts {
    std::string before;
    std::string after;
};
PageNameParts SplitPageName(std::string_view name);
// A page number with at least digits digits, zeros in front.
std::string PageNumberText(int number, int digits);

// How outside text (an option, a value) is shown in a message: code page 437
// glyphs in UTF-8, "?" where code page 437 has none, so no byte of it acts on
// the terminal.
std::string ShownText(std::string_view text);
// How a name from the command line is shown in a message: as the file
// operations take it (ArgumentPath), in the glyphs of ShownText.
std::string ShownArgument(std::string_view name);

// "tackexport: NAME: reason" for the failure (or "tackexport: " and its own
// message, which names the file), then its runtime error report.
std::string FailureReport(std::string_view name, const Failure& failure);


// Opens the screen file (standard input for "-"). Returns 0, or 1 with the
// message in report.
int OpenScreenFile(const ExportOptions& options, TextReader& reader, std::string& report);
// The screen file's name as messages show it.
std::string ShownScreenFile(const ExportOptions& options);

// Which file a screen file was opened as, to tell it among the outputs.
struct FileIdentity {
    bool regular = false;  // only a regular file can be overwritten by its export
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
FileIdentity IdentityOf(const TextReader& reader);
// 0, or 1 with the message in report when the output name (standard output
// for "-") stands for that file: through a link, a hard link or another
// spelling of its name.
int RefuseOwnInput(const FileIdentity& input, const std::string& outFile, std::string& report);

// The whole run after the arguments were read. Messages for the user are
// appended to report, each line ended by "\n". Returns the exit code: 0 done,
// 1 unusable arguments or a screen file that cannot be opened, otherwise the
// DOS error of the failed file operation.
int RunExport(const ExportOptions& options, std::string& report);

}  // namespace tack
