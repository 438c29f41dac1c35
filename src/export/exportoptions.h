// What an export is asked to do: the format and the options of its command
// line, as ReadExportArguments reads them and every part of the run takes them.
#pragma once

#include <optional>
#include <string>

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
    int digits = 0;  // numbered pages: at least this many digits; 0 for the count's
    std::optional<std::string> title;     // code page 437: the SAUCE and web page title
    std::string author;                   // code page 437: SAUCE author, web page author
    std::string group;                    // code page 437: SAUCE group
    std::optional<std::string> language;  // web page: its language tag; else "en"
    bool verbose = false;                 // one line on the pages written
    int drawingThreads = 0;               // PNG: threads that draw pages; 0 for one a core
    bool help = false;                    // --help: the usage, nothing else
    bool version = false;                 // --version: the version, nothing else
};

}  // namespace tack
