/*
 * Turns the export command line into checked options, or into one sentence saying what is wrong.
 * OptionReader holds the words in the shape getopt_long wants, NextOption hands out one option at
 * a time and collects plain names on the side, and ReadExportArguments stores the values and then
 * has CheckCombination judge them together. Checks of a single value happen while reading; checks
 * between options wait until the end, so the order of options on the command line does not matter.
 * An empty string means no problem throughout.
 */
#include "export/arguments.h"

#include "export/names.h"
#include "export/pngform.h"
#include "export/textforms.h"
#include "platform/cp437.h"

namespace tack {

namespace {

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        character = LowerAscii(character);
    }
    return lower;
}

// The word must match exactly: "--format ANSI" is refused, whereas FormatOfName lower-cases an
// extension before comparing it.
std::optional<ExportFormat> FormatOfWord(std::string_view word) {
    if (word == "ansi") return ExportFormat::kAnsi;
    if (word == "utf8") return ExportFormat::kUtf8;
    if (word == "html") return ExportFormat::kHtml;
    if (word == "png") return ExportFormat::kPng;
    return std::nullopt;
}

// The format is settled first, from --format or else from the output name, because every later
// check reads it. The first rule broken gives the message, so the order of the tests decides what
// the user sees.
std::string CheckCombination(ExportOptions& options) {
    if (!options.format) {
        if (options.outFile == kStandardStream) return "'-' as output needs --format";
        options.format = FormatOfName(options.outFile);
        if (!options.format) {
            return "the format of " + QuotedText(options.outFile) +
                   " is not known; name it .ans, .txt, .html or .png, or give --format";
        }
    }
    bool png = *options.format == ExportFormat::kPng;
    if (png && options.outFile == kStandardStream) return "PNG images cannot go to standard output";
    if (options.sauce && *options.format != ExportFormat::kAnsi) {
        return "--sauce belongs to the ansi format";
    }
    bool html = *options.format == ExportFormat::kHtml;
    // Scale 1 stands for not given, so an explicit "--scale 1" passes with every format.
    if (options.scale != 1 && !png) return "--scale belongs to the png format";
    if (options.scroll && png) return "--scroll belongs to the ansi, utf8 and html formats";
    if (options.scroll && options.withPrompt) return "--scroll shows no pause, so no prompt";
    if (options.split && !html) return "--split belongs to the html format";
    if (options.split && options.scroll) return "--scroll writes one page, so it cannot be split";
    if (options.split && options.outFile == kStandardStream) {
        return "--split writes files of their own, not standard output";
    }
    // 0 stands for not given; it cannot be typed, since the reader takes only 1 to 9.
    if (options.digits != 0 && !png && !options.split) {
        return "--digits belongs to the png format and to --split";
    }
    if (options.language && !html) return "--lang belongs to the html format";
    // The title is optional in type, so even an empty "--title" counts as given here, while an
    // empty author or group counts as absent.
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
        // The lengths are those of text already converted to code page 437, one byte a character,
        // so "é" takes 1 place and not the 2 bytes it has in UTF-8.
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
    // Length of the current part, back to 0 at each "-". For "pt-BR" it runs 1, 2, then 0, then 1,
    // 2.
    std::size_t partLength = 0;
    bool first = true;
    for (char character : tag) {
        bool letter =
            (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
        bool digit = character >= '0' && character <= '9';
        if (character == '-') {
            // A "-" with no part before it, as in "-en" or "en--US", is refused.
            if (partLength == 0) return false;
            partLength = 0;
            first = false;
        } else if ((letter || (digit && !first)) && ++partLength <= 8) {
            continue;
        } else {
            return false;
        }
    }
    // The last part has no "-" after it to check it, so this refuses "en-" and the empty tag. The
    // whole tag may have up to 35 characters.
    return partLength > 0 && tag.size() <= 35;
}

}  // namespace

// Copies the program name and the arguments into words, because getopt_long wants writable C
// strings and a program name in front. The table is kept as a pointer and must outlive the reader.
OptionReader::OptionReader(std::string_view program, const std::vector<std::string>& arguments,
                           const option* table)
    : longOptions(table) {
    words.emplace_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once words is complete; adding a word later could move the strings
    // and leave argv pointing at freed memory.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A fresh reading: "-" in NextOption's short options brings the names
    // back in order among the options (code 1), whatever POSIXLY_CORRECT
    // says; ":" tells a missing value from an unknown option.
    optind = 0;
    // Keeps getopt_long from printing messages of its own; NextOption puts the text in problem
    // instead.
    opterr = 0;
}

