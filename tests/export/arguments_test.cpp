/*
 * Checks how the export command line is read. Each case gives a list of words to
 * ReadExportArguments, which fills an ExportOptions and returns a message that is empty when the
 * words were accepted. Accepted cases go on to compare the options, while refused ones compare
 * just the message. The table covers the choice of format, both ways of giving a value, shortened
 * options, and options that do not go together.
 */
#include "export/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tack {
namespace {

// The output's extension picks the format, whatever its case, and just the last part of the path
// counts: dir.ans/out has no extension. A format given with --format wins over the extension,
// wherever it stands among the words. Output to - has no extension to go by, so it needs --format,
// while - as the input needs nothing more.
TEST(ReadExportArguments, OptionsAnywhereInBothForms) {
    // Options that take no value leave the next word alone: in "a.scr --sauce b.ans" the last word
    // is still the output. A bare -- ends the options, so -odd.scr after it is a file name. A word
    // with a single dash is read letter by letter, which is why -yz is reported as -y.
    struct ArgumentCase {
        std::vector<std::string> arguments;
        // Compared in full, so a message reworded in the reader has to be reworded here too. Empty
        // means the words are accepted.
        std::string problem;
        // Refused cases leave this field and the two below at their defaults, since they are not
        // compared there.
        ExportFormat format = ExportFormat::kAnsi;
        // The default doubles as a check that a PNG export without --scale is drawn at scale 1.
        int scale = 1;
        bool scroll = false;
    };
    // The length limits for --title, --author and --group hold where the text goes into a SAUCE
    // record: 36 letters are refused there, while 80 are accepted for an HTML page. They count
    // characters, not UTF-8 bytes: the refused group name has 21 characters, the accepted one 20.
    // Literals are split after \x9F because the e that follows is a hex digit and would be read as
    // part of the escape.
    const ArgumentCase cases[] = {
        {{"a.scr", "a.ans"}, "", ExportFormat::kAnsi},
        {{"a.scr", "A.TXT"}, "", ExportFormat::kUtf8},
        {{"a.scr", "dir.x/page.Html"}, "", ExportFormat::kHtml},
        {{"a.scr", "page.htm"}, "", ExportFormat::kHtml},
        {{"a.scr", "out.png"}, "", ExportFormat::kPng},
        {{"--format=utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},
        {{"--format", "utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},
        {{"a.scr", "--format", "html", "out.png"}, "", ExportFormat::kHtml},
        {{"a.scr", "out.png", "--format=html"}, "", ExportFormat::kHtml},
        {{"--form=utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},  // a word cut short
        {{"--sauce", "a.scr", "-", "--format=ansi"}, "", ExportFormat::kAnsi},
        {{"a.scr", "--sauce", "b.ans"}, "", ExportFormat::kAnsi},
        {{"-", "out.txt"}, "", ExportFormat::kUtf8},
        {{"--", "-odd.scr", "out.txt"}, "", ExportFormat::kUtf8},
        {{"a.scr", "out.png", "--scale=3"}, "", ExportFormat::kPng, 3},
        {{"--scale", "4", "a.scr", "out.png"}, "", ExportFormat::kPng, 4},
        {{"a.scr", "--scroll", "b.html"}, "", ExportFormat::kHtml, 1, true},
        {{"--scroll", "--sauce", "a.scr", "b.ans"}, "", ExportFormat::kAnsi, 1, true},
        {{"a.scr"}, "a screen file and an output file are needed"},
        {{"a.scr", "b", "c.ans"}, "a screen file and an output file are needed"},
        {{"a.scr", "-"}, "'-' as output needs --format"},
        {{"a.scr", "out.doc"},
         "the format of 'out.doc' is not known; name it .ans, .txt, .html or .png, or give "
         "--format"},
        {{"a.scr", "dir.ans/out"},
         "the format of 'dir.ans/out' is not known; name it .ans, .txt, .html or .png, or give "
         "--format"},
        {{"--format=pdf", "a.scr", "b.ans"}, "unknown format 'pdf'"},
        {{"a.scr", "b.ans", "--format"}, "'--format' needs a value"},
        {{"--format=png", "a.scr", "-"}, "PNG images cannot go to standard output"},
        {{"--sauce", "a.scr", "b.txt"}, "--sauce belongs to the ansi format"},
        {{"--sauce=yes", "a.scr", "b.ans"}, "--sauce takes no value"},
        {{"--scale=2", "a.scr", "b.html"}, "--scale belongs to the png format"},
        {{"--scale=5", "a.scr", "b.png"}, "--scale takes 1, 2, 3 or 4, not '5'"},
        {{"--scale=0", "a.scr", "b.png"}, "--scale takes 1, 2, 3 or 4, not '0'"},
        {{"--scale=22", "a.scr", "b.png"}, "--scale takes 1, 2, 3 or 4, not '22'"},
        {{"--scroll", "a.scr", "b.png"}, "--scroll belongs to the ansi, utf8 and html formats"},
        {{"--scroll", "--prompt", "a.scr", "b.txt"}, "--scroll shows no pause, so no prompt"},
        {{"-x", "a.scr", "b.txt"}, "unknown option '-x'"},
        {{"a.scr", "-yz", "b.txt"}, "unknown option '-y'"},
        {{"a.scr", "b.txt", "--bogus"}, "unknown option '--bogus'"},
        {{"--s", "a.scr", "b.txt"}, "unknown option '--s'"},  // --sauce, --scale or --scroll
        {{"a.scr", ""}, "a file name is empty"},
        {{"--split", "a.scr", "b.html"}, "", ExportFormat::kHtml},
        {{"--digits=3", "a.scr", "b.png"}, "", ExportFormat::kPng},
        {{"--digits", "2", "--split", "a.scr", "b.html"}, "", ExportFormat::kHtml},
        {{"--title=T", "--author=A", "--lang=pt-BR", "a.scr", "b.html"}, "", ExportFormat::kHtml},
        {{"--sauce", "--title=T", "--author=A", "--group=G", "a.scr", "b.ans"},
         "",
         ExportFormat::kAnsi},
        {{"--verbose", "a.scr", "b.txt"}, "", ExportFormat::kUtf8},
        {{"--split", "a.scr", "b.txt"}, "--split belongs to the html format"},
        {{"--split", "--scroll", "a.scr", "b.html"},
         "--scroll writes one page, so it cannot be split"},
        {{"--split", "--format=html", "a.scr", "-"},
         "--split writes files of their own, not standard output"},
        {{"--digits=2", "a.scr", "b.html"}, "--digits belongs to the png format and to --split"},
        {{"--digits=0", "a.scr", "b.png"}, "--digits takes 1 to 9, not '0'"},
        {{"--digits=10", "a.scr", "b.png"}, "--digits takes 1 to 9, not '10'"},
        {{"--lang=de", "a.scr", "b.ans"}, "--lang belongs to the html format"},
        {{"--title=T", "a.scr", "b.ans"}, "--title belongs to the html format and to --sauce"},
        {{"--author=A", "a.scr", "b.png"}, "--author belongs to the html format and to --sauce"},
        {{"--group=G", "a.scr", "b.html"}, "--group belongs to --sauce"},
        {{"--sauce", "--title=" + std::string(36, 'T'), "a.scr", "b.ans"},
         "--title has room for 35 characters in a SAUCE record"},
        {{"--sauce", "--author=" + std::string(21, 'A'), "a.scr", "b.ans"},
         "--author has room for 20 characters in a SAUCE record"},
        {{"--sauce",
          "--group=Gr\xC3\xBC\xC3\x9F"
          "e aus dem Norden!",
          "a.scr", "b.ans"},
         "--group has room for 20 characters in a SAUCE record"},
        {{"--sauce",
          "--group=Gr\xC3\xBC\xC3\x9F"
          "e aus dem Norde",
          "a.scr", "b.ans"},
         "",
         ExportFormat::kAnsi},  // 20 characters in code page 437, 22 bytes in UTF-8
        {{"--title=" + std::string(80, 'T'), "a.scr", "b.html"}, "", ExportFormat::kHtml},
        {{"--lang=en\"><script>", "a.scr", "b.html"},
         "--lang takes a language tag such as en or pt-BR, not 'en\"><script>'"},
        {{"--lang=", "a.scr", "b.html"}, "--lang takes a language tag such as en or pt-BR, not ''"},
        {{"--lang=en-", "a.scr", "b.html"},
         "--lang takes a language tag such as en or pt-BR, not 'en-'"},
        {{"--lang=1en", "a.scr", "b.html"},
         "--lang takes a language tag such as en or pt-BR, not '1en'"},
        // Names and words in messages show control bytes as glyphs.
        {{"--\x1b[2J", "a.scr", "b.txt"}, "unknown option '--\xE2\x86\x90[2J'"},
        {{"--format=\x07", "a.scr", "b.txt"}, "unknown format '\xE2\x80\xA2'"},
        {{"a.scr", "out\x0d.doc"},
         "the format of 'out\xE2\x99\xAA.doc' is not known; name it .ans, .txt, .html or .png, "
         "or give --format"},
    };
    for (const ArgumentCase& test : cases) {
        std::string line;
        // The brackets show where a word begins and ends, so an empty argument appears as [] in a
        // failure message.
        for (const std::string& argument : test.arguments) line += "[" + argument + "]";
        SCOPED_TRACE(line);
        // New options for each case, so nothing set by the words of one case can make the next one
        // pass.
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(test.arguments, options), test.problem);
        // After a refusal the options may be filled in just part of the way, so they are compared
        // for accepted words alone.
        if (test.problem.empty()) {
            EXPECT_EQ(options.format, test.format);
            EXPECT_EQ(options.scale, test.scale);
            EXPECT_EQ(options.scroll, test.scroll);
            EXPECT_FALSE(options.help);
        }
    }
}

TEST(ReadExportArguments, HelpAndVersionAnywhere) {
    // Help is granted even where the file names would be refused: the first list has none and the
    // second just one. The shortened --he is enough to name the option.
    const std::vector<std::string> helps[] = {{"--help"}, {"a.scr", "--help"}, {"--he"}};
    for (const std::vector<std::string>& arguments : helps) {
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(arguments, options), "");
        EXPECT_TRUE(options.help);
    }
    ExportOptions options;
    // Three file names are one too many for an export, but with --version among them the words are
    // accepted.
    EXPECT_EQ(ReadExportArguments({"x", "--version", "y", "z"}, options), "");
    EXPECT_TRUE(options.version);
}

}  // namespace
}  // namespace tack
