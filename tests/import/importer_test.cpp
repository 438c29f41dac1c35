/*
 * Tests the importer from its command line to the files it leaves behind. Arguments are parsed
 * into ImportOptions, where an empty string means success and other text is the problem to show;
 * RunImport then takes those options and gives back an exit code and messages. ImportRun joins the
 * two steps inside a temporary folder. For the contents of screen files and reports, several tests
 * import the same bytes in memory and compare the results, so a change to the conversion itself
 * moves both sides together.
 */
#include "import/importer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "importcheck.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack {
namespace {

using testing_import::Import;

// The expected strings are whole messages, so a change of wording has to be made here too. For
// --width, 0 and 65536 lie just outside the accepted range, and 8x shows that a number followed by
// other text is refused rather than cut to 8.
TEST(ReadImportArguments, RefusesWhatCannotBeUsed) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "an art file (and at most a screen file) is needed"},
        {{"a", "b", "c"}, "an art file (and at most a screen file) is needed"},
        {{"-"}, "standard input as the art needs a screen file's name ('-' for standard output)"},
        {{"--from=latin1", "a"}, "--from takes cp437 or utf8, not 'latin1'"},
        {{"--wrap", "sometimes", "a"}, "--wrap takes at-once or next, not 'sometimes'"},
        {{"--width=0", "a"}, "--width takes a number of columns from 1 to 65535, not '0'"},
        {{"--width=65536", "a"}, "--width takes a number of columns from 1 to 65535, not '65536'"},
        {{"--width=8x", "a"}, "--width takes a number of columns from 1 to 65535, not '8x'"},
        {{"--report=xml", "a"}, "--report takes text or json, not 'xml'"},
        {{"--strict=yes", "a"}, "--strict takes no value"},
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"-x", "a"}, "unknown option '-x'"},
        {{"a", "--from"}, "'--from' needs a value"},
        {{"a", ""}, "a file name is empty"},
        {{"--report-file=", "a"}, "a file name is empty"},
        {{"--report=json", "a", "-"},
         "the screen file and the report cannot both go to standard output; give --report-file"},
        {{"--report-file=-", "a", "-"},
         "the screen file and the report cannot both go to standard output; give --report-file"},
    };
    for (const auto& [arguments, problem] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // Fresh options for each case, so that a value stored before a refusal cannot reach the
        // next one.
        ImportOptions options;
        EXPECT_EQ(ReadImportArguments(arguments, options), problem);
    }
}

// A value may follow its option as the next argument or after an equals sign, and both styles are
// mixed here. What is left over fills the input first and the output second.
TEST(ReadImportArguments, TakesOptionsAnywhereAmongTheNames) {
    ImportOptions options;
    ASSERT_EQ(
        ReadImportArguments({"art.ans", "--wrap", "next", "--from=utf8", "--width=132",
                             "--report=json", "--report-file", "r.json", "--strict", "out.scr"},
                            options),
        "");
    EXPECT_EQ(options.input, "art.ans");
    EXPECT_EQ(options.output, "out.scr");
    EXPECT_EQ(options.wrap, WrapRule::kNext);
    EXPECT_EQ(options.from, ArtForm::kUtf8);
    EXPECT_EQ(options.width, 132);
    EXPECT_EQ(options.report, ReportFormat::kJson);
    EXPECT_EQ(options.reportFile, "r.json");
    EXPECT_TRUE(options.strict);

    ImportOptions defaults;
    // After "--" an argument is a name even if it begins with dashes. With no second name, the
    // output is made from the input.
    ASSERT_EQ(ReadImportArguments({"--", "--art.ans"}, defaults), "");
    EXPECT_EQ(defaults.input, "--art.ans");
    EXPECT_EQ(defaults.output, "--art.SCR");
    // These stay unset rather than holding a default, so the import can tell "not given" from a
    // choice and pick the form and the wrap from the bytes.
    EXPECT_FALSE(defaults.from || defaults.wrap || defaults.width);

    // Help is accepted without an art file, although an empty command line is refused.
    ImportOptions help;
    EXPECT_EQ(ReadImportArguments({"--help"}, help), "");
    EXPECT_TRUE(help.help);
}

