/*
 * Tests a door from its start to its last line: reading the drop file, turning the caller's
 * minutes into an end time, checking the connection's handle, reading the idle limit, preparing
 * the console options and wording the end. The drop file tests work in a fresh folder from the
 * fixture, and tests that depend on the environment set it through a guard that puts it back. The
 * cases stand in tables, where a refusal is matched by its reason, often just a part of it.
 * PrepareDoor brings the pieces together, so its table also fixes the order in which they are
 * checked.
 */
#include "view/door.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

// The member order matters: directory is copied from scratch, which must be made first. If no
// folder could be made the path is empty, and the fatal check in SetUp keeps the test body from
// running. Write uses one file name, so each call replaces the drop file of the call before.
struct DropFileFixture : ::testing::Test {
    ScopedTempDir scratch{"tack-door"};
    fs::path directory = scratch.path;
    void SetUp() override { ASSERT_FALSE(directory.empty()); }
    FsPath Write(const std::string& text) {
        fs::path path = directory / "DOOR32.SYS";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is handed to a reader. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text;
        return FsPath{path.string()};
    }
};

// The lines as a board writes them: kind, handle, baud, board name, user
// number, real name, alias, level, minutes left, emulation, node.
std::string Door32(const std::string& kind, const std::string& handle, const std::string& minutes,
                   const std::string& emulation, const std::string& end = "\r\n") {
    return kind + end + handle + end + "38400" + end + "Our Board 1.0" + end + "17" + end +
           "Ann Caller" + end + "ann" + end + "30" + end + minutes + end + emulation + end + "3" +
           end;
}

TEST_F(DropFileFixture, GoodFilesInEveryLineEnd) {
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        // Made anew for each line end, so values read in one pass cannot make the next pass
        // succeed.
        DropFile dropFile;
        std::string reason;
        ASSERT_TRUE(ReadDropFile(Write(Door32("2", "7", "42", "1", end)), dropFile, reason))
            << reason;
        EXPECT_EQ(dropFile.kind, ConnectionKind::kTelnet);
        EXPECT_EQ(dropFile.handle, 7);
        EXPECT_EQ(dropFile.minutesLeft, 42);
        EXPECT_EQ(dropFile.emulation, 1);
        EXPECT_EQ(dropFile.node, 3);
    }
    // The last line may lack its end, and lines after the eleventh are the board's own.
    DropFile dropFile;
    std::string reason;
    std::string text = Door32("0", "0", "5", "2");
    // Takes off the CR LF after the node, leaving an eleventh line that ends with the file.
    text.erase(text.size() - 2);
    EXPECT_TRUE(ReadDropFile(Write(text), dropFile, reason)) << reason;
    // A blank before the kind or after the handle does not spoil the number.
    EXPECT_TRUE(ReadDropFile(Write(Door32(" 0", "0 ", "5", "2") + "extra\r\n"), dropFile, reason))
        << reason;
    EXPECT_EQ(dropFile.kind, ConnectionKind::kLocal);
}

