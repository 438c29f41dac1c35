// tackimport as a real program: UTF-8 art imported and shown by tackvue on a
// pseudo-terminal equals the screen that libvterm makes of the art itself;
// the example art imports whole; standard input and output; arguments, exit
// codes and messages; --help and --version, also when they cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/vtermscreen.h"

namespace tack::e2e {
namespace {

namespace fs = std::filesystem;

// The art as a terminal of 80 x 25 shows it, a line feed starting a new line.
std::vector<ScreenCell> OnTerminal(const std::string& art) {
    EmulatedTerminal terminal(80, 25);
    // Mode 20 makes a bare line feed return to column 1 as well. It has to be set before the art
    // is written, or art with line feeds alone would run down the screen as a staircase.
    terminal.Write("\x1b[20h" + art);
    std::vector<ScreenCell> cells;
    // The cells are stored row by row, so a cell has the index (row - 1) * 80 + column - 1: row 6,
    // column 20 is cell 419. The viewer test looks cells up by this rule.
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) cells.push_back(terminal.CellAt(column, row));
    }
    return cells;
}

// Gives each test a scratch folder of its own, as googletest builds a new fixture object per test.
// Run leaves the piped streams in the session, and the tests compare those and the files in the
// folder. A fatal failure in SetUp keeps the test body from running.
class ImportSession : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(scratch_.path.empty()); }

    // Runs a program to its end with standard output and errors collected.
    ExitStatus Run(const std::string& program, std::vector<std::string> arguments, Session& session,
                   const std::string& input = {}) {
        // A program with a leading slash is taken as it stands; a bare name such as tackimport is
        // looked up in TACK_BIN_DIR.
        LaunchOptions options =
            Program(program[0] == '/' ? program : std::string(TACK_BIN_DIR) + "/" + program,
                    std::move(arguments));
        options.workingDirectory = scratch_.path.string();
        options.outputPipe = true;
        options.errorPipe = true;
        options.inputPipe = true;
        // EXPECT and not ASSERT: googletest's fatal checks return without a value, which does not
        // compile in a function returning an ExitStatus.
        EXPECT_TRUE(Start(session, options)) << session.error;
        TypeKeys(session, input);
        // The input is closed after it is sent, as a run that reads "-" needs the end of input to
        // know that the art is complete.
        CloseInput(session);
        return WaitForExit(session);
    }

    ScopedTempDir scratch_{"tackimport-e2e"};
};

TEST_F(ImportSession, TheViewerShowsUtf8ArtAsATerminalShowsIt) {
    // The art moves the cursor in several ways. The eight block characters fill columns 20 to 27
    // of row 6; from column 28 the cursor goes up two rows and right five columns, so "@CLS@"
    // starts at row 4, column 33, and has to appear as plain characters.
    std::string art =
        "\x1b[2J\x1b[H\x1b[94m╔══════════╗\r\n║\x1b[93;44m tack art \x1b[0;94m║\r\n"
        "╚══════════╝\x1b[0m\r\n\x1b[6;20H\x1b[91m▀▄▀▄\x1b[32;47m░▒▓█\x1b[0m"
        "\x1b[2A\x1b[5C\x1b[35m@CLS@ ☺ ♥ ♫\x1b[0m\r\n\r\n\x1b[9;70H\x1b[96mend\x1b[0m\r\n";
    scratch_.Put("art.txt", art);
    Session import;
    ExitStatus imported = Run("tackimport", {"art.txt"}, import);
    ASSERT_EQ(imported.code, 0) << import.pipedErrors;
    EXPECT_EQ(import.pipedErrors, "");

    Session view;
    // No pipes here, unlike in Run: the viewer has to draw on the pseudo-terminal that CellAt
    // reads. art.SCR is the name tackimport makes from art.txt when no output is given.
    LaunchOptions options = Program(std::string(TACK_BIN_DIR) + "/tackvue", {"art.SCR"});
    options.workingDirectory = scratch_.path.string();
    ASSERT_TRUE(Start(view, options)) << view.error;
    ASSERT_TRUE(WaitForExit(view).ended);
    std::vector<ScreenCell> expected = OnTerminal(art);
    for (int row = 1; row <= 10; ++row) {
        for (int column = 1; column < 80; ++column) {
            ScreenCell shown = CellAt(view, column, row);
            const ScreenCell& drawn = expected[(row - 1) * 80 + column - 1];
            // A space shows no foreground, so a difference there is let pass; its background still
            // has to match.
            bool same = shown.codePoint == drawn.codePoint &&
                        shown.background == drawn.background &&
                        (drawn.codePoint == U' ' || shown.foreground == drawn.foreground);
            ASSERT_TRUE(same) << "column " << column << ", row " << row << "\n" << ScreenText(view);
        }
    }
}

