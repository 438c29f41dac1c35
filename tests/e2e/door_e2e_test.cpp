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
#include <thread>
#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"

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

// Every cell of the 80 x 25 screen, character and colours.
std::vector<e2e::ScreenCell> Cells(const e2e::Session& session) {
    std::vector<e2e::ScreenCell> cells;
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            cells.push_back(e2e::CellAt(session, column, row));
        }
    }
    return cells;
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
                return e2e::Cursor(s).column == 7 && e2e::ScreenText(s).find("PAUSE") != std::string::npos &&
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
    const std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    ASSERT_EQ(local.size(), 3u);
    const std::string keys[] = {
        "\xff\xfb\x18\xff\xfd\x01"s,                // WILL TTYPE, DO ECHO: no key
        "\xff\xfa\x18\x00" "ANSI\xff\xf0"s + "\r\x00"s,  // a subnegotiation, then Enter (CR NUL)
        "\xff\xf1\xff"s + "\xff"s,                 // NOP, then IAC IAC: the key 255
    };
    e2e::Session door;
    ASSERT_TRUE(e2e::Start(door, DoorOptions())) << door.error;
    EXPECT_TRUE(e2e::WaitForScreen(door, [&](const e2e::Session& s) { return Cells(s) == local[0]; }))
        << e2e::ScreenText(door);
    // Commands alone are no key: the first page stays.
    e2e::TypeKeys(door, keys[0]);
    e2e::TypeKeys(door, keys[1]);
    EXPECT_TRUE(e2e::WaitForScreen(door, [&](const e2e::Session& s) { return Cells(s) == local[1]; }))
        << e2e::ScreenText(door);
    // The byte 255 from the caller arrives as IAC IAC, split over two writes.
    e2e::TypeKeys(door, keys[2].substr(0, 3));
    e2e::TypeKeys(door, keys[2].substr(3));
    e2e::ExitStatus status = e2e::WaitForExit(door);
    EXPECT_EQ(status.code, 0) << door.pipedErrors;
    EXPECT_TRUE(Cells(door) == local[2]) << e2e::ScreenText(door);
    // Code page 437 on the wire: one byte a glyph, no UTF-8, 255 doubled.
    EXPECT_EQ(door.received.find("\xe2\x96"), std::string::npos);
    EXPECT_NE(door.received.find("\xb0\xb1\xb2 \xc9\xcd\xbb \xff\xff!"), std::string::npos);
    EXPECT_EQ(door.pipedErrors, "");
}

// TACK_CHARSET=utf8 still sends UTF-8 through the door.
TEST_F(Door, TheCharacterSetCanBeChosen) {
    e2e::Session door;
    e2e::LaunchOptions options = DoorOptions();
    options.environment.back() = "TACK_CHARSET=utf8";
    ASSERT_TRUE(e2e::Start(door, options)) << door.error;
    ASSERT_TRUE(e2e::WaitForScreen(door, [](const e2e::Session& s) {
        return s.received.find("PAUSE") != std::string::npos;
    }));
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
    EXPECT_EQ(door.received,
              "This bulletin needs an ANSI terminal: please choose ANSI emulation and try "
              "again.\r\n");
}

// A caller who hangs up at a pause ends the door at once, as the end of key
// input does; one whose time is up or who lets the idle limit pass, as a break.
TEST_F(Door, HangingUpTimeUpAndIdleEndTheDoor) {
    {
        SCOPED_TRACE("hung up at a pause");
        e2e::Session door;
        ASSERT_TRUE(e2e::Start(door, DoorOptions())) << door.error;
        ASSERT_TRUE(e2e::WaitForText(door, "PAUSE"));
        close(door.master);
        door.master = -1;
        e2e::ExitStatus status = e2e::WaitForExit(door);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 255);
    }
    struct Case {
        const char* what;
        int minutesLeft;
        std::string idle;
    } cases[] = {{"no minutes left", 0, "TACK_IDLE_MINUTES=0"},
                 {"idle at a pause", 30, "TACK_IDLE_MINUTES=0.005"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(scratch.path / "DOOR32.SYS", DropFile(2, e2e::kBoardHandle, c.minutesLeft, 1));
        e2e::Session door;
        ASSERT_TRUE(e2e::Start(door, DoorOptions({c.idle}))) << door.error;
        e2e::ExitStatus status = e2e::WaitForExit(door);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 255);
        // The last screen stays, given back clean: no "^C", normal colours.
        EXPECT_NE(e2e::ScreenText(door).find("PAUSE"), std::string::npos);
        EXPECT_EQ(door.received.find("^C"), std::string::npos);
        EXPECT_TRUE(e2e::StateOf(door).penIsDefault);
    }
}