// The dot has to be in the last part and not at its start: "dir.d/art" and ".hidden" gain an
// extension, while "a.b.ans" loses just its last one.
TEST(DefaultOutputName, ReplacesTheExtensionOfTheLastPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"art.ans", "art.SCR"},         {"ART", "ART.SCR"},         {"a.b.ans", "a.b.SCR"},
        {"dir.d/art", "dir.d/art.SCR"}, {".hidden", ".hidden.SCR"}, {"dir/x.txt", "dir/x.SCR"},
    };
    for (const auto& [input, output] : cases) EXPECT_EQ(DefaultOutputName(input), output) << input;
}

// The answer is yes when at least one multi-byte sequence is present and none is malformed before
// the first 0x1A. Plain ASCII is therefore no, and a bad byte after 0x1A does not count.
TEST(LooksLikeUtf8, TellsTheFormsApart) {
    const std::pair<std::string, bool> cases[] = {
        {"plain ASCII", false},      {"caf\xc3\xa9", true}, {"\xe2\x96\x88\xe2\x96\x80", true},
        {"caf\xe9", false},           // code page 437 (or Latin-1) bytes
        {"\xc3\xa9\xe2\x96", false},  // cut at the end
        {"\xed\xa0\x80", false},      // a surrogate
        {"ok\x1a\xc3\xa9", false},    // past the end of the art
        {"\xc3\xa9\x1a\xff", true},
    };
    for (const auto& [bytes, utf8] : cases) {
        EXPECT_EQ(LooksLikeUtf8(bytes), utf8) << testing::PrintToString(bytes);
        // The same, scanned a byte at a time.
        Utf8Scan scan;
        // Single bytes split each multi-byte sequence between calls, so the scan has to carry its
        // state over.
        for (char byte : bytes) ScanUtf8(scan, std::string_view(&byte, 1));
        // The finishing call is needed to settle a sequence still open at the end, as in the case
        // cut after two of three bytes.
        EXPECT_EQ(FinishUtf8Scan(scan), utf8) << testing::PrintToString(bytes);
    }
    // Without options the detected form also decides the wrap rule: UTF-8 art wraps at the next
    // character, code page 437 art at once.
    EXPECT_EQ(Import("caf\xc3\xa9")->report.form, ArtForm::kUtf8);
    EXPECT_EQ(Import("caf\xc3\xa9")->report.wrap, WrapRule::kNext);
    EXPECT_EQ(Import("caf\xe9")->report.form, ArtForm::kCp437);
    EXPECT_EQ(Import("caf\xe9")->report.wrap, WrapRule::kAtOnce);
    // A form given by the caller wins over detection, even for bytes that are valid UTF-8.
    ImportOptions forced;
    forced.from = ArtForm::kCp437;
    EXPECT_EQ(Import("caf\xc3\xa9", forced)->report.form, ArtForm::kCp437);
}

// A run of the importer in a folder of its own.
struct ImportRun {
    ScopedTempDir folder{"tack-import"};
    std::string messages;
    // Stays -1 until the first Import, a value that no test here expects from a run.
    int exitCode = -1;
    // Inside this struct the name hides testing_import::Import; the tests use run.Import for the
    // whole program path and plain Import for the one in memory.
    int Import(std::vector<std::string> arguments) {
        ImportOptions options;
        std::string problem = ReadImportArguments(arguments, options);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function returning int.
        EXPECT_EQ(problem, "");
        // One ImportRun may import several times, and the tests compare messages with the text of
        // the latest run alone.
        messages.clear();
        exitCode = RunImport(options, messages);
        return exitCode;
    }
    std::string File(const std::string& name) const { return folder.File(name); }
};