// Returns true with one option in read. False means either the end or an error, so the caller has
// to look at problem afterwards. The position is kept in getopt's global variables, so two readers
// cannot be used in turns.
bool NextOption(OptionReader& reader, ReadOption& read) {
    const int argc = static_cast<int>(reader.words.size());
    char** argv = reader.argv.data();
    for (int code; (code = getopt_long(argc, argv, "-:", reader.longOptions, nullptr)) != -1;) {
        // A plain name is set aside and the loop goes on, which lets names stand before, between
        // or after the options.
        if (code == 1) {
            reader.names.emplace_back(optarg);
            continue;
        }
        if (code == ':') {
            // optind has already moved past the option, so the word before it is the one to quote.
            reader.problem = QuotedText(argv[optind - 1]) + " needs a value";
            return false;
        }
        if (code == '?') {
            // optopt is the letter of an unknown short option, the code of a
            // long option given a value it does not take, else 0.
            if (optopt > 0 && optopt < kFirstLongOption) {
                reader.problem =
                    "unknown option " + QuotedText(std::string{'-', static_cast<char>(optopt)});
                return false;
            }
            // A long option given an unwanted value, as in "--sauce=1", leaves its own code in
            // optopt; the table turns that code back into the name. If none matches, the option is
            // unknown.
            for (const option* known = reader.longOptions; known->name != nullptr; ++known) {
                if (optopt != 0 && known->val == optopt) {
                    reader.problem = "--" + std::string(known->name) + " takes no value";
                    return false;
                }
            }
            reader.problem = "unknown option " + QuotedText(argv[optind - 1]);
            return false;
        }
        read = ReadOption{code, optarg};
        return true;
    }
    // Reading stops at "--" and whatever follows is a name, so "-- -a.ans" can give a file name
    // that begins with a dash.
    for (int i = optind; i < argc; ++i) reader.names.emplace_back(argv[i]);
    return false;
}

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

// Options are stored as they are read, so after a problem the struct may be partly filled and
// should not be used. When a valued option is repeated, the last value counts.
std::string ReadExportArguments(const std::vector<std::string>& arguments, ExportOptions& options) {
    // The codes start at kFirstLongOption because NextOption takes any smaller positive optopt for
    // a short option's letter.
    enum : int {
        kFormat = kFirstLongOption,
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
    // Static, since the reader keeps only a pointer to it; the entry with the null name ends the
    // table for getopt_long and for NextOption's search.
    static const option kLongOptions[] = {
        {"format", required_argument, nullptr, kFormat},
        {"sauce", no_argument, nullptr, kSauce},
        {"prompt", no_argument, nullptr, kPrompt},
        {"scroll", no_argument, nullptr, kScroll},
        {"scale", required_argument, nullptr, kScale},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {"split", no_argument, nullptr, kSplit},
        {"digits", required_argument, nullptr, kDigits},
        {"title", required_argument, nullptr, kTitle},
        {"author", required_argument, nullptr, kAuthor},
        {"group", required_argument, nullptr, kGroup},
        {"lang", required_argument, nullptr, kLang},
        {"verbose", no_argument, nullptr, kVerbose},
        {nullptr, 0, nullptr, 0},
    };
    OptionReader reader("tackexport", arguments, kLongOptions);
    for (ReadOption read; NextOption(reader, read);) {
        switch (read.code) {
            case kFormat:
                options.format = FormatOfWord(read.value);
                if (!options.format) return "unknown format " + QuotedText(read.value);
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
                std::string_view value = read.value;
                // Exactly one character is allowed, so "12" and "2x" are refused. For "3" the
                // difference to "0" below is 51 - 48 = 3.
                if (value.size() != 1 || value[0] < '0' + kMinScale || value[0] > '0' + kMaxScale) {
                    return "--scale takes 1, 2, 3 or 4, not " + QuotedText(value);
                }
                options.scale = value[0] - '0';
                break;
            }
            case kSplit:
                options.split = true;
                break;
            case kDigits: {
                std::string_view value = read.value;
                if (value.size() != 1 || value[0] < '1' || value[0] > '9') {
                    return "--digits takes 1 to 9, not " + QuotedText(value);
                }
                options.digits = value[0] - '0';
                break;
            }
            case kTitle:
                // Converted on reading, so that the length checks in CheckCombination count code
                // page 437 characters.
                options.title = Utf8ToCp437(read.value);
                break;
            case kAuthor:
                options.author = Utf8ToCp437(read.value);
                break;
            case kGroup:
                options.group = Utf8ToCp437(read.value);
                break;
            case kLang:
                if (!IsLanguageTag(read.value)) {
                    return "--lang takes a language tag such as en or pt-BR, not " +
                           QuotedText(read.value);
                }
                options.language = read.value;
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
        }
    }
    // The loop ends the same way on an error as at the end, so this has to come before anything
    // else. An unknown option after --help is therefore still reported.
    if (!reader.problem.empty()) return reader.problem;
    // Help and version need no file names, so they leave before the count; format may then still
    // be unset.
    if (options.help || options.version) return {};
    const std::vector<std::string>& names = reader.names;
    if (names.size() != 2) return "a screen file and an output file are needed";
    options.screenFile = names[0];
    options.outFile = names[1];
    // An empty argument still counts as a name above, so it is refused separately, before
    // CheckCombination looks for an extension.
    if (options.screenFile.empty() || options.outFile.empty()) return "a file name is empty";
    return CheckCombination(options);
}

}  // namespace tack
