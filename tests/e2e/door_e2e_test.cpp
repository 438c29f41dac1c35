// The viewer as a board's door: the test plays the board, starting
// tackvue --door=DOOR32.SYS with its end of a socket pair as the telnet
// connection's handle, and reads the code page 437 bytes that come back as a
// caller's terminal would show them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"
#include "harness.h"
#include "platform/cp437.h"

namespace tack::fault {
namespace {

using namespace std::string_literals;

// The lines of a DOOR32.SYS file.
std::string DropFile(int kind, int handle, int minutesLeft, int emulation) {
    return std::to_string(kind) + "\r\n" + std::to_string(handle) +
           "\r\n38400\r\nTest Board\r\n17\r\nAnn Caller\r\nann\r\n30\r\n" +
           std::to_string(minutesLeft) + "\r\n" + std::to_string(emulation) + "\r\n3\r\n";
}

// Three pages: colours, the glyphs of codes 1 and 176 to 255, a clear code.
// Without low codes, for a decoder that knows only the printable half.
std::string Bulletin(bool lowCodes = true) {
    std::string text = "@CLS@\r\n@1E@Weekly news " + std::string(lowCodes ? "\x01" : "*") +
                       " \xb0\xb1\xb2 \xc9\xcd\xbb \xff!\r\n";
    for (int line = 1; line <= 40; ++line) {
        text += "@0" + std::string(1, "0123456789ABCDEF"[line % 16]) + "@line " +
                std::to_string(line) + (lowCodes ? " \x10" : " >") + " \x9b\r\n";
    }
    text += "@PAUSE@@CLS@@47@the last page\r\n";
    return text;
}

// Every cell of the screen (80 x 25, or the rows it has), character and colours.
std::vector<e2e::ScreenCell> Cells(const e2e::Session& session, int rows = 25) {
    std::vector<e2e::ScreenCell> cells;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= 80; ++column) {
            cells.push_back(e2e::CellAt(session, column, row));
        }
    }
    return cells;
}

// The screen as a caller's code page 437 terminal shows it: the glyphs that
// no such terminal can be sent stand as the glyphs sent in their place.
std::vector<e2e::ScreenCell> AsACallerSeesIt(std::vector<e2e::ScreenCell> cells) {
    for (e2e::ScreenCell& cell : cells) {
        const int code = Cp437FromCodePoint(cell.codePoint);
        if (code < 0) continue;
        const char32_t sent = Cp437Glyph(TerminalCharacter(static_cast<std::uint8_t>(code)));
        if (sent == cell.codePoint) continue;
        cell.codePoint = sent;
        cell.character.clear();
        AppendUtf8(cell.character, sent);
    }
    return cells;
}

// The rows from..from + count - 1 of an 80-column screen's cells.
std::vector<e2e::ScreenCell> Rows(const std::vector<e2e::ScreenCell>& cells, int from, int count) {
    return std::vector<e2e::ScreenCell>(cells.begin() + (from - 1) * 80,
                                        cells.begin() + (from - 1 + count) * 80);
}

class Door : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(scratch.path / "NEWS.SCR", Bulletin());
        WriteFile(scratch.path / "DOOR32.SYS", DropFile(2, e2e::kBoardHandle, 30, 1));
    }
    e2e::LaunchOptions DoorOptions(std::vector<std::string> environment = {}) {
        e2e::LaunchOptions options =
            e2e::Program(Program("tackvue"), {"--door=DOOR32.SYS", "NEWS.SCR"});
        options.workingDirectory = scratch.path.string();
        options.boardConnection = true;
        options.errorPipe = true;
        options.environment = std::move(environment);
        options.environment.push_back("TACK_CHARSET");
        return options;
    }
    // The local viewer's screen at each of its waits, and at its end.
    std::vector<std::vector<e2e::ScreenCell>> LocalScreens() {
        std::vector<std::vector<e2e::ScreenCell>> screens;
        e2e::Session local;
        e2e::LaunchOptions options = e2e::Program(Program("tackvue"), {"NEWS.SCR"});
        options.workingDirectory = scratch.path.string();
        EXPECT_TRUE(e2e::Start(local, options)) << local.error;
        for (int page = 0; page < 2; ++page) {
            EXPECT_TRUE(e2e::WaitForScreen(local, [&](const e2e::Session& s) {
                return e2e::Cursor(s).column == 7 &&
                       e2e::ScreenText(s).find("PAUSE") != std::string::npos &&
                       (screens.empty() || Cells(s) != screens.back());
            })) << e2e::ScreenText(local);
            screens.push_back(Cells(local));
            e2e::TypeKeys(local, " ");
        }
        EXPECT_EQ(e2e::WaitForExit(local).code, 0);
        screens.push_back(Cells(local));
        return screens;
    }
    ScratchDirectory scratch;
};