TEST(RunImport, WritesTheScreenFileBesideTheArt) {
    ImportRun run;
    const std::string art = "\x1b[1;33mHello\x1b[0m\r\n\x1b[44m@@@@\x1b[0m";
    run.folder.Put("art.ans", art);
    EXPECT_EQ(run.Import({run.File("art.ans")}), 0);
    EXPECT_EQ(run.messages, "");
    auto imported = Import(art);
    std::string expected = CrLfLines(imported->screen.lines);
    EXPECT_EQ(run.folder.Get("art.SCR"), expected);
    // Fixes the start by hand, since the comparison above would also pass if both paths were wrong
    // alike. Bold with 33 is yellow, colour 14, on black: attribute 0E.
    EXPECT_EQ(expected.substr(0, 14), "@CLS@@0E@Hello");
}

// In row 1 the second character is two columns wide, so the bad byte stands in column 4 and A, B,
// C in 5, 6, 7. C keeps B's 24-bit foreground, hence two such cells. The 80 @ signs have no line
// break after them: row 3 begins by wrapping. Its 78 colour changes at four characters each, plus
// the 78 letters, would need 390 characters, more than the 255 allowed.
TEST(RunImport, ReportsEveryKindOfLossOnALineOfItsOwn) {
    ImportRun run;
    // Row 1: characters, sequences and colours; row 2 fills column 80; row 3
    // changes colour at every cell.
    std::string art =
        "\xe2\x94\x8f\xf0\x9f\x98\x80\xff\xcc\x81\x1b[?25l\x1b[4m\x1b[38;5;196mA"
        "\x1b[38;2;1;2;250mB\x1b[101mC\x1b[0m\xe2\x80\xa2\x07" +
        Repeat("x", 70) + "\r\n" + Repeat("@", 80) + Repeat("\x1b[31mr\x1b[32mg", 39) + "\r\n";
    run.folder.Put("art.txt", art);
    // The form has to be given, because the 0xFF byte would make detection decide against UTF-8.
    EXPECT_EQ(run.Import({"--from=utf8", run.File("art.txt"), run.File("art.scr")}), 0);
    std::string name = run.File("art.txt");
    auto line = [&](const std::string& text) { return "tackimport: " + name + ": " + text + "\n"; };
    // The whole text is compared, so the order counts too. Lines follow the kind of loss and not
    // the place: the reserved code in row 1 comes after the merged colours of row 3.
    EXPECT_EQ(
        run.messages,
        line("1 character not in code page 437 drawn as its look-alike, first at row 1, column 1 "
             "(U+250F as ╔)") +
            line("1 character not in code page 437 and without a look-alike drawn as \"?\", first "
                 "at row 1, column 2 (U+1F600)") +
            line("1 byte sequence that is not UTF-8 drawn as \"?\", first at row 1, column 4") +
            line(
                "1 combining or zero-width character left out, first at row 1, column 5 (U+0301)") +
            line("1 escape sequence that a screen file has no use for skipped, first at row 1, "
                 "column 5 (ESC[?25l)") +
            line("1 text attribute that the screen cannot show left out, first at row 1, column 5 "
                 "(SGR 4)") +
            line("1 cell in a 256-colour colour shown in the nearest of the 16 colours "
                 "(backgrounds: of the 8 dark ones), first at row 1, column 5") +
            line("2 cells in 24-bit colours shown in the nearest of the 16 colours (backgrounds: "
                 "of the 8 dark ones), first at row 1, column 6") +
            line("1 cell on a bright background shown on the nearest dark one, first at row 1, "
                 "column 7") +
            line("1 cell of column 80 not kept (the viewer shows 79 columns), first at row 2, "
                 "column 80") +
            line("1 row too long for a screen file line of 255 characters: its nearest colours "
                 "merged, 34 cells recoloured, first at row 3, column 1") +
            line("1 cell holding a code that a screen file reserves shown as the nearest glyph, "
                 "first at row 1, column 8 (• as ∙)") +
            line("1 control character skipped, first at row 1, column 9"));
    // Losses alone do not stop the writing; that takes --strict.
    EXPECT_TRUE(std::filesystem::exists(run.File("art.scr")));
}

