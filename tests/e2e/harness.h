// Runs a real program on a pseudo-terminal and reads its screen back through
// libvterm, so an end-to-end case reads as keys typed, expected screen rows
// and expected files. Screen positions count from 1 (column 1, row 1 at the
// top left), as in the console. Every wait has a generous timeout that only
// guards against a hung program; no case depends on how fast anything is.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "support/vtermscreen.h"

namespace tack::e2e {

// The failure guard of every wait.
inline constexpr std::chrono::milliseconds kWaitGuard{15000};

struct LaunchOptions {
    std::string program;  // a path, or a name looked up in PATH
    std::vector<std::string> arguments;
    std::string workingDirectory;  // empty: the test's own
    std::vector<std::string>
        environment;  // "NAME=value" set, "NAME" removed; TERM=xterm by default
    int columns = 80;
    int rows = 25;
    bool inputPipe = false;   // stdin is a pipe (TypeKeys writes into it, CloseInput ends it)
    bool outputPipe = false;  // stdout is a pipe, collected in Session::pipedOutput
    bool errorPipe = false;   // stderr is a pipe, collected in Session::pipedErrors
    // The program runs as a job of a minimal job-control shell: a session
    // leader that gives it its own foreground process group and waits for it,
    // so that Ctrl+Z can stop it and SIGCONT bring it back. Otherwise the
    // program itself leads its session, as under ssh or a login.
    bool jobControl = false;
    // The program is a board's door: instead of a pseudo-terminal, one end of
    // a socket pair is its descriptor kBoardHandle (standard input and output
    // are /dev/null), and the screen reads what comes through the other end
    // as a code page 437 terminal on a telnet connection would (the byte 255
    // doubled). TypeKeys writes into that end as it is. Asked for its window
    // size (IAC DO NAWS), the screen answers as a telnet client does, with
    // its columns and rows, unless answersWindowSize is false.
    bool boardConnection = false;
    bool answersWindowSize = true;
};

// The program's descriptor of the board's connection.
inline constexpr int kBoardHandle = 63;

// Options for the program at path with these arguments; set further fields as needed.
LaunchOptions Program(std::string path, std::vector<std::string> arguments = {});

struct ExitStatus {
    bool ended = false;  // false: still running when the wait gave up
    int code = -1;       // exit code of a normal end
    int signal = 0;      // the signal that ended it, or 0
};

// One running (or ended) program and the terminal it draws on.
struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();  // kills a program still running

    std::string error;        // why Start failed
    std::string received;     // every byte the program wrote to the terminal
    std::string pipedOutput;  // with outputPipe
    std::string pipedErrors;  // with errorPipe
    int bells = 0;            // BEL seen by the terminal
    termios modesBefore{};    // terminal modes before the program started
    termios modesAfter{};     // and after it ended (valid once WaitForExit saw the end)
    ExitStatus status;

    // The machinery; tests use the functions below.
    pid_t pid = -1;         // the child started (the shell with jobControl)
    pid_t programPid = -1;  // the program itself
    int master = -1;        // pty master: the keyboard and the screen
    int slave = -1;         // kept open so the modes can be read after the program ended
    int inputFd = -1;
    bool inputIsPipe = false;
    int outputFd = -1;
    int errorFd = -1;
    VTerm* terminal = nullptr;
    bool cursorVisible = true;
    bool altScreen = false;
    std::string replies;       // answers of the terminal to queries, still to be sent
    bool boardScreen = false;  // the screen is a code page 437 telnet terminal
    bool answersWindowSize = true;
    int telnetState = 0;  // 0 data; 1 after IAC; else the WILL, WONT, DO or DONT before an option
    std::vector<std::string> scrollback;  // rows that scrolled off the top, as RowText gives them
};

// Starts the program; false (with session.error) when it cannot be started.
bool Start(Session& session, const LaunchOptions& options);

