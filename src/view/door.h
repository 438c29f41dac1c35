// The viewer as a board's door: the DOOR32.SYS drop file the board writes for
// it, the connection it names, the checks made before the caller sees
// anything, the time limits (the caller's minutes, and TACK_IDLE_MINUTES,
// which holds outside a door too), the door's run and its line for the
// board's log.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/terminal.h"

namespace tack {

enum class ConnectionKind { kLocal = 0, kSerial = 1, kTelnet = 2 };

struct DropFile {
    ConnectionKind kind = ConnectionKind::kLocal;
    int handle = -1;            // line 2: the connection's descriptor (a socket for telnet)
    long long minutesLeft = 0;  // line 9: the caller's time left; too many to count: the most
    int emulation = 0;          // line 10: 0 plain ASCII, 1 ANSI and up
    int node = 0;               // line 11
};

// Reads a drop file. False with a one-line reason (no line end; names shown
// as glyphs) when it cannot be read, is no regular file (a FIFO or a device
// is never opened), has fewer than 11 lines, or a line that must be a number
// is not one.
bool ReadDropFile(const FsPath& path, DropFile& dropFile, std::string& reason);

// Whether a telnet connection's handle can carry the caller: a connected
// stream socket. False with a one-line reason saying what it is instead.
bool CheckTelnetHandle(int handle, std::string& reason);

// The end of the caller's time, minutes from now: now for none left, and no
// end at all for more than the clock can count (some boards write 2147483647
// for "unlimited").
std::chrono::steady_clock::time_point EndOfCallersTime(std::chrono::steady_clock::time_point now,
                                                       long long minutesLeft);

// How long the viewer waits for a key before it ends (TACK_IDLE_MINUTES).
struct IdleLimit {
    TerminalClock::duration limit{};  // zero: no limit
    std::string minutes;              // as written, for the board's log
};
inline constexpr const char* kIdleMinutesOutsideADoor = "0";
inline constexpr const char* kIdleMinutesInADoor = "5";

// The limit written as value: minutes, a fraction allowed, 0 for never, at
// most a year. False with the message (the value shown as glyphs) for
// anything else ("nan", "inf", hexadecimal, signs, blanks).
bool ReadIdleLimit(const char* value, IdleLimit& idle, std::string& message);
// The limit TACK_IDLE_MINUTES sets, or fallback where it is not set.
bool IdleLimitFromEnvironment(const char* fallback, IdleLimit& idle, std::string& message);

// The caller's last line, below the last screen, when a time limit ended
// the viewing; empty for every other end.
std::string_view TimeLimitNotice(const TerminalEnd& ending);
// Sends that line (between line ends) to fd; a caller who hung up only loses it.
void TellTimeLimit(const TerminalEnd& ending, int fd);

enum class DoorStart {
    kServe,
    kRefused,    // see the reason
    kNeedsAnsi,  // the caller's emulation is plain ASCII; options name the connection
};

// The checks of a door and the console it runs on: the connection the drop
// file names (a local one is standard input and output, a telnet one its
// socket, a serial one is refused), the caller's emulation, the character
// set (TACK_CHARSET, code page 437 where it is not set), the idle limit
// (TACK_IDLE_MINUTES, kIdleMinutesInADoor where it is not set), the end of
// the caller's time counted from now, and a screen of 24 rows or more.
DoorStart PrepareDoor(const DropFile& dropFile, TerminalClock::time_point now,
                      ConsoleOptions& options, IdleLimit& idle, std::string& reason);

// The board's line on how the door ended (after the program's name): the
// exit code, and for 255 what broke the viewing off.
std::string DoorEnding(int exitCode, const TerminalEnd& ending, std::string_view idleMinutes);

// The viewer as a door: the drop file read and checked, the screen file shown
// to the caller, and one line on standard error for the board's log, also
// when the door cannot serve. Returns the exit code (1 when it cannot serve).
int RunDoor(const Program& viewer, std::string_view dropFileName, const char* screenFile);

}  // namespace tack