// Page by page the caller sees what the local viewer shows, with telnet
// commands mixed into the keys however they arrive.
TEST_F(Door, EveryScreenEqualsTheLocalViewersWithTelnetCommandsAmongTheKeys) {
    std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    for (std::vector<e2e::ScreenCell>& screen : local) screen = AsACallerSeesIt(screen);
    ASSERT_EQ(local.size(), 3u);
    const std::string keys[] = {
        // clang-format off
        "\xff\xfb\x18\xff\xfd\x01"s,                // WILL TTYPE, DO ECHO: no key
        "\xff\xfa\x18\x00" "ANSI\xff\xf0"s + "\r\x00"s,  // a subnegotiation, then Enter (CR NUL)
        "\xff\xf1\xff"s + "\xff"s,                 // NOP, then IAC IAC: the key 255
        // clang-format on
    };
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, DoorOptions())) << door.error;
    EXPECT_TRUE(e2e::WaitForScreen(door, [&](const e2e::Session& s) {
        return Cells(s) == local[0];
    })) << e2e::ScreenText(door);
    // Commands alone are no key: the first page stays.
    e2e::TypeKeys(door, keys[0]);
    e2e::TypeKeys(door, keys[1]);
    EXPECT_TRUE(e2e::WaitForScreen(door, [&](const e2e::Session& s) {
        return Cells(s) == local[1];
    })) << e2e::ScreenText(door);
    // The byte 255 from the caller arrives as IAC IAC, split over two writes.
    e2e::TypeKeys(door, keys[2].substr(0, 3));
    e2e::TypeKeys(door, keys[2].substr(3));
    e2e::ExitStatus status = e2e::WaitForExit(door);
    EXPECT_EQ(status.code, 0) << door.pipedErrors;
    EXPECT_TRUE(Cells(door) == local[2]) << e2e::ScreenText(door);
    // Code page 437 on the wire: one byte a glyph, no UTF-8, 255 doubled.
    EXPECT_EQ(door.received.find("\xe2\x96"), std::string::npos);
    EXPECT_NE(door.received.find("\xb0\xb1\xb2 \xc9\xcd\xbb \xff\xff!"), std::string::npos);
    EXPECT_EQ(door.pipedErrors, "tackvue: door ended: the whole bulletin was shown\n");
}

// A caller whose window is 80 x 24 (the client says so when the door asks)
// sees the 24 rows of each screen that hold the cursor: at a pause rows 2 to
// 25, the prompt on the last row, and the row that left in the scrollback.
TEST_F(Door, ACallerOf80x24SeesTheRowsThatHoldTheCursor) {
    std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    ASSERT_EQ(local.size(), 3u);
    for (std::vector<e2e::ScreenCell>& screen : local) screen = AsACallerSeesIt(screen);
    e2e::LaunchOptions options = DoorOptions();
    options.rows = 24;
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, options)) << door.error;
    for (std::size_t page = 0; page < 2; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_TRUE(e2e::WaitForScreen(door, [&](const e2e::Session& s) {
            return Cells(s, 24) == Rows(local[page], 2, 24);
        })) << e2e::ScreenText(door);
        EXPECT_EQ(e2e::Cursor(door), (e2e::CursorPosition{7, 24}));
        ASSERT_FALSE(door.scrollback.empty());
        std::string rowOne;
        for (int column = 0; column < 80; ++column) rowOne += local[page][column].character;
        EXPECT_EQ(door.scrollback.back(), rowOne.substr(0, rowOne.find_last_not_of(' ') + 1));
        e2e::TypeKeys(door, " ");
    }
    EXPECT_EQ(e2e::WaitForExit(door).code, 0) << door.pipedErrors;
    // The last page starts with a clear: its rows 1 to 24 hold the cursor.
    EXPECT_TRUE(Cells(door, 24) == Rows(local[2], 1, 24)) << e2e::ScreenText(door);
    EXPECT_NE(door.received.find("\x1b[1;24r"), std::string::npos);
}

