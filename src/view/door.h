// The viewer as a board's door: the DOOR32.SYS drop file the board writes for
// it, and the connection it names.
#pragma once

#include <string>

#include "shared/paths.h"

namespace tack {

enum class ConnectionKind { kLocal = 0, kSerial = 1, kTelnet = 2 };

struct DropFile {
    ConnectionKind kind = ConnectionKind::kLocal;
    int handle = -1;        // line 2: the connection's descriptor (a socket for telnet)
    int minutesLeft = 0;    // line 9: the caller's time left
    int emulation = 0;      // line 10: 0 plain ASCII, 1 ANSI and up
    int node = 0;           // line 11
};

// Reads a drop file. False with a one-line reason (no line end) when it
// cannot be read, has fewer than 11 lines, or a line that must be a number
// is not one.
bool ReadDropFile(const FsPath& path, DropFile& dropFile, std::string& reason);

}  // namespace tack
