// tackexport as a real program: the example bulletin made by tackgen, its
// pages in UTF-8 read back by libvterm equal to what tackvue shows on a
// pseudo-terminal at each pause and at the end; arguments and exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/cp437.h"
#include "support/colours.h"
#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/vtermscreen.h"

namespace tack::e2e {
namespace {

namespace fs = std::filesystem;

using Screen = std::vector<ScreenCell>;  // 25 rows of 80 cells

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

// A cell of the terminal; bold as the PC's bright where boldBright (ANSI
// art's reading).
ScreenCell CellOfTerminal(const EmulatedTerminal& terminal, int column, int row,
                          bool boldBright = false) {
    ScreenCell cell = terminal.CellAt(column, row);
    if (boldBright && cell.bold && cell.foreground >= 0 && cell.foreground < 8) {
        cell.foreground += 8;
    }
    return cell;
}

// One page of the UTF-8 form (25 lines) as a terminal of 80 x 25 shows it
// when the lines are written one below the other.
Screen ShowOnTerminal(const std::vector<std::string>& lines) {
    EmulatedTerminal terminal(80, 25);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        terminal.Write(lines[i] + (i + 1 < lines.size() ? "\r\n" : ""));
    }
    Screen cells;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) cells.push_back(terminal.CellAt(column, row));
    }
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

// What a terminal shows of each page when the whole form is written to it,
// in a screen as tall as the pages (and a row for the last line end), so that
// nothing scrolls. Two readings of the SGR codes: libvterm's own (90-97 are
// the colours 8-15, and bold, which the UTF-8 form never asks for, is apart
// from the colour), where ANSI art's bold is the PC's bright; and the Linux
// console's, which pyte shares: 90-97 are bold and 30-37, bold shows bright
// and lasts until a 0 or a 22. The UTF-8 form goes through a terminal's line
// discipline (a line feed starts the next row), ANSI art as it stands, each
// byte but the codes a code page 437 glyph, as a PC font terminal shows it.
enum class Reading { kLibvterm, kLinuxConsole };
enum class Form { kUtf8, kAnsi };

std::string ReadingName(Reading reading, Form form) {
    return std::string(form == Form::kUtf8 ? "UTF-8" : "ANSI art") +
           (reading == Reading::kLibvterm ? " in libvterm" : " on the Linux console");
}

// The form as the terminal receives it: UTF-8 with CR LF line ends.
std::string AsReceived(Form form, const std::string& bytes) {
    std::string received;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (form == Form::kUtf8) {
            if (byte == '\n') received += '\r';
            received += static_cast<char>(byte);
        } else if (byte == 27) {
            std::size_t end = bytes.find_first_of("msuhl", at);
            EXPECT_NE(end, std::string::npos);
            received += bytes.substr(at, end + 1 - at);
            at = end;
        } else if (byte == '\r' || byte == '\n') {
            received += static_cast<char>(byte);
        } else {
            received += Glyph(Cp437Glyph(byte));
        }
    }
    return received;
}

// The Linux console's reading of the codes the forms use (anything else fails
// the test): the cursor waits at column 80 until the next character, saving
// it (CSI s) keeps the colours too, and private modes it lacks are ignored.
class ConsoleModel {
  public:
    explicit ConsoleModel(int rows) : rows_(rows), cells_(static_cast<std::size_t>(rows) * 80) {
        for (ScreenCell& cell : cells_) cell.character = " ";
    }

    void Write(const std::string& text) {
        for (std::size_t at = 0; at < text.size();) {
            auto byte = static_cast<unsigned char>(text[at]);
            if (byte == 27) {
                std::size_t end = text.find_first_of("msuhl", at);
                ASSERT_EQ(text[at + 1], '[');
                // DEC private modes the console does not have (1048) are ignored.
                if (text[end] == 'h' || text[end] == 'l') {
                    EXPECT_EQ(text.substr(at + 2, end - at - 2), "?1048");
                } else {
                    Control(text.substr(at + 2, end - at - 2), text[end]);
                }
                at = end + 1;
            } else if (byte == '\r') {
                column_ = 0;
                pendingWrap_ = false;
                ++at;
            } else if (byte == '\n') {
                NextRow();
                ++at;
            } else {
                int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
                char32_t codePoint = byte & (0x7F >> extra);
                for (int i = 1; i <= extra; ++i)
                    codePoint = (codePoint << 6) | (text[at + i] & 0x3F);
                at += 1 + extra;
                Put(codePoint);
            }
        }
    }