// Art that cannot be read gives exit code 1 and one line. A screen file or report that cannot be
// written gives 3 for a missing folder or 5 for a folder in the file's place, and a second line
// repeats that number as a runtime error. The address in that line differs between screen file and
// report.
TEST(RunImport, NamesTheFileAndTheReasonOfAFailure) {
    ImportRun run;
    run.folder.Put("art.ans", "art");
    std::filesystem::create_directory(run.File("folder"));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string messages;
    };
    const Case cases[] = {
        {{run.File("missing.ans")},
         1,
         "tackimport: " + run.File("missing.ans") + ": No such file or directory\n"},
        {{run.File("folder")}, 1, "tackimport: " + run.File("folder") + ": Permission denied\n"},
        {{run.File("art.ans"), run.File("none/art.scr")},
         3,
         "tackimport: " + run.File("none/art.scr") +
             ": No such file or directory\nRuntime error 003 at 0009:0021.\n"},
        {{run.File("art.ans"), run.File("folder")},
         5,
         "tackimport: " + run.File("folder") +
             ": Permission denied\nRuntime error 005 at 0009:0021.\n"},
        {{"--report-file", run.File("none/r.txt"), run.File("art.ans"), run.File("ok.scr")},
         3,
         "tackimport: " + run.File("none/r.txt") +
             ": No such file or directory\nRuntime error 003 at 0009:0031.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.arguments));
        EXPECT_EQ(run.Import(test.arguments), test.exitCode);
        EXPECT_EQ(run.messages, test.messages);
    }
}

// The first case names no output, and the default name for ART.SCR is ART.SCR itself. The second
// reaches the same file through a symbolic link, which a comparison of the two names would miss.
TEST(RunImport, NeverReplacesTheArtItReads) {
    ImportRun run;
    run.folder.Put("ART.SCR", "art");
    std::filesystem::create_symlink(run.File("ART.SCR"), run.File("link.scr"));
    const std::vector<std::string> cases[] = {{run.File("ART.SCR")},
                                              {run.File("ART.SCR"), run.File("link.scr")}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_EQ(run.Import(arguments), 1);
        // The last argument is the output as the user knows it: the art's own name in the first
        // case, the link in the second.
        EXPECT_EQ(run.messages, "tackimport: " + arguments.back() +
                                    ": is the art being imported; name another screen file\n");
        // The contents are checked as well, since opening the file for writing would already have
        // emptied it.
        EXPECT_EQ(run.folder.Get("ART.SCR"), "art");
    }
}

TEST(RunImport, StrictWritesNothingWhenAnythingIsLost) {
    ImportRun run;
    run.folder.Put("lossy.ans", "\x1b[38;2;1;2;250mB");
    run.folder.Put("exact.ans", "\x1b[1;34mB");
    // An older screen file stands where the output would go, to show that a refused run leaves it
    // as it was.
    run.folder.Put("lossy.SCR", "old");
    EXPECT_EQ(run.Import({"--strict", run.File("lossy.ans")}), 1);
    std::string name = run.File("lossy.ans");
    EXPECT_EQ(
        run.messages,
        "tackimport: " + name +
            ": 1 cell in a 24-bit colour shown in the nearest of the 16 colours (backgrounds: "
            "of the 8 dark ones), first at row 1, column 1\n"
            "tackimport: " +
            name + ": nothing written: --strict refuses the losses reported\n");
    EXPECT_EQ(run.folder.Get("lossy.SCR"), "old");
    EXPECT_EQ(run.Import({"--strict", run.File("exact.ans")}), 0);
    // Bold with 34 is ANSI blue, 1 in the console order, plus 8 for bright: attribute 09, an exact
    // match and so no loss.
    EXPECT_EQ(run.folder.Get("exact.SCR"), "@CLS@@09@B\r\n");
    // A note is no loss.
    run.folder.Put("bell.txt", "\xc3\xa9\x07");
    EXPECT_EQ(run.Import({"--strict", run.File("bell.txt")}), 0);
    EXPECT_EQ(run.messages, "tackimport: " + run.File("bell.txt") +
                                ": 1 control character skipped, first at row 1, column 2\n");
}