// What cannot be a door is refused with one line on standard error.
TEST_F(Door, DropFilesThatCannotServeAreRefusedWithOneLine) {
    struct Case {
        const char* what;
        std::string dropFile;  // empty: none
        std::vector<std::string> environment;
        std::string message;  // a part of it
    } cases[] = {
        {"no drop file", "", {}, "cannot read the drop file"},
        {"ten lines", "2\r\n5\r\n\r\n\r\n\r\n\r\n\r\n\r\n30\r\n1\r\n", {}, "has 10 lines"},
        {"a serial connection", DropFile(1, 0, 30, 1), {}, "serial"},
        {"a handle that is not open", DropFile(2, 99, 30, 1), {}, "handle 99 is not open"},
        {"a character set it cannot be", DropFile(0, 0, 30, 1), {"TACK_CHARSET=latin1"},
         "TACK_CHARSET must be utf8 or cp437, not \"latin1\""},
        {"an idle limit that is no number", DropFile(0, 0, 30, 1), {"TACK_IDLE_MINUTES=soon"},
         "TACK_IDLE_MINUTES must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(scratch.path / "DOOR32.SYS");
        if (!c.dropFile.empty()) WriteFile(scratch.path / "DOOR32.SYS", c.dropFile);
        std::string command;
        for (const std::string& variable : c.environment) command += variable + " ";
        command += "exec " + Program("tackvue") + " --door=DOOR32.SYS NEWS.SCR";
        RunResult result = RunProgram("/bin/sh", {{"-c", command}, scratch.path, "", true});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("tackvue: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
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
    const std::vector<std::vector<e2e::ScreenCell>> local = LocalScreens();
    ASSERT_EQ(local.size(), 3u);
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
        << "the telnet client did not connect\n" << e2e::ScreenText(caller);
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
    pid_t door = fork();
    if (door == 0) {
        if (dup2(connection, e2e::kBoardHandle) < 0 || chdir(scratch.path.c_str()) != 0) _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(connection);
    ASSERT_GT(door, 0);
    // Space and Enter as the client sends them (Enter as CR NUL or CR LF),
    // after its answers to the board's requests.
    for (const char* key : {" ", "\r"}) {
        std::size_t page = key[0] == ' ' ? 0 : 1;
        EXPECT_TRUE(e2e::WaitForScreen(caller, [&](const e2e::Session& s) { return Cells(s) == local[page]; }))
            << "page " << page + 1 << "\n" << e2e::ScreenText(caller);
        e2e::TypeKeys(caller, key);
    }
    int status = 0;
    ASSERT_TRUE(Reap(door, status)) << e2e::ScreenText(caller);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
                      "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                      "Match User " + user + "\n    ForceCommand " + Program("tackvue") + " " +
                      (scratch.path / "NEWS.SCR").string() +
                      "\n    PermitTTY yes\n    AllowTcpForwarding no\n    X11Forwarding no\n"
                      "    AllowAgentForwarding no\n    PermitTunnel no\n");
        std::string log = (keys / "sshd.log").string();
        server = fork();
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", (keys / "sshd_config").c_str(),
                  static_cast<char*>(nullptr));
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
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "sshd did not listen: " << ReadFile(log);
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
    bool Call(e2e::Session& caller) {
        e2e::LaunchOptions options = e2e::Program(
            "/usr/bin/ssh", {"-tt", "-F", "/dev/null", "-i", (keys / "caller_key").string(), "-p",
                             std::to_string(port), "-o", "StrictHostKeyChecking=no", "-o",
                             "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o",
                             "LogLevel=ERROR", user + "@127.0.0.1"});
        options.environment = {"LANG", "LC_ALL", "TACK_CHARSET"};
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
            EXPECT_TRUE(e2e::WaitForScreen(caller, [&](const e2e::Session& s) { return Cells(s) == local[page]; }))
                << "page " << page + 1 << "\n" << e2e::ScreenText(caller) << ReadFile(keys / "sshd.log");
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

}  // namespace
}  // namespace tack::fault
