// tackexport as a real program: the example bulletin made by tackgen, its
// pages in UTF-8 read back by libvterm equal to what tackvue shows on a
// pseudo-terminal at each pause and at the end; arguments and exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vterm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"
#include "scopedtempdir.h"

namespace tack::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<ScreenCell>;  // 25 rows of 80 cells

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Glyph(char32_t codePoint) {
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

int PcColour(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return foreground ? 7 : 0;
    }
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -1;
    constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsiToPc[colour.indexed.idx % 8] + (colour.indexed.idx & 8);
}

// One page of the UTF-8 form (25 lines) as a terminal of 80 x 25 shows it
// when the lines are written one below the other.
Screen ShowOnTerminal(const std::vector<std::string>& lines) {
    VTerm* terminal = vterm_new(25, 80);
    vterm_set_utf8(terminal, 1);
    VTermScreen* screen = vterm_obtain_screen(terminal);
    vterm_screen_reset(screen, 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string bytes = lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
        vterm_input_write(terminal, bytes.data(), bytes.size());
    }
    Screen cells;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            ScreenCell result;
            result.codePoint = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            result.character = Glyph(result.codePoint);
            result.foreground = PcColour(cell.fg, true);
            result.background = PcColour(cell.bg, false);
            result.blink = cell.attrs.blink;
            cells.push_back(result);
        }
    }
    vterm_free(terminal);
    return cells;
}

std::vector<Screen> PagesOfUtf8(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(lines.size() % 25, 0u);
    std::vector<Screen> pages;
    for (std::size_t first = 0; first + 25 <= lines.size(); first += 25) {
        pages.push_back(ShowOnTerminal({lines.begin() + first, lines.begin() + first + 25}));
    }
    return pages;
}

// Glyph and background of every cell, foreground and blink where a glyph shows.
std::string Differences(const Session& session, const Screen& page) {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ScreenCell shown = CellAt(session, column, row);
            const ScreenCell& exported = page[(row - 1) * 80 + column - 1];
            bool same =
                shown.character == exported.character && shown.background == exported.background;
            if (same && exported.codePoint != U' ' && exported.codePoint != 0xA0) {
                same = shown.foreground == exported.foreground && shown.blink == exported.blink;
            }
            if (!same) {
                return "column " + std::to_string(column) + ", row " + std::to_string(row) +
                       ": the viewer shows \"" + shown.character + "\" " +
                       std::to_string(shown.foreground) + " on " +
                       std::to_string(shown.background) + ", the export \"" + exported.character +
                       "\" " + std::to_string(exported.foreground) + " on " +
                       std::to_string(exported.background);
            }
        }
    }
    return {};
}

class ExportSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path.empty());
        directory_ = scratch_.path;
    }

    // Runs a program to its end with standard output and errors collected.
    ExitStatus Run(const std::string& program, std::vector<std::string> arguments,
                   Session& session) {
        LaunchOptions options =
            Program(std::string(TACK_BIN_DIR) + "/" + program, std::move(arguments));
        options.workingDirectory = directory_.string();
        options.outputPipe = true;
        options.errorPipe = true;
        EXPECT_TRUE(Start(session, options)) << session.error;
        return WaitForExit(session);
    }

    // The export's pages of a screen file in the directory, with the prompt kept.
    std::vector<Screen> ExportedPages(const std::string& screenFile) {
        Session session;
        ExitStatus status =
            Run("tackexport", {"--prompt", "--format=utf8", screenFile, "-"}, session);
        EXPECT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0) << session.pipedErrors;
        return PagesOfUtf8(session.pipedOutput);
    }

    // tackvue shows the file: each exported page but the last must stand on
    // its screen at a pause, the last one when it has ended.
    void ExpectViewerShows(const std::string& screenFile, const std::vector<Screen>& pages) {
        ASSERT_FALSE(pages.empty());
        Session view;
        LaunchOptions options = Program(std::string(TACK_BIN_DIR) + "/tackvue", {screenFile});
        options.workingDirectory = directory_.string();
        ASSERT_TRUE(Start(view, options)) << view.error;
        for (std::size_t page = 0; page + 1 < pages.size(); ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            bool shown = WaitForScreen(
                view, [&](const Session& s) { return Differences(s, pages[page]).empty(); });
            ASSERT_TRUE(shown) << Differences(view, pages[page]) << "\n" << ScreenText(view);
            TypeKeys(view, " ");
        }
        ExitStatus status = WaitForExit(view);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(Differences(view, pages.back()), "") << ScreenText(view);
    }

    ScopedTempDir scratch_{"tackexport-e2e"};
    fs::path directory_;
};