// A screen file holding every code 0 to 255: no byte a code page 437 client
// acts on is sent for a glyph, and the caller sees each glyph, or the
// nearest one where such a byte would have been sent.
TEST_F(Door, NoGlyphOfEveryCodeGoesOutAsAControlByte) {
    // The form feed clears (it comes first), CR ends a line and Ctrl+Z the
    // file; BEL, BS and LF act as they do on the local screen.
    std::string file = "@CLS@\r\n\x0c";
    for (int code = 0; code < 256; ++code) {
        if (code % 32 == 0) file += "\r\n";
        if (code != 12 && code != 13 && code != 26) file += static_cast<char>(code);
    }
    file += "\r\n@PAUSE@\r\n\x1a";
    WriteFile(scratch.path / "NEWS.SCR", file);
    e2e::Session local;
    e2e::LaunchOptions localOptions = e2e::Program(Program("tackvue"), {"NEWS.SCR"});
    localOptions.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(local, localOptions)) << local.error;
    ASSERT_TRUE(e2e::WaitForScreen(local, [](const e2e::Session& s) {
        return e2e::Cursor(s).column == 7 && e2e::ScreenText(s).find("PAUSE") != std::string::npos;
    })) << e2e::ScreenText(local);
    const std::vector<e2e::ScreenCell> expected = AsACallerSeesIt(Cells(local));
    e2e::TypeKeys(local, " ");
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, DoorOptions())) << door.error;
    EXPECT_TRUE(
        e2e::WaitForScreen(door, [&](const e2e::Session& s) { return Cells(s) == expected; }))
        << e2e::ScreenText(door) << "\nexpected\n"
        << e2e::ScreenText(local);
    // What went out besides the renderer's own sequences, line ends and moves.
    std::string glyphs;
    std::string_view sent = door.received;
    sent.remove_prefix(std::string_view("\xff\xfd\x1f").size());  // the request for the window size
    for (std::size_t at = 0; at < sent.size(); ++at) {
        if (sent[at] == '\x1b' && at + 1 < sent.size() && sent[at + 1] == '[') {
            at += 2;
            while (at < sent.size() && (sent[at] < 0x40 || sent[at] > 0x7E)) ++at;
        } else if (std::string_view("\r\n\b\a").find(sent[at]) == std::string_view::npos) {
            glyphs += sent[at];
        }
    }
    for (unsigned char byte :
         std::string_view("\x00\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x18\x1a\x1b\x7f\x9b", 15)) {
        EXPECT_EQ(glyphs.find(static_cast<char>(byte)), std::string::npos) << int(byte);
    }
    // The glyphs that need no stand-in come as their own bytes.
    EXPECT_NE(glyphs.find("\x01\x02\x03\x04\x05"), std::string::npos);
    EXPECT_NE(glyphs.find("\x10\x11\x12\x13\x14\x15\x16\x17^\x19<"), std::string::npos);
    EXPECT_NE(glyphs.find("\x1c\x1d\x1e\x1f"), std::string::npos);
    EXPECT_NE(glyphs.find("\x98\x99\x9a"
                          "c\x9c"),
              std::string::npos);
    e2e::TypeKeys(door, " ");
    EXPECT_EQ(e2e::WaitForExit(door).code, 0);
}

// TACK_CHARSET=utf8 still sends UTF-8 through the door.
TEST_F(Door, TheCharacterSetCanBeChosen) {
    e2e::Session door;
    e2e::LaunchOptions options = DoorOptions();
    options.environment.back() = "TACK_CHARSET=utf8";
    ASSERT_TRUE(e2e::Start(door, options)) << door.error;
    ASSERT_TRUE(e2e::WaitForScreen(
        door, [](const e2e::Session& s) { return s.received.find("PAUSE") != std::string::npos; }));
    EXPECT_NE(door.received.find("\xe2\x96\x91"), std::string::npos);  // ░ in UTF-8
    e2e::TypeKeys(door, "\x03");
    EXPECT_EQ(e2e::WaitForExit(door).code, 255);
}

// A plain ASCII caller gets one plain line and no screen.
TEST_F(Door, APlainAsciiCallerIsToldThatAnsiIsNeeded) {
    WriteFile(scratch.path / "DOOR32.SYS", DropFile(2, e2e::kBoardHandle, 30, 0));
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, DoorOptions())) << door.error;
    e2e::ExitStatus status = e2e::WaitForExit(door);
    EXPECT_EQ(status.code, 1);
    const std::string line =
        "This bulletin needs an ANSI terminal: choose ANSI emulation and try again.";
    EXPECT_EQ(door.received, line + "\r\n");
    EXPECT_LE(line.size(), 79u);  // on an 80-column screen, its end does not wrap
    EXPECT_EQ(door.pipedErrors,
              "tackvue: door ended: the caller's emulation is plain ASCII (line 10 of the drop "
              "file is 0); told that ANSI is needed\n");
}