    const std::vector<ScreenCell>& Cells() const { return cells_; }

  private:
    struct Pen {
        int colour = 7;  // SGR order
        int background = 0;
        bool bold = false;
        bool blink = false;
    };

    void NextRow() {
        if (++row_ == rows_) {
            cells_.erase(cells_.begin(), cells_.begin() + 80);
            cells_.resize(static_cast<std::size_t>(rows_) * 80);
            for (std::size_t i = cells_.size() - 80; i < cells_.size(); ++i)
                cells_[i].character = " ";
            --row_;
        }
    }

    void Put(char32_t codePoint) {
        if (pendingWrap_) {
            column_ = 0;
            NextRow();
            pendingWrap_ = false;
        }
        ScreenCell& cell = cells_[static_cast<std::size_t>(row_) * 80 + column_];
        cell.codePoint = codePoint;
        cell.character = Glyph(codePoint);
        cell.foreground = PcColourOfSgr(pen_.colour) + (pen_.bold ? 8 : 0);
        cell.background = PcColourOfSgr(pen_.background);
        cell.blink = pen_.blink;
        if (column_ == 79) {
            pendingWrap_ = true;
        } else {
            ++column_;
        }
    }

    void Control(const std::string& parameters, char final) {
        if (final == 's') {
            saved_ = {row_, column_, pen_};
            return;
        }
        if (final == 'u') {
            row_ = saved_.row;
            column_ = saved_.column;
            pen_ = saved_.pen;
            pendingWrap_ = false;
            return;
        }
        std::size_t start = 0;
        do {
            std::size_t semicolon = parameters.find(';', start);
            if (semicolon == std::string::npos) semicolon = parameters.size();
            std::string part = parameters.substr(start, semicolon - start);
            int value = part.empty() ? 0 : std::stoi(part);
            if (value == 0) {
                pen_ = Pen{};
            } else if (value == 1) {
                pen_.bold = true;
            } else if (value == 22) {
                pen_.bold = false;
            } else if (value == 5) {
                pen_.blink = true;
            } else if (value == 25) {
                pen_.blink = false;
            } else if (value >= 30 && value <= 37) {
                pen_.colour = value - 30;
            } else if (value >= 90 && value <= 97) {
                pen_.bold = true;
                pen_.colour = value - 90;
            } else if (value >= 40 && value <= 47) {
                pen_.background = value - 40;
            } else {
                ADD_FAILURE() << "SGR " << value;
            }
            start = semicolon + 1;
        } while (start <= parameters.size());
    }

    struct Saved {
        int row = 0;
        int column = 0;
        Pen pen;
    };
    int rows_;
    std::vector<ScreenCell> cells_;
    int row_ = 0;
    int column_ = 0;
    bool pendingWrap_ = false;
    Pen pen_;
    Saved saved_;
};

std::vector<Screen> PagesAsReadBy(Reading reading, Form form, const std::string& bytes) {
    std::size_t lineEnds = 0;
    for (char byte : bytes) lineEnds += byte == '\n';
    EXPECT_EQ(lineEnds % 25, 0u) << "every row ends with its own line end";
    const int rows = static_cast<int>(lineEnds) + 1;
    std::string received = AsReceived(form, bytes);
    std::vector<ScreenCell> cells;
    if (reading == Reading::kLinuxConsole) {
        ConsoleModel console(rows);
        console.Write(received);
        cells = console.Cells();
    } else {
        EmulatedTerminal terminal(80, rows);
        terminal.Write(received);
        for (int row = 1; row <= rows; ++row) {
            for (int column = 1; column <= 80; ++column) {
                cells.push_back(CellOfTerminal(terminal, column, row, form == Form::kAnsi));
            }
        }
    }
    std::vector<Screen> pages;
    for (std::size_t first = 0; first + 25 * 80 <= lineEnds * 80; first += 25 * 80) {
        pages.emplace_back(cells.begin() + first, cells.begin() + first + 25 * 80);
    }
    return pages;
}

// Glyph and background of every cell, foreground and blink where a glyph shows.
std::string Differences(const Screen& shownScreen, const Screen& page) {
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const ScreenCell& shown = shownScreen[(row - 1) * 80 + column - 1];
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

Screen ScreenOf(const Session& session) {
    Screen cells;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) cells.push_back(CellAt(session, column, row));
    }
    return cells;
}