TEST_F(ExportSession, ExampleBulletinExportsWhatTheViewerShows) {
    for (const char* name : {"NEWS.BAT", "NEWS.DAT", "NEWS.TXT"}) {
        fs::copy_file(fs::path(TACK_SOURCE_DIR) / "examples" / name, directory_ / name);
    }
    Session generator;
    ASSERT_EQ(Run("tackgen", {"NEWS.BAT"}, generator).code, 0) << generator.pipedErrors;
    // The unit tests' copy of the example must stay what the generator makes.
    EXPECT_EQ(ReadFile(directory_ / "NEWS.SCR"),
              ReadFile(fs::path(TACK_SOURCE_DIR) / "tests/data/export/news.scr"));

    std::vector<Screen> pages = ExportedPages("NEWS.SCR");
    ASSERT_EQ(pages.size(), 2u);
    ExpectViewerShows("NEWS.SCR", pages);
}

TEST_F(ExportSession, FixturesExportWhatTheViewerShows) {
    for (const char* fixture :
         {"colours.scr", "blink.scr", "glyphs.scr", "pagebreak.scr", "clear80.scr"}) {
        SCOPED_TRACE(fixture);
        fs::copy_file(fs::path(TACK_SOURCE_DIR) / "tests/data/export" / fixture,
                      directory_ / fixture);
        ExpectViewerShows(fixture, ExportedPages(fixture));
    }
}

TEST_F(ExportSession, ArgumentsAndExitCodes) {
    struct RunCase {
        std::vector<std::string> arguments;
        int exitCode;
        std::string errors;
    };
    fs::copy_file(fs::path(TACK_SOURCE_DIR) / "tests/data/export/pagebreak.scr",
                  directory_ / "page.scr");
    const std::string hint = "Try 'tackexport --help' for more.\n";
    const RunCase cases[] = {
        {{"page.scr", "out.ans"}, 0, ""},
        {{"--format", "ansi", "page.scr", "same.x"}, 0, ""},
        {{"page.scr", "--format=ansi", "other.x"}, 0, ""},
        {{"page.scr", "scaled.png", "--scale", "2"}, 0, ""},
        {{}, 1, "tackexport: a screen file and an output file are needed\n" + hint},
        {{"page.scr", "out.png", "--format=gif"}, 1, "tackexport: unknown format 'gif'\n" + hint},
        {{"page.scr", "out.txt", "--format"}, 1, "tackexport: '--format' needs a value\n" + hint},
        {{"--colour", "page.scr", "out.txt"}, 1, "tackexport: unknown option '--colour'\n" + hint},
        {{"page.scr", "-", "--format=png"},
         1,
         "tackexport: PNG images cannot go to standard output\n" + hint},
        {{"missing.scr", "out.txt"}, 1, "tackexport: missing.scr: No such file or directory\n"},
        {{"page.scr", "gone/out.html"},
         3,
         "tackexport: gone/out.html: No such file or directory\nRuntime error 003 at 0008:0021.\n"},
        // A name's control bytes reach the terminal as glyphs.
        {{"page.scr", "gone\x1b[31m/out.txt"},
         3,
         "tackexport: gone\xE2\x86\x90[31m/out.txt: No such file or directory\n"
         "Runtime error 003 at 0008:0021.\n"},
    };
    for (const RunCase& test : cases) {
        std::string line;
        for (const std::string& argument : test.arguments) line += " " + argument;
        SCOPED_TRACE(line);
        Session session;
        ExitStatus status = Run("tackexport", test.arguments, session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, test.exitCode);
        EXPECT_EQ(session.pipedErrors, test.errors);
        EXPECT_EQ(session.received, "");  // the terminal is never touched
    }
    EXPECT_EQ(ReadFile(directory_ / "same.x"), ReadFile(directory_ / "out.ans"));
    EXPECT_EQ(ReadFile(directory_ / "other.x"), ReadFile(directory_ / "out.ans"));
    EXPECT_TRUE(fs::exists(directory_ / "scaled-1.png"));
    EXPECT_TRUE(fs::exists(directory_ / "scaled-2.png"));
    EXPECT_EQ(ReadFile(directory_ / "out.ans"),
              ReadFile(fs::path(TACK_SOURCE_DIR) / "tests/data/export/pagebreak.ans"));

    // Standard input to standard output.
    Session piped;
    LaunchOptions options =
        Program(std::string(TACK_BIN_DIR) + "/tackexport", {"--format=ansi", "-", "-"});
    options.workingDirectory = directory_.string();
    options.inputPipe = true;
    options.outputPipe = true;
    ASSERT_TRUE(Start(piped, options)) << piped.error;
    TypeKeys(piped, ReadFile(directory_ / "page.scr"));
    CloseInput(piped);
    ASSERT_EQ(WaitForExit(piped).code, 0);
    EXPECT_EQ(piped.pipedOutput, ReadFile(directory_ / "out.ans"));

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"page.scr", "--help"}}) {
        Session help;
        ASSERT_EQ(Run("tackexport", arguments, help).code, 0);
        EXPECT_EQ(help.pipedOutput.rfind("Usage: tackexport [OPTIONS] SCREENFILE OUTFILE\n", 0),
                  0u);
    }
}