TEST_F(DropFileFixture, EachBadFormHasItsReason) {
    struct Case {
        const char* what;
        std::string text;
        std::string reason;  // a part of it
    } cases[] = {
        {"empty", "", "has 0 lines"},
        {"ten lines", Door32("2", "7", "42", "1").substr(0, Door32("2", "7", "42", "1").rfind("3")),
         "has 10 lines"},
        {"kind not a number", Door32("telnet", "7", "42", "1"), "line 1"},
        {"kind 3", Door32("3", "7", "42", "1"), "no connection kind"},
        {"handle not a number", Door32("2", "x7", "42", "1"), "line 2"},
        {"minutes not a number", Door32("2", "7", "", "1"), "line 9"},
        {"emulation not a number", Door32("2", "7", "42", "ANSI"), "line 10"},
        {"a number too large", Door32("2", "99999999999", "42", "1"), "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFile dropFile;
        std::string reason;
        EXPECT_FALSE(ReadDropFile(Write(c.text), dropFile, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // A reason has to stay on one line, whatever the file held.
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
    DropFile dropFile;
    std::string reason;
    EXPECT_FALSE(ReadDropFile(FsPath{(directory / "MISSING.SYS").string()}, dropFile, reason));
    EXPECT_NE(reason.find("cannot read"), std::string::npos) << reason;
    // Here a folder only has to fail; the wording for it is checked together with the FIFO and the
    // device.
    EXPECT_FALSE(ReadDropFile(FsPath{directory.string()}, dropFile, reason));
}

// The caller's minutes: none left is now; more than the clock can count
// (boards write 2147483647 for "unlimited", some more) is no end at all.
TEST_F(DropFileFixture, TheCallersMinutesNeverOverflowTheClock) {
    struct Case {
        std::string minutes;
        long long read;
    } cases[] = {
        {"30", 30},
        {"0", 0},
        {"-5", -5},
        {"153722839", 153722839},
        {"2147483647", 2147483647},
        {"99999999999999999999999", LLONG_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        DropFile dropFile;
        std::string reason;
        ASSERT_TRUE(ReadDropFile(Write(Door32("2", "7", c.minutes, "1")), dropFile, reason))
            << reason;
        EXPECT_EQ(dropFile.minutesLeft, c.read);
    }
    using Clock = std::chrono::steady_clock;
    // One reading of the clock serves all the checks, so the end times can be compared exactly.
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(EndOfCallersTime(now, 30), now + std::chrono::minutes(30));
    EXPECT_EQ(EndOfCallersTime(now, 0), now);
    EXPECT_EQ(EndOfCallersTime(now, -5), now);
    EXPECT_EQ(EndOfCallersTime(now, 1'000'000), now + std::chrono::minutes(1'000'000));
    // In 64 bits of nanoseconds about 153722867 minutes fit, so 153722839 lies just under the edge
    // and already has to count as no end. The 1000000 minutes above still give an exact time.
    for (long long minutes : {153722839LL, 2147483647LL, LLONG_MAX}) {
        SCOPED_TRACE(minutes);
        EXPECT_EQ(EndOfCallersTime(now, minutes), Clock::time_point::max());
    }
}

// A FIFO or a device as the drop file is refused at once, never opened for
// a wait on its writer.
TEST_F(DropFileFixture, AFifoOrADeviceIsRefusedWithoutWaiting) {
    const fs::path fifo = directory / "FIFO.SYS";
    // Nobody writes to this FIFO, so a plain blocking open for reading would never return: a
    // reader that opened it that way would hang the test, not fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo.string(), "is a FIFO, not a regular file"},
        {"/dev/null", "is a character device, not a regular file"},
        {directory.string(), "is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DropFile dropFile;
        std::string reason;
        EXPECT_FALSE(ReadDropFile(FsPath{c.path}, dropFile, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// The drop file's name is shown as glyphs: none of its bytes reaches the
// terminal as a control.
TEST_F(DropFileFixture, TheNameInAReasonShowsGlyphs) {
    DropFile dropFile;
    std::string reason;
    // No such file is made, so the read fails and the reason has to quote the name. ESC is
    // expected as a left arrow, BEL as a bullet and LF as an inverse circle, each in UTF-8.
    const std::string name = (directory / "A\x1b]0;x\a\x1b[2J\nB.SYS").string();
    EXPECT_FALSE(ReadDropFile(FsPath{name}, dropFile, reason));
    EXPECT_NE(reason.find("A\xe2\x86\x90]0;x\xe2\x80\xa2\xe2\x86\x90[2J\xe2\x97\x99"
                          "B.SYS"),
              std::string::npos)
        << reason;
    // Without the cast, the glyphs' UTF-8 bytes from 0x80 up would be negative where char is
    // signed, and would fail the comparison.
    for (char byte : reason) EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << reason;
}

// A telnet connection's handle must be a connected stream socket; anything
// else is named in the reason.
TEST_F(DropFileFixture, OnlyAConnectedStreamSocketCarriesACaller) {
    // Each open makes its handle only when its row is reached, and gives a negative number when it
    // cannot, which ends the test before the check is tried.
    struct Case {
        const char* what;
        std::function<int()> open;
        std::string reason;  // empty: accepted
    } cases[] = {
        {"one end of a socket pair",
         [] {
             int ends[2];
             if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
             return ends[0];  // the other end stays open for the test's run
         },
         ""},
        {"a regular file",
         [this] { return open((directory / "LOG").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); },
         "is a regular file, not a connected stream socket"},
        {"a folder", [this] { return open(directory.c_str(), O_RDONLY | O_CLOEXEC); },
         "is a folder"},
        {"a listening socket",
         [] {
             int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_in address{};
             address.sin_family = AF_INET;
             address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             // The zeroed address leaves the port at 0, so the system picks a free one and the
             // test cannot collide with a port in use.
             bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
             listen(listener, 1);
             return listener;
         },
         "is a listening socket"},
        {"a datagram socket", [] { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); },
         "is a datagram socket"},
        {"a stream socket not connected",
         [] { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); },
         "is a socket that is not connected"},
        {"a closed handle", [] { return 200; }, "handle 200 is not open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int handle = c.open();
        ASSERT_GE(handle, 0) << std::strerror(errno);
        std::string reason;
        EXPECT_EQ(CheckTelnetHandle(handle, reason), c.reason.empty());
        // An empty string is found in any text, so for the accepted row only the result above
        // decides.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The 200 was never opened here, so there is nothing to close. The other handles belong to
        // this loop, as CheckTelnetHandle only looks at them.
        if (handle != 200) close(handle);
    }
}

// TACK_IDLE_MINUTES set (or unset) for one test, as it was before afterwards.
struct ScopedVariable {
    std::string name;
    // Holds no value when the variable was not set. That differs from a variable set to an empty
    // text, which the destructor sets again instead of unsetting.
    std::optional<std::string> before;
    ScopedVariable(std::string variable, const char* value) : name(std::move(variable)) {
        // The old value is copied before the change below, because setenv and unsetenv may make
        // the pointer from getenv invalid.
        if (const char* old = std::getenv(name.c_str())) before = old;
        value != nullptr ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    }
    ~ScopedVariable() {
        before ? setenv(name.c_str(), before->c_str(), 1) : unsetenv(name.c_str());
    }
};

TEST(IdleLimit, MinutesWithAFractionUpToAYearAndNothingElse) {
    using std::chrono::seconds;
    // The limit is exact to the fraction: "0.5" is 30 seconds and ".25" is 15. The largest value
    // taken is 525600, which is 365 x 24 x 60, and half a minute more is refused. Several refused
    // rows, such as " 1", "+1", "1e3", "0x10", "nan" and "inf", are forms that strtod would read
    // as numbers, so a bare call to it would not keep these rules.
    struct Case {
        const char* value;
        std::optional<TerminalClock::duration> limit;  // none: refused
    } cases[] = {
        {"0", seconds(0)},
        {"5", seconds(300)},
        {"0.5", seconds(30)},
        {".25", seconds(15)},
        {"525600", seconds(525600 * 60)},
        {"525600.5", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1.5.2", std::nullopt},
        {"99999999999999999999999999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        IdleLimit idle;
        std::string message;
        EXPECT_EQ(ReadIdleLimit(c.value, idle, message), c.limit.has_value()) << message;
        if (c.limit) {
            EXPECT_EQ(idle.limit, *c.limit);
            // The text is kept as it was typed, so that a message can repeat ".25" and not a
            // rounded number.
            EXPECT_EQ(idle.minutes, c.value);
        } else {
            EXPECT_EQ(message, std::string("TACK_IDLE_MINUTES must be a number of minutes (0 for "
                                           "never), not \"") +
                                   c.value + "\"");
        }
    }
    // A value that is none shows as glyphs: none of its bytes reaches the terminal as a control.
    IdleLimit idle;
    std::string message;
    EXPECT_FALSE(ReadIdleLimit("\x1b[2J", idle, message));
    // The ESC has become a left arrow, while the printable "[2J" after it stays as it was.
    EXPECT_NE(message.find("not \"\xe2\x86\x90[2J\""), std::string::npos) << message;
    // Where TACK_IDLE_MINUTES is not set, the fallback holds; where it is, it does.
    {
        ScopedVariable unset("TACK_IDLE_MINUTES", nullptr);
        // Both fallbacks are tried with the variable unset: 5 minutes in a door, and 0, which
        // means never, outside one.
        ASSERT_TRUE(IdleLimitFromEnvironment(kIdleMinutesInADoor, idle, message));
        EXPECT_EQ(idle.limit, seconds(300));
        ASSERT_TRUE(IdleLimitFromEnvironment(kIdleMinutesOutsideADoor, idle, message));
        EXPECT_EQ(idle.limit, seconds(0));
    }
    // The 2 has to win over the door's fallback of 5.
    ScopedVariable set("TACK_IDLE_MINUTES", "2");
    ASSERT_TRUE(IdleLimitFromEnvironment(kIdleMinutesInADoor, idle, message));
    EXPECT_EQ(idle.limit, seconds(120));
    EXPECT_EQ(idle.minutes, "2");
}

// A door's checks before the caller sees anything, in their order: the
// connection, the caller's emulation, then the settings of the environment.
TEST(PrepareDoor, TheConnectionTheEmulationAndTheSettingsDecide) {
    // One connected pair serves all the rows that need a socket, and both ends stay open until the
    // table is done. The serial row gets this good socket too, so only its kind can be the cause
    // of the refusal.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int socket = ends[0];
    // The plain ASCII row shows the order of the checks: "latin1" and "soon" are each refused in
    // rows of their own, yet with emulation 0 the answer is kNeedsAnsi, so the emulation is
    // decided before either setting is looked at.
    struct Case {
        const char* what;
        DropFile dropFile;
        const char* charset;      // TACK_CHARSET; null: not set
        const char* idleMinutes;  // TACK_IDLE_MINUTES; null: not set
        DoorStart start;
        std::string reason;  // a part of it
        // clang-format off
    } cases[] = {
        {"local", {ConnectionKind::kLocal, -1, 30, 1, 1}, nullptr, nullptr, DoorStart::kServe, ""},
        {"telnet", {ConnectionKind::kTelnet, socket, 30, 1, 1}, nullptr, nullptr,
         DoorStart::kServe, ""},
        {"serial", {ConnectionKind::kSerial, socket, 30, 1, 1}, nullptr, nullptr,
         DoorStart::kRefused, "serial connection (kind 1)"},
        {"telnet on a closed handle", {ConnectionKind::kTelnet, 200, 30, 1, 1}, nullptr, nullptr,
         DoorStart::kRefused, "handle 200 is not open"},
        {"plain ASCII", {ConnectionKind::kTelnet, socket, 30, 0, 1}, "latin1", "soon",
         DoorStart::kNeedsAnsi, ""},
        {"a character set that cannot be", {ConnectionKind::kLocal, -1, 30, 1, 1}, "latin1",
         nullptr, DoorStart::kRefused, "TACK_CHARSET must be utf8 or cp437, not \"latin1\""},
        {"UTF-8 chosen", {ConnectionKind::kLocal, -1, 30, 1, 1}, "utf8", "0", DoorStart::kServe,
         ""},
        {"an idle limit that is no number", {ConnectionKind::kLocal, -1, 30, 1, 1}, nullptr,
         "soon", DoorStart::kRefused, "TACK_IDLE_MINUTES must be a number"},
    };
    // clang-format on
    const TerminalClock::time_point now = TerminalClock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both guards are made for every row, with null as well, so that a value from the shell
        // that runs the tests cannot change a result.
        ScopedVariable charset("TACK_CHARSET", c.charset);
        ScopedVariable idleMinutes("TACK_IDLE_MINUTES", c.idleMinutes);
        ConsoleOptions options;
        IdleLimit idle;
        std::string reason;
        ASSERT_EQ(PrepareDoor(c.dropFile, now, options, idle, reason), c.start) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // After a refusal the options are not looked at, since no console is to be opened with
        // them.
        if (c.start == DoorStart::kRefused) continue;
        const bool telnet = c.dropFile.kind == ConnectionKind::kTelnet;
        // The caller is told that ANSI is needed on the connection itself.
        EXPECT_EQ(options.inputFd, telnet ? socket : 0);
        EXPECT_EQ(options.outputFd, telnet ? socket : 1);
        EXPECT_EQ(options.telnet, telnet);
        // A caller without ANSI gets only the connection filled in as far as is checked here; the
        // settings below matter for a door that serves.
        if (c.start != DoorStart::kServe) continue;
        // A served row has either "utf8" or nothing set, and nothing means CP437.
        EXPECT_EQ(options.charset, c.charset != nullptr ? Charset::kUtf8 : Charset::kCp437);
        // The idle limit in a served row is "0" or not set, so the two outcomes are no limit and
        // the door's 5 minutes.
        EXPECT_EQ(options.idleLimit,
                  c.idleMinutes != nullptr ? std::chrono::minutes(0) : std::chrono::minutes(5));
        EXPECT_EQ(idle.minutes, c.idleMinutes != nullptr ? c.idleMinutes : "5");
        EXPECT_EQ(options.endOfTime, now + std::chrono::minutes(30));
        EXPECT_EQ(options.minimumRows, 24);
    }
    close(ends[0]);
    close(ends[1]);
}

// Every way a door ends: the board's line on standard error, and the line
// the caller is left with where a time limit ended it.
TEST(DoorEnding, EachEndingHasTheBoardsLineAndTheCallersNotice) {
    // With exit codes 0 and 100 the ending is left at its default and the line comes from the
    // code. With 255 the ending chooses it. The number in an ending is the signal, or 0 where none
    // is involved, and SIGUSR1 stands for a signal that is shown by number and not by name.
    struct Case {
        int exitCode;
        TerminalEnd ending;
        std::string board;
        std::string caller;
    } cases[] = {
        {0, {}, "door ended: the whole bulletin was shown", ""},
        {100, {}, "door ended: runtime error 100 reading the screen file", ""},
        {255, {TerminalEnding::kBreakKey, 0}, "door ended: the caller pressed Ctrl+C", ""},
        {255, {TerminalEnding::kBreakSignal, SIGTERM}, "door ended: stopped by SIGTERM", ""},
        {255, {TerminalEnding::kBreakSignal, SIGHUP}, "door ended: stopped by SIGHUP", ""},
        {255, {TerminalEnding::kBreakSignal, SIGINT}, "door ended: stopped by SIGINT", ""},
        {255,
         {TerminalEnding::kBreakSignal, SIGUSR1},
         "door ended: stopped by signal " + std::to_string(SIGUSR1),
         ""},
        {255, {TerminalEnding::kHangUp, 0}, "door ended: the caller hung up", ""},
        {255,
         {TerminalEnding::kIdle, 0},
         "door ended: no key for 2.5 minutes (TACK_IDLE_MINUTES)",
         "No key was pressed for too long. Goodbye!"},
        {255,
         {TerminalEnding::kTimeUp, 0},
         "door ended: the caller's time was up",
         "Your time is up. Goodbye!"},
        {255, {TerminalEnding::kNone, 0}, "door ended: broken off", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        // The "2.5" is the idle limit as text; it is passed for every row but may appear only in
        // the line for kIdle.
        EXPECT_EQ(DoorEnding(c.exitCode, c.ending, "2.5"), c.board);
        // Only the two time limits leave the caller a line. After a hang-up, a signal, a key or a
        // normal end the notice is empty.
        EXPECT_EQ(TimeLimitNotice(c.ending), c.caller);
    }
}

}  // namespace
}  // namespace tack
