// Placeholder until the terminal renderer lands: keys pass through, nothing is drawn.
#include "shared/terminal.h"

#include <unistd.h>

namespace tack {

void AttachTerminal(Console& console, Terminal& terminal, int inputFd, int outputFd) {
    terminal.inputFd = inputFd;
    terminal.outputFd = outputFd;
    console.terminal = &terminal;
}

void RenderToTerminal(Terminal&, Console&) {}

bool ReadTerminalKeys(Terminal& terminal, std::deque<int>& keys) {
    char bytes[256];
    ssize_t count = read(terminal.inputFd, bytes, sizeof bytes);
    if (count <= 0) return false;
    DecodeKeys(terminal.decoder, std::string_view(bytes, static_cast<std::size_t>(count)), keys);
    return true;
}

bool BreakRequested(const Terminal&) { return false; }

void CloseTerminal(Terminal& terminal) { terminal.closed = true; }

}  // namespace tack
