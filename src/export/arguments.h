// The command line of an export, and the reader of long options that the
// import's command line shares: --name or --name=value (or --name value),
// anywhere among the names, a word cut short where it names one option.
#pragma once

#include <getopt.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/exportoptions.h"

namespace tack {

// The lowest code of a long option; below it a code is a short option's letter.
inline constexpr int kFirstLongOption = 256;

// A command line read one option at a time. longOptions is getopt_long's
// table, ended by a row of zeros; each code is kFirstLongOption or above.
struct OptionReader {
    OptionReader(std::string_view program, const std::vector<std::string>& arguments,
                 const option* longOptions);
    OptionReader(const OptionReader&) = delete;
    OptionReader& operator=(const OptionReader&) = delete;

    std::vector<std::string> names;  // the words that are no options, in order
    std::string problem;             // why NextOption gave false before the end
    // The words as getopt_long takes them, the program's name first.
    std::vector<std::string> words;
    std::vector<char*> argv;
    const option* longOptions;
};

// One option as read: its code, and its value (null when it takes none).
struct ReadOption {
    int code = 0;
    const char* value = nullptr;
};

// The next option. False at the end of the command line, or when a word is
// wrong: an unknown option, an option without the value it needs, a value
// given to one that takes none (then problem says so, words shown by QuotedText).
bool NextOption(OptionReader& reader, ReadOption& read);

// Reads the arguments after the program name, options anywhere among the
// names. Returns "" or what is wrong with them, names shown by ShownArgument.
std::string ReadExportArguments(const std::vector<std::string>& arguments, ExportOptions& options);

// The format named by a file name's extension (.ans, .txt, .html or .htm,
// .png; any letter case), if any.
std::optional<ExportFormat> FormatOfName(std::string_view name);

}  // namespace tack