TEST_F(ImportSession, TheExampleArtImportsWhole) {
    // The art is copied because the screen file is written under the same base name in the working
    // folder; the source tree stays untouched.
    fs::copy_file(fs::path(TACK_SOURCE_DIR) / "examples" / "TACK.ANS", scratch_.path / "TACK.ANS");
    Session import;
    // With --strict a loss would mean exit code 1 and no file, so code 0 together with empty
    // errors shows that the whole art was taken over.
    ASSERT_EQ(Run("tackimport", {"--strict", "TACK.ANS"}, import).code, 0) << import.pipedErrors;
    EXPECT_EQ(import.pipedErrors, "");
    EXPECT_TRUE(fs::exists(scratch_.path / "TACK.SCR"));
}

TEST_F(ImportSession, StandardInputAndOutput) {
    std::string art = "\x1b[31mred\x1b[0m and plain\r\n";
    scratch_.Put("art.ans", art);
    Session file;
    ASSERT_EQ(Run("tackimport", {"art.ans"}, file).code, 0);
    // The bytes from the plain file-to-file run are the reference for the two runs that read the
    // same art from standard input.
    std::string screenFile = ReadFile(scratch_.path / "art.SCR");
    Session piped;
    ASSERT_EQ(Run("tackimport", {"-", "-"}, piped, art).code, 0) << piped.pipedErrors;
    EXPECT_EQ(piped.pipedOutput, screenFile);
    Session fromInput;
    ASSERT_EQ(Run("tackimport", {"-", "in.scr"}, fromInput, art).code, 0);
    EXPECT_EQ(ReadFile(scratch_.path / "in.scr"), screenFile);
    // The JSON report on standard output.
    Session json;
    ASSERT_EQ(Run("tackimport", {"--report=json", "-", "json.scr"}, json, "\x1b[104mX").code, 0);
    EXPECT_NE(json.pipedOutput.find(
                  "\"input\": \"standard input\", \"output\": \"json.scr\", \"written\": true"),
              std::string::npos)
        << json.pipedOutput;
    EXPECT_NE(json.pipedOutput.find("\"kind\": \"bright-background\""), std::string::npos);
    EXPECT_EQ(json.pipedErrors, "");
}

TEST_F(ImportSession, ArgumentsExitCodesAndMessages) {
    scratch_.Put("art.ans", "\x1b[38;5;200mx");
    const std::string hint = "Try 'tackimport --help' for more.\n";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string errors;
    };
    // Usage errors end with code 1 and the hint, a missing input with 1 and no hint, an output
    // that cannot be created with 3. The same loss gives 0 without --strict and 1 with it. The
    // bytes E2 86 90 are the left arrow that stands for the escape byte.
    const Case cases[] = {
        {{}, 1, "tackimport: an art file (and at most a screen file) is needed\n" + hint},
        {{"--wrap=sideways", "art.ans"},
         1,
         "tackimport: --wrap takes at-once or next, not 'sideways'\n" + hint},
        {{"missing.ans"}, 1, "tackimport: missing.ans: No such file or directory\n"},
        {{"art.ans", "gone/x.scr"},
         3,
         "tackimport: gone/x.scr: No such file or directory\nRuntime error 003 at 0009:0021.\n"},
        {{"art.ans"},
         0,
         "tackimport: art.ans: 1 cell in a 256-colour colour shown in the nearest of the 16 "
         "colours "
         "(backgrounds: of the 8 dark ones), first at row 1, column 1\n"},
        {{"--strict", "art.ans", "strict.scr"},
         1,
         "tackimport: art.ans: 1 cell in a 256-colour colour shown in the nearest of the 16 "
         "colours "
         "(backgrounds: of the 8 dark ones), first at row 1, column 1\n"
         "tackimport: art.ans: nothing written: --strict refuses the losses reported\n"},
        // A name's control bytes reach the terminal as glyphs.
        {{"art.ans", "gone\x1b[31m/x.scr"},
         3,
         "tackimport: gone\xE2\x86\x90[31m/x.scr: No such file or directory\nRuntime error 003 at "
         "0009:0021.\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.arguments));
        Session session;
        ExitStatus status = Run("tackimport", test.arguments, session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, test.exitCode);
        EXPECT_EQ(session.pipedErrors, test.errors);
        EXPECT_EQ(session.received, "");  // the terminal is never touched
    }
    EXPECT_FALSE(fs::exists(scratch_.path / "strict.scr"));
}

// Their write errors are the same as every program's (version_e2e_test).
TEST_F(ImportSession, HelpAndVersion) {
    Session help;
    ASSERT_EQ(Run("tackimport", {"--help"}, help).code, 0);
    // rfind from position 0 equals 0 just when the text begins with the usage line; the rest of
    // the help may change freely.
    EXPECT_EQ(help.pipedOutput.rfind("Usage: tackimport [OPTIONS] INPUT [OUTPUT]\n", 0), 0u);
    Session version;
    ASSERT_EQ(Run("tackimport", {"--version"}, version).code, 0);
    EXPECT_EQ(version.pipedOutput, std::string("tackimport (tack) ") + TACK_VERSION +
                                       "\nCopyright (C) 2026 The tack developers.\n"
                                       "License MIT: <https://opensource.org/licenses/MIT>.\n");
}

}  // namespace
}  // namespace tack::e2e