// The art is one cell on a bright background; the comment block and SAUCE record after 0x1A must
// be reported and not drawn. That is why "rows" is 1 for the art but 25 inside "sauce", where it
// repeats what the record claims.
TEST(RunImport, GivesTheReportAsJsonToAFile) {
    ImportRun run;
    // The literal is split after \x1a because the C of COMNT is a hex digit and would be read into
    // the escape. The 16 bytes need an explicit length, or the string would end at the first zero.
    // Numbers in them are little-endian: 0x50, 0 is the width 80.
    run.folder.Put("art.ans",
                   "\x1b[104mX\x1a"
                   "COMNT" +
                       std::string(64, 'c') + "SAUCE00" + std::string(35, ' ') +
                       std::string(48, ' ') +
                       std::string("\0\0\0\0\x01\x01\x50\0\x19\0\0\0\0\0\x01\x01", 16) +
                       std::string("IBM VGA") + std::string(15, '\0'));
    // With a report file named, nothing may reach the messages, even though a loss is found.
    EXPECT_EQ(
        run.Import({"--report=json", "--report-file", run.File("r.json"), run.File("art.ans")}), 0);
    EXPECT_EQ(run.messages, "");
    std::string input = run.File("art.ans");
    std::string output = run.File("art.SCR");
    EXPECT_EQ(
        run.folder.Get("r.json"),
        "{\"input\": \"" + input + "\", \"output\": \"" + output +
            "\", \"written\": true, \"form\": \"cp437\", \"wrap\": \"at-once\", \"width\": 80, "
            "\"iceColours\": true, \"rows\": 1, \"pages\": 1, \"sauce\": {\"title\": \"\", "
            "\"author\": \"\", \"group\": \"\", \"date\": \"\", \"fileSize\": 0, \"dataType\": 1, "
            "\"fileType\": 1, \"width\": 80, \"rows\": 25, \"iceColours\": true, "
            "\"letterSpacing\": \"legacy\", \"aspectRatio\": \"legacy\", \"font\": \"IBM VGA\", "
            "\"comments\": [\"" +
            std::string(64, 'c') +
            "\"]}, \"losses\": [{\"kind\": "
            "\"bright-background\", \"count\": 1, \"row\": 1, \"column\": 1, \"message\": \"1 cell "
            "on a bright background shown on the nearest dark one, first at row 1, column 1\"}], "
            "\"notes\": []}\n");
    // The text form to a file.
    EXPECT_EQ(run.Import({"--report-file", run.File("r.txt"), run.File("art.ans")}), 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.folder.Get("r.txt"), "tackimport: " + input +
                                           ": 1 cell on a bright background shown on the nearest "
                                           "dark one, first at row 1, column 1\n");
}

TEST(RunImport, ReadsLargeFilesPieceByPiece) {
    // Characters and sequences stand across the pieces the file is read in.
    std::string art;
    // A round adds 22 bytes plus one to three digits of the colour number, so the rows differ in
    // length and the ends of the pieces fall at varying places in characters and sequences.
    while (art.size() < 300000) {
        art += "\x1b[38;5;" + std::to_string(art.size() % 256) +
               "m\xe2\x96\x88\xc3\xa9 row\xe2\x94\x81\r\n";
    }
    ImportRun run;
    run.folder.Put("big.txt", art);
    EXPECT_EQ(run.Import({"--report-file", run.File("r.txt"), run.File("big.txt")}), 0);
    // Here the same bytes are handed over in one string, which makes this the reference for the
    // run that reads the file.
    auto imported = Import(art);
    std::string expected = CrLfLines(imported->screen.lines);
    EXPECT_EQ(run.folder.Get("big.SCR"), expected);
    // The report holds counts and first positions, so it would show a character counted twice or
    // lost where two pieces meet, even if the screen file looked right.
    EXPECT_EQ(run.folder.Get("r.txt"), ReportLines(imported->report, run.File("big.txt")));
    // No form was given, so this also shows that detection holds over the full length of the art.
    EXPECT_EQ(imported->report.form, ArtForm::kUtf8);
}

}  // namespace
}  // namespace tack