// Every ending of a door tells the board on standard error, in one line,
// which it was (the exit codes stay: 255 for all of these). A caller who
// hangs up ends the door at once; one who breaks off sees "^C"; one whose
// time is up or who lets the idle limit pass keeps the last screen, clean,
// with one line of the door's own below it.
TEST_F(Door, EachEndingIsToldToTheBoardAndTheCallerSeesWhy) {
    struct Case {
        const char* what;
        std::function<void(e2e::Session&)> end;  // at the first pause
        int minutesLeft = 30;
        std::string idle = "TACK_IDLE_MINUTES=0";
        std::string board;   // the door's line on standard error
        std::string caller;  // the row below the pause prompt
    } cases[] = {
        {"hung up at a pause",
         [](e2e::Session& door) {
             close(door.master);
             door.master = -1;
         },
         30, "TACK_IDLE_MINUTES=0", "the caller hung up", ""},
        {"Ctrl+C", [](e2e::Session& door) { e2e::TypeKeys(door, "\x03"); }, 30,
         "TACK_IDLE_MINUTES=0", "the caller pressed Ctrl+C", ""},
        {"a telnet interrupt", [](e2e::Session& door) { e2e::TypeKeys(door, "\xff\xf4\xff\xf2"); },
         30, "TACK_IDLE_MINUTES=0", "the caller pressed Ctrl+C", ""},
        {"a telnet break", [](e2e::Session& door) { e2e::TypeKeys(door, "\xff\xf3"); }, 30,
         "TACK_IDLE_MINUTES=0", "the caller pressed Ctrl+C", ""},
        {"a telnet abort", [](e2e::Session& door) { e2e::TypeKeys(door, "\xff\xee"); }, 30,
         "TACK_IDLE_MINUTES=0", "the caller pressed Ctrl+C", ""},
        {"the board's SIGTERM", [](e2e::Session& door) { e2e::SendSignal(door, SIGTERM); }, 30,
         "TACK_IDLE_MINUTES=0", "stopped by SIGTERM", ""},
        {"no minutes left", [](e2e::Session&) {}, 0, "TACK_IDLE_MINUTES=0",
         "the caller's time was up", "Your time is up. Goodbye!"},
        {"idle at a pause", [](e2e::Session&) {}, 30, "TACK_IDLE_MINUTES=0.005",
         "no key for 0.005 minutes (TACK_IDLE_MINUTES)",
         "No key was pressed for too long. Goodbye!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(scratch.path / "DOOR32.SYS", DropFile(2, e2e::kBoardHandle, c.minutesLeft, 1));
        e2e::Session door;
        ASSERT_TRUE(e2e::Start(door, DoorOptions({c.idle}))) << door.error;
        ASSERT_TRUE(e2e::WaitForText(door, "PAUSE")) << e2e::ScreenText(door);
        c.end(door);
        e2e::ExitStatus status = e2e::WaitForExit(door);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 255);
        EXPECT_EQ(door.pipedErrors, "tackvue: door ended: " + c.board + "\n");
        if (door.master < 0) continue;  // nobody sees the screen any more
        // The prompt stood on row 25: the line after it scrolled the screen by one.
        EXPECT_EQ(e2e::RowText(door, 23).rfind("line 22", 0), 0u) << e2e::ScreenText(door);
        EXPECT_EQ(e2e::RowText(door, 24), c.caller.empty() ? "PAUSE ^C" : "PAUSE")
            << e2e::ScreenText(door);
        EXPECT_EQ(e2e::RowText(door, 25), c.caller) << e2e::ScreenText(door);
        EXPECT_TRUE(e2e::StateOf(door).penIsDefault);
    }
}

// A door whose screen file cannot be read tells the caller, on the
// connection, and the board, on standard error.
TEST_F(Door, AMissingScreenFileIsToldToTheCallerAndTheBoard) {
    e2e::LaunchOptions options = DoorOptions();
    options.arguments = {"--door=DOOR32.SYS", "GONE.SCR"};
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, options)) << door.error;
    EXPECT_EQ(e2e::WaitForExit(door).code, 1);
    EXPECT_EQ(door.received, " Sorry Cannot read a file that not there!\r\n");
    EXPECT_EQ(
        door.pipedErrors,
        "tackvue: door ended: cannot read the screen file GONE.SCR; the caller was told so\n");
    // A read that fails later is a runtime error, told as such.
    options.arguments = {"--door=DOOR32.SYS", "/proc/self/mem"};
    e2e::Session failing;
    ASSERT_TRUE(e2e::Start(failing, options)) << failing.error;
    EXPECT_EQ(e2e::WaitForExit(failing).code, 100);
    EXPECT_EQ(e2e::RowText(failing, 1).rfind("Runtime error 100 at ", 0), 0u);
    EXPECT_EQ(failing.pipedErrors,
              "tackvue: door ended: runtime error 100 reading the screen file\n");
}

// A telnet client's "are you there?" is answered at the cursor, and the next
// screen is whole again.
TEST_F(Door, AreYouThereIsAnsweredOnTheCallersScreen) {
    std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    for (std::vector<e2e::ScreenCell>& screen : local) screen = AsACallerSeesIt(screen);
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, DoorOptions())) << door.error;
    ASSERT_TRUE(
        e2e::WaitForScreen(door, [&](const e2e::Session& s) { return Cells(s) == local[0]; }));
    e2e::TypeKeys(door, "\xff\xf6");
    EXPECT_TRUE(e2e::WaitForText(door, "PAUSE [Yes]")) << e2e::ScreenText(door);
    EXPECT_EQ(e2e::Cursor(door), (e2e::CursorPosition{7, 25}));
    e2e::TypeKeys(door, " ");
    EXPECT_TRUE(e2e::WaitForScreen(door, [&](const e2e::Session& s) {
        return Cells(s) == local[1];
    })) << e2e::ScreenText(door);
    e2e::TypeKeys(door, " ");
    EXPECT_EQ(e2e::WaitForExit(door).code, 0);
}

