// The viewer as a board's door: the DOOR32.SYS drop file the board writes for
// it, and the connection it names.
#pragma once

#include <chrono>
#include <string>

#include "platform/paths.h"

namespace tack {

enum class ConnectionKind { kLocal = 0, kSerial = 1, kTelnet = 2 };

struct DropFile {
    ConnectionKind kind = ConnectionKind::kLocal;
    int handle = -1;        // line 2: the connection's descriptor (a socket for telnet)
    long long minutesLeft = 0;  // line 9: the caller's time left; too many to count: the most
    int emulation = 0;      // line 10: 0 plain ASCII, 1 ANSI and up
    int node = 0;           // line 11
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

}  // namespace tack