// Types bytes on the keyboard (or into the input pipe): "\r" is Enter, "\x1b" Esc,
// "\x1b[A" Up, "\x1bOP" F1. Wait for the screen that asks for them first, as a user would.
void TypeKeys(Session& session, std::string_view bytes);
// Closes the input pipe (end of key input); nothing with the terminal as input.
void CloseInput(Session& session);

// Reads the program's output until the text stands in one row of the screen.
bool WaitForText(Session& session, std::string_view text,
                 std::chrono::milliseconds timeout = kWaitGuard);
// Reads the program's output until ready(session) holds.
bool WaitForScreen(Session& session, const std::function<bool(const Session&)>& ready,
                   std::chrono::milliseconds timeout = kWaitGuard);
// Waits for the end of the program, reads what it wrote last and its terminal modes.
ExitStatus WaitForExit(Session& session, std::chrono::milliseconds timeout = kWaitGuard);

// One step of a session kept as data: wait until row shows exactly text (and,
// when cursorColumn is not 0, the cursor stands at that column of the row),
// then type keys.
struct Step {
    int row;
    std::string text;
    std::string keys;
    int cursorColumn = 0;
};
// Plays the steps in order and returns "". When a step's screen does not
// come, the later steps are not played, and the step and the screen are
// returned: ASSERT_EQ(PlaySteps(session, steps), "").
std::string PlaySteps(Session& session, const std::vector<Step>& steps);

// Sets the terminal size; the kernel sends SIGWINCH to the program.
void Resize(Session& session, int columns, int rows);
void SendSignal(Session& session, int signal);

// A cell as the terminal shows it (support/vtermscreen.h).
using tack::ScreenCell;

ScreenCell CellAt(const Session& session, int column, int row);
// One row as UTF-8 without its trailing blanks.
std::string RowText(const Session& session, int row);
// The whole screen, rows joined by "\n", trailing blank rows left out (for failure messages).
std::string ScreenText(const Session& session);

struct CursorPosition {
    int column = 1;
    int row = 1;
    bool operator==(const CursorPosition&) const = default;
};
CursorPosition Cursor(const Session& session);

// What a program must give back to the terminal when it ends.
struct TerminalState {
    bool cursorVisible = true;
    bool autowrap = true;
    bool altScreen = false;
    int scrollTop = 1;  // scroll region, 1-based rows
    int scrollBottom = 1;
    bool penIsDefault = true;  // no colour or attribute left set
    bool operator==(const TerminalState&) const = default;
};
TerminalState StateOf(const Session& session);
// What a program leaves behind that has given an 80 x 25 terminal back: the
// cursor shown, autowrap on, no alternate screen, the whole screen scrolling,
// the pen reset.
inline constexpr TerminalState kTerminalGivenBack{true, true, false, 1, 25, true};
// A terminal state in a failure message.
void PrintTo(const TerminalState& state, std::ostream* out);

// The differences between two sets of terminal modes ("" when equal), such as
// "c_lflag: ICANON ECHO cleared".
std::string ModeDifferences(const termios& before, const termios& after);

// Every control sequence in the bytes, in order: escape sequences whole, C0 and
// DEL bytes, and C1 controls (U+0080 to U+009F in UTF-8), so a case can check that
// no byte of a file or of typed input reached the terminal as a control.
std::vector<std::string> ControlSequences(std::string_view bytes);
// Whether a control sequence is one the console's renderer sends: colours,
// cursor positions and moves (right and left), clearing, the scroll region
// (25 rows, or 24), autowrap and cursor visibility, and the plain CR, LF, BS
// and BEL. Any other came from somewhere it should not.
bool IsRendererSequence(const std::string& sequence);

// Whether a connection to 127.0.0.1 works here: "" when it does, otherwise
// the reason (in a network namespace whose loopback device is down, a server
// binds to 127.0.0.1 but nothing reaches it). A fixture that needs loopback
// networking asks this first and skips with the reason.
std::string LoopbackUnreachable();

}  // namespace tack::e2e