// --door DROPFILE (with a blank) is --door=DROPFILE; a caller's minutes
// beyond what the clock can count are no limit (2147483647 is what some
// boards write for "unlimited").
TEST_F(Door, TheDropFileNamedAfterABlankAndUnlimitedMinutes) {
    WriteFile(scratch.path / "DOOR32.SYS", DropFile(2, e2e::kBoardHandle, 2147483647, 1));
    e2e::LaunchOptions options = DoorOptions();
    options.arguments = {"--door", "DOOR32.SYS", "NEWS.SCR"};
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, options)) << door.error;
    ASSERT_TRUE(e2e::WaitForText(door, "PAUSE")) << door.pipedErrors;
    e2e::TypeKeys(door, " ");
    ASSERT_TRUE(e2e::WaitForText(door, "line 40")) << door.pipedErrors;
    e2e::TypeKeys(door, " ");
    EXPECT_EQ(e2e::WaitForExit(door).code, 0) << door.pipedErrors;
}

// What cannot be a door is refused with one line on standard error.
TEST_F(Door, DropFilesThatCannotServeAreRefusedWithOneLine) {
    const std::string kLog = "the board's log: it must stay as it is\n";
    WriteFile(scratch.path / "LOG", kLog);
    struct Case {
        const char* what;
        std::string dropFile;  // empty: none
        std::vector<std::string> environment;
        std::string message;  // a part of it
        std::string redirection = "";
        bool fifo = false;  // the drop file is a FIFO nobody writes
    } cases[] = {
        {"no drop file", "", {}, "cannot read the drop file"},
        {"a drop file that is a FIFO",
         "",
         {},
         "DOOR32.SYS is a FIFO, not a regular file",
         "",
         true},
        {"a handle that is a log file",
         DropFile(2, 5, 30, 1),
         {},
         "handle 5 is a regular file, not a connected stream socket",
         " 5<>LOG"},
        {"a handle that is a folder", DropFile(2, 5, 30, 1), {}, "handle 5 is a folder", " 5<."},
        {"ten lines", "2\r\n5\r\n\r\n\r\n\r\n\r\n\r\n\r\n30\r\n1\r\n", {}, "has 10 lines"},
        {"a serial connection", DropFile(1, 0, 30, 1), {}, "serial"},
        {"a handle that is not open", DropFile(2, 99, 30, 1), {}, "handle 99 is not open"},
        {"a character set it cannot be",
         DropFile(0, 0, 30, 1),
         {"TACK_CHARSET=latin1"},
         "TACK_CHARSET must be utf8 or cp437, not \"latin1\""},
        {"an idle limit that is no number",
         DropFile(0, 0, 30, 1),
         {"TACK_IDLE_MINUTES=soon"},
         "TACK_IDLE_MINUTES must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(scratch.path / "DOOR32.SYS");
        if (!c.dropFile.empty()) WriteFile(scratch.path / "DOOR32.SYS", c.dropFile);
        if (c.fifo) {
            ASSERT_EQ(mkfifo((scratch.path / "DOOR32.SYS").c_str(), 0600), 0);
        }
        std::string command;
        for (const std::string& variable : c.environment) command += variable + " ";
        command += "exec " + Program("tackvue") + " --door=DOOR32.SYS NEWS.SCR" + c.redirection;
        RunResult result = RunProgram("/bin/sh", {{"-c", command}, scratch.path, "", true});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("tackvue: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(ReadFile(scratch.path / "LOG"), kLog);
    }
}

// The names and values in these messages show as glyphs: none of their
// bytes reaches the terminal as a control.
TEST_F(Door, NamesAndValuesInTheMessagesShowAsGlyphs) {
    const std::string kWeird = "\x1b]0;owned\a\x1b[2J\nX";
    const std::string kShown = "\xe2\x86\x90]0;owned\xe2\x80\xa2\xe2\x86\x90[2J\xe2\x97\x99X";
    WriteFile(scratch.path / "DOOR32.SYS", DropFile(0, 0, 30, 1));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // of env
        std::string message;
    } cases[] = {
        {"a drop file's name",
         {Program("tackvue"), "--door=" + kWeird, "NEWS.SCR"},
         "cannot read the drop file " + kShown},
        {"TACK_IDLE_MINUTES",
         {"TACK_IDLE_MINUTES=" + kWeird, Program("tackvue"), "--door=DOOR32.SYS", "NEWS.SCR"},
         "TACK_IDLE_MINUTES must be a number of minutes (0 for never), not \"" + kShown + "\""},
        {"TACK_CHARSET",
         {"TACK_CHARSET=" + kWeird, Program("tackvue"), "--door=DOOR32.SYS", "NEWS.SCR"},
         "TACK_CHARSET must be utf8 or cp437, not \"" + kShown + "\""},
        {"TACK_CHARSET outside a door",
         {"TACK_CHARSET=" + kWeird, Program("tackvue"), "NEWS.SCR"},
         "TACK_CHARSET must be utf8 or cp437, not \"" + kShown + "\""},
        {"TACK_IDLE_MINUTES outside a door",
         {"TACK_IDLE_MINUTES=" + kWeird, Program("tackvue"), "NEWS.SCR"},
         "TACK_IDLE_MINUTES must be a number of minutes (0 for never), not \"" + kShown + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult result = RunProgram("/usr/bin/env", {c.arguments, scratch.path, "", true});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "tackvue: " + c.message + "\n");
    }
}

// Outside a door, every interactive program refuses a character set it
// cannot send, before anything is shown.
TEST(CharsetChoice, AnUnknownCharacterSetIsRefusedByEveryInteractiveProgram) {
    ScratchDirectory scratch;
    WriteFile(scratch.path / "NEWS.SCR", "@CLS@\r\nnews\r\n");
    WriteFile(scratch.path / "NEWS.DAT", ReadFile(std::string(TACK_E2E_DATA) + "/edit/news.dat"));
    const std::vector<std::string> programs[] = {
        {"tackvue", "NEWS.SCR"}, {"tackmake"}, {"tackedit", "NEWS"}};
    for (const std::vector<std::string>& program : programs) {
        SCOPED_TRACE(program[0]);
        e2e::Session session;
        e2e::LaunchOptions options = e2e::Program(
            Program(program[0]), std::vector<std::string>(program.begin() + 1, program.end()));
        options.workingDirectory = scratch.path.string();
        options.environment = {"TACK_CHARSET=UTF-8"};
        options.errorPipe = true;
        ASSERT_TRUE(e2e::Start(session, options)) << session.error;
        e2e::ExitStatus status = e2e::WaitForExit(session);
        EXPECT_EQ(status.code, 1);
        EXPECT_EQ(session.pipedErrors,
                  program[0] + ": TACK_CHARSET must be utf8 or cp437, not \"UTF-8\"\n");
        EXPECT_EQ(session.received, "");
    }
}

// TACK_CHARSET=cp437 on a local terminal: the same screen in code page 437
// bytes, and typed bytes 128-255 are code page 437 codes.
TEST(CharsetChoice, ALocalCodePage437TerminalGetsOneByteAGlyph) {
    ScratchDirectory scratch;
    WriteFile(scratch.path / "NEWS.SCR", "@CLS@\r\n\xb0\xb1\xb2 \x01\r\n@PAUSE@\r\n");
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackvue"), {"NEWS.SCR"});
    options.workingDirectory = scratch.path.string();
    options.environment = {"TACK_CHARSET=cp437"};
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    ASSERT_TRUE(e2e::WaitForScreen(session, [](const e2e::Session& s) {
        return s.received.find("PAUSE") != std::string::npos;
    }));
    EXPECT_NE(session.received.find("\xb0\xb1\xb2 \x01"), std::string::npos);
    e2e::TypeKeys(session, "\xe9");  // a lone byte 233: a key as it is, not broken UTF-8
    EXPECT_EQ(e2e::WaitForExit(session).code, 0);
}

// A socket listening on 127.0.0.1 at a free port; -1 when there is none.
int ListenOnLoopback(int& port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// The environment of this test without the variables that choose how the
// programs talk to a caller.
std::vector<std::string> EnvironmentForADoor() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string_view entry = *variable;
        if (entry.starts_with("TACK_CHARSET=") || entry.starts_with("TACK_IDLE_MINUTES=")) continue;
        variables.emplace_back(entry);
    }
    return variables;
}