std::string Differences(const Session& session, const Screen& page) {
    return Differences(ScreenOf(session), page);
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

    // An export of a screen file in the directory to standard output.
    std::string Exported(const std::vector<std::string>& arguments) {
        Session session;
        ExitStatus status = Run("tackexport", arguments, session);
        EXPECT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0) << session.pipedErrors;
        return session.pipedOutput;
    }

    // tackvue shows the file: each exported page but the last must stand on
    // its screen at a pause, the last one when it has ended. The viewer's
    // screens are kept in screens.
    void ExpectViewerShows(const std::string& screenFile, const std::vector<Screen>& pages,
                           std::vector<Screen>* screens = nullptr) {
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
            if (screens != nullptr) screens->push_back(ScreenOf(view));
            TypeKeys(view, " ");
        }
        ExitStatus status = WaitForExit(view);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(Differences(view, pages.back()), "") << ScreenText(view);
        if (screens != nullptr) screens->push_back(ScreenOf(view));
    }

    ScopedTempDir scratch_{"tackexport-e2e"};
    fs::path directory_;
};

TEST_F(ExportSession, ExampleBulletinExportsWhatTheViewerShows) {
    for (const char* name : {"NEWS.BAT", "NEWS.DAT", "NEWS.TXT"}) {
        ASSERT_TRUE(
            tack::CopyFileBytes(fs::path(TACK_SOURCE_DIR) / "examples" / name, directory_ / name));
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
         {"colours.scr", "blink.scr", "glyphs.scr", "pagebreak.scr", "clear80.scr", "fade.scr"}) {
        SCOPED_TRACE(fixture);
        fs::copy_file(fs::path(TACK_SOURCE_DIR) / "tests/data/export" / fixture,
                      directory_ / fixture);
        ExpectViewerShows(fixture, ExportedPages(fixture));
    }
}

// The viewer's screens, taken where the UTF-8 pages in libvterm meet them,
// against the UTF-8 form and ANSI art in both readings, for bulletins that go
// from bright to normal, in and out of blink, within rows and across pages,
// on rows cleared in colour to column 80.
TEST_F(ExportSession, BothFormsShowTheViewersScreensInEveryReading) {
    for (const char* fixture :
         {"news.scr", "fade.scr", "blink.scr", "colours.scr", "pagebreak.scr", "clear80.scr"}) {
        SCOPED_TRACE(fixture);
        fs::copy_file(fs::path(TACK_SOURCE_DIR) / "tests/data/export" / fixture,
                      directory_ / fixture);
        std::vector<Screen> shown;
        ExpectViewerShows(fixture, ExportedPages(fixture), &shown);
        const std::string forms[] = {
            Exported({"--prompt", "--format=utf8", fixture, "-"}),
            Exported({"--prompt", "--format=ansi", fixture, "-"}),
        };
        for (Form form : {Form::kUtf8, Form::kAnsi}) {
            for (Reading reading : {Reading::kLibvterm, Reading::kLinuxConsole}) {
                SCOPED_TRACE(ReadingName(reading, form));
                std::vector<Screen> pages =
                    PagesAsReadBy(reading, form, forms[form == Form::kUtf8 ? 0 : 1]);
                ASSERT_EQ(pages.size(), shown.size());
                for (std::size_t page = 0; page < pages.size(); ++page) {
                    EXPECT_EQ(Differences(shown[page], pages[page]), "") << "page " << page + 1;
                }
            }
        }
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
    fs::create_directory(directory_ / "PAGE");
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
        // The screen file itself as the output, under any of its names.
        {{"--format=ansi", "page.scr", "page.scr"},
         1,
         "tackexport: page.scr: is the screen file itself; name another output\n"},
        {{"--format=utf8", "page.scr", "./PAGE/../page.scr"},
         1,
         "tackexport: ./PAGE/../page.scr: is the screen file itself; name another output\n"},
        {{"--verbose", "page.scr", "told.txt"}, 0, "tackexport: 2 pages written to told.txt\n"},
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
    EXPECT_EQ(ReadFile(directory_ / "page.scr"),
              ReadFile(fs::path(TACK_SOURCE_DIR) / "tests/data/export/pagebreak.scr"));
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
        ASSERT_TRUE(
            tack::CopyFileBytes(fs::path(TACK_SOURCE_DIR) / "examples" / name, directory_ / name));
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