// The lines of the UTF-8 form as a terminal of 80 columns shows each of them.
std::vector<std::vector<ScreenCell>> RowsOfUtf8(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::vector<ScreenCell>> rows;
    for (std::size_t first = 0; first < lines.size(); first += 25) {
        std::size_t last = std::min(lines.size(), first + 25);
        Screen screen = ShowOnTerminal({lines.begin() + first, lines.begin() + last});
        for (std::size_t row = 0; row < last - first; ++row) {
            rows.emplace_back(screen.begin() + row * 80, screen.begin() + row * 80 + 80);
        }
    }
    return rows;
}

// Columns 1 to 79 of a row of the viewer and of the export, as Differences.
std::string RowDifference(const Session& session, int row, const std::vector<ScreenCell>& cells) {
    for (int column = 1; column < 80; ++column) {
        ScreenCell shown = CellAt(session, column, row);
        const ScreenCell& exported = cells[column - 1];
        bool same =
            shown.character == exported.character && shown.background == exported.background;
        if (same && exported.codePoint != U' ') {
            same = shown.foreground == exported.foreground && shown.blink == exported.blink;
        }
        if (!same) {
            return "column " + std::to_string(column) + ": the viewer shows \"" + shown.character +
                   "\", the export \"" + exported.character + "\"";
        }
    }
    return {};
}

TEST_F(ExportSession, ScrollHoldsEachLineAsTheViewerDrawsIt) {
    for (const char* name : {"NEWS.BAT", "NEWS.DAT", "NEWS.TXT"}) {
        fs::copy_file(fs::path(TACK_SOURCE_DIR) / "examples" / name, directory_ / name);
    }
    Session generator;
    ASSERT_EQ(Run("tackgen", {"NEWS.BAT"}, generator).code, 0) << generator.pipedErrors;
    Session exported;
    ASSERT_EQ(Run("tackexport", {"--scroll", "--format=utf8", "NEWS.SCR", "-"}, exported).code, 0)
        << exported.pipedErrors;
    std::vector<std::vector<ScreenCell>> rows = RowsOfUtf8(exported.pipedOutput);
    // The example has no pause code and no clear after its first line: the
    // lines shown since the last pause stand right above the cursor.
    std::string screenFile = ReadFile(directory_ / "NEWS.SCR");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = screenFile.find("\r\n", at)) != std::string::npos; at += 2) {
        ++lines;
    }
    ASSERT_EQ(rows.size(), lines);

    Session view;
    LaunchOptions options = Program(std::string(TACK_BIN_DIR) + "/tackvue", {"NEWS.SCR"});
    options.workingDirectory = directory_.string();
    ASSERT_TRUE(Start(view, options)) << view.error;
    std::size_t next = 0;  // the first row of the export not yet seen on the viewer's screen
    auto expectRowsAboveCursor = [&](int count) {
        int cursorRow = Cursor(view).row;
        for (int row = cursorRow - count; row < cursorRow; ++row, ++next) {
            SCOPED_TRACE("line " + std::to_string(next + 1));
            ASSERT_LT(next, rows.size());
            EXPECT_EQ(RowDifference(view, row, rows[next]), "") << ScreenText(view);
        }
    };
    while (next + 24 < rows.size()) {
        ASSERT_TRUE(WaitForText(view, "PAUSE")) << ScreenText(view);
        expectRowsAboveCursor(24);
        TypeKeys(view, " ");
    }
    ASSERT_TRUE(WaitForExit(view).ended);
    expectRowsAboveCursor(static_cast<int>(rows.size() - next));
    EXPECT_EQ(next, rows.size());
}

}  // namespace
}  // namespace tack::e2e