// Waits for a child of this test; false when it is still running at the deadline.
bool Reap(pid_t child, int& status, std::chrono::milliseconds timeout = e2e::kWaitGuard) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// luit 2, which decodes code page 437 (the older luit of x11-utils knows no
// code page 437): where scripts/install-deps.sh unpacks it, or the system's
// own; empty when there is none.
std::string CodePage437Decoder() {
    for (const char* luit : {"/usr/local/libexec/tack/luit", "/usr/bin/luit"}) {
        if (access(luit, X_OK) != 0) continue;
        RunOptions version;
        version.arguments = {"-V"};
        version.inputFromNull = true;
        RunResult result = RunProgram(luit, version);
        if ((result.out + result.err).find(" - 2.") != std::string::npos) return luit;
    }
    return "";
}

// Debian's telnet client, under luit decoding code page 437, connects to a
// small listener that plays the board: it asks the client for character mode
// (WILL ECHO, WILL SUPPRESS-GO-AHEAD), as boards do, and starts the door on
// the accepted socket. The caller's screens are the local viewer's.
TEST_F(Door, ATelnetClientUnderACodePage437DecoderSeesTheLocalScreens) {
    if (std::string why = e2e::LoopbackUnreachable(); !why.empty()) GTEST_SKIP() << why;
    if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "/usr/bin/telnet is not installed";
    const std::string luit = CodePage437Decoder();
    if (luit.empty()) GTEST_SKIP() << "no luit 2 (scripts/install-deps.sh test unpacks one)";
    WriteFile(scratch.path / "NEWS.SCR", Bulletin(false));
    std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    ASSERT_EQ(local.size(), 3u);
    for (std::vector<e2e::ScreenCell>& screen : local) screen = AsACallerSeesIt(screen);
    int port = 0;
    int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0) << "no socket on 127.0.0.1: " << std::strerror(errno);
    e2e::Session caller;
    e2e::LaunchOptions options = e2e::Program(
        luit, {"-encoding", "CP437", "--", "/usr/bin/telnet", "127.0.0.1", std::to_string(port)});
    options.environment = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    ASSERT_TRUE(e2e::Start(caller, options)) << caller.error;
    pollfd waiting{listener, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, static_cast<int>(e2e::kWaitGuard.count())), 1)
        << "the telnet client did not connect\n"
        << e2e::ScreenText(caller);
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(connection, 0) << std::strerror(errno);
    const std::string characterMode = "\xff\xfb\x01\xff\xfb\x03";
    ASSERT_EQ(send(connection, characterMode.data(), characterMode.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(characterMode.size()));
    std::vector<std::string> environment = EnvironmentForADoor();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string viewer = Program("tackvue");
    std::string dropFile = "--door=DOOR32.SYS";
    std::string bulletin = "NEWS.SCR";
    char* argv[] = {viewer.data(), dropFile.data(), bulletin.data(), nullptr};
    const std::string boardLog = (scratch.path / "door.log").string();
    pid_t door = fork();
    if (door == 0) {
        // Its standard error is the board's log.
        int log = open(boardLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (dup2(connection, e2e::kBoardHandle) < 0 || chdir(scratch.path.c_str()) != 0 ||
            log < 0 || dup2(log, 2) < 0) {
            _exit(126);
        }
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(connection);
    ASSERT_GT(door, 0);
    // Space and Enter as the client sends them (Enter as CR NUL or CR LF),
    // after its answers to the board's requests.
    for (const char* key : {" ", "\r"}) {
        std::size_t page = key[0] == ' ' ? 0 : 1;
        EXPECT_TRUE(e2e::WaitForScreen(
            caller, [&](const e2e::Session& s) { return Cells(s) == local[page]; }))
            << "page " << page + 1 << "\n"
            << e2e::ScreenText(caller);
        e2e::TypeKeys(caller, key);
    }
    int status = 0;
    ASSERT_TRUE(Reap(door, status)) << e2e::ScreenText(caller);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(boardLog), "tackvue: door ended: the whole bulletin was shown\n");
    // The last page came through decoded; then the client reports the close.
    EXPECT_TRUE(e2e::WaitForText(caller, "the last page")) << e2e::ScreenText(caller);
    EXPECT_TRUE(e2e::WaitForExit(caller).ended);
}

// OpenSSH's sshd on 127.0.0.1, with its own configuration, port, throwaway
// host key and authorised key, and the bulletin account's block of
// docs/callers.md: callers who log in get the viewer and nothing else. It
// stops with the test, also if the test dies.
class SshCallers : public Door {
  protected:
    void SetUp() override {
        Door::SetUp();
        for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"}) {
            if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
        }
        if (std::string why = e2e::LoopbackUnreachable(); !why.empty()) GTEST_SKIP() << why;
        const passwd* account = getpwuid(geteuid());
        ASSERT_NE(account, nullptr);
        user = account->pw_name;
        // sshd run by root needs its privilege separation folder.
        if (geteuid() == 0 && !fs::exists("/run/sshd")) {
            fs::create_directories("/run/sshd");
            fs::permissions("/run/sshd", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
        }
        keys = scratch.path / "ssh";
        fs::create_directories(keys);
        for (const char* key : {"host_key", "caller_key"}) {
            RunOptions keygen;
            keygen.arguments = {"-q", "-t", "ed25519", "-N", "", "-f", (keys / key).string()};
            keygen.inputFromNull = true;
            RunResult made = RunProgram("/usr/bin/ssh-keygen", keygen);
            ASSERT_EQ(made.exitCode, 0) << made.err;
        }
        fs::copy_file(keys / "caller_key.pub", keys / "authorized_keys");
        int listener = ListenOnLoopback(port);
        ASSERT_GE(listener, 0);
        close(listener);
        WriteFile(keys / "sshd_config",
                  "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " +
                      (keys / "host_key").string() + "\nAuthorizedKeysFile " +
                      (keys / "authorized_keys").string() +
                      "\nPidFile none\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                      // clang-format off
                      "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                      "Match User " + user + "\n    ForceCommand " + Program("tackvue") + " " +
                      (scratch.path / "NEWS.SCR").string() +
                      "\n    PermitTTY yes\n    AllowTcpForwarding no\n    X11Forwarding no\n"
                      "    AllowAgentForwarding no\n    PermitTunnel no\n");
        // clang-format on
        std::string log = (keys / "sshd.log").string();
        server = fork();
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f",
                  (keys / "sshd_config").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(server, 0);
        // The server is up once it accepts connections.
        auto deadline = std::chrono::steady_clock::now() + e2e::kWaitGuard;
        for (;;) {
            int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            bool up = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(probe);
            if (up) break;
            int status = 0;
            ASSERT_EQ(waitpid(server, &status, WNOHANG), 0) << "sshd ended: " << ReadFile(log);
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "sshd did not listen: " << ReadFile(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void TearDown() override {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    // A caller on a pseudo-terminal of its own: ssh -tt as a caller types it.
    bool Call(e2e::Session& caller, int rows = 25) {
        e2e::LaunchOptions options = e2e::Program(
            "/usr/bin/ssh", {"-tt", "-F", "/dev/null", "-i", (keys / "caller_key").string(), "-p",
                             std::to_string(port), "-o", "StrictHostKeyChecking=no", "-o",
                             "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o",
                             "LogLevel=ERROR", user + "@127.0.0.1"});
        options.environment = {"LANG", "LC_ALL", "TACK_CHARSET"};
        options.rows = rows;
        return e2e::Start(caller, options);
    }
    // The viewers of this bulletin still running.
    int RunningViewers() {
        std::string bulletin = (scratch.path / "NEWS.SCR").string();
        int running = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            std::string commandLine = ReadFile(entry.path() / "cmdline");
            if (commandLine.find(bulletin) != std::string::npos &&
                commandLine.find("tackvue") != std::string::npos &&
                commandLine.find("sshd") == std::string::npos) {
                ++running;
            }
        }
        return running;
    }
    std::string user;
    fs::path keys;
    int port = 0;
    pid_t server = -1;
};

// Two callers at once page through the bulletin and see the local screens;
// a third hangs up at a pause and leaves no viewer behind.
TEST_F(SshCallers, PageThroughTheBulletinAndLeaveNothingRunning) {
    const std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    ASSERT_EQ(local.size(), 3u);
    e2e::Session callers[2];
    for (e2e::Session& caller : callers) ASSERT_TRUE(Call(caller)) << caller.error;
    for (std::size_t page = 0; page < 2; ++page) {
        for (e2e::Session& caller : callers) {
            EXPECT_TRUE(e2e::WaitForScreen(
                caller, [&](const e2e::Session& s) { return Cells(s) == local[page]; }))
                << "page " << page + 1 << "\n"
                << e2e::ScreenText(caller) << ReadFile(keys / "sshd.log");
            e2e::TypeKeys(caller, page == 0 ? " " : "\r");
        }
    }
    for (e2e::Session& caller : callers) {
        e2e::ExitStatus status = e2e::WaitForExit(caller);
        EXPECT_EQ(status.code, 0) << e2e::ScreenText(caller);
        EXPECT_TRUE(Cells(caller) == local[2]) << e2e::ScreenText(caller);
    }
    e2e::Session leaving;
    ASSERT_TRUE(Call(leaving)) << leaving.error;
    ASSERT_TRUE(e2e::WaitForText(leaving, "PAUSE")) << e2e::ScreenText(leaving);
    EXPECT_EQ(RunningViewers(), 1);
    SendSignal(leaving, SIGKILL);
    e2e::WaitForExit(leaving);
    auto deadline = std::chrono::steady_clock::now() + e2e::kWaitGuard;
    while (RunningViewers() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(RunningViewers(), 0);
}

// A caller whose terminal is 80 x 24 (the size of most SSH clients) pages
// through the bulletin: each pause shows rows 2 to 25 of the local screen.
TEST_F(SshCallers, ACallerOf80x24SeesTheRowsThatHoldTheCursor) {
    const std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    ASSERT_EQ(local.size(), 3u);
    e2e::Session caller;
    ASSERT_TRUE(Call(caller, 24)) << caller.error;
    for (std::size_t page = 0; page < 2; ++page) {
        EXPECT_TRUE(e2e::WaitForScreen(
            caller,
            [&](const e2e::Session& s) { return Cells(s, 24) == Rows(local[page], 2, 24); }))
            << "page " << page + 1 << "\n"
            << e2e::ScreenText(caller) << ReadFile(keys / "sshd.log");
        e2e::TypeKeys(caller, " ");
    }
    EXPECT_EQ(e2e::WaitForExit(caller).code, 0) << e2e::ScreenText(caller);
    EXPECT_TRUE(Cells(caller, 24) == Rows(local[2], 1, 24)) << e2e::ScreenText(caller);
}

}  // namespace
}  // namespace tack::fault
