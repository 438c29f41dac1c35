// The terminal's own parts as its files share them: the modes, the start and
// the close (terminal.cpp), the output (terminaloutput.cpp), the size
// (terminalsize.cpp) and the key waits (terminalkeys.cpp). Only those files
// include this header; everything else uses platform/terminal.h.
#pragma once

#include <time.h>

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace tack {

// Every front end a console is given is a terminal (AttachTerminal).
inline Terminal& TerminalOf(FrontEnd& frontEnd) { return static_cast<Terminal&>(frontEnd); }

// Modes, start and close (terminal.cpp).
//
// Raw mode set at the first screen or key operation, the restore record made
// and the signals taken; a telnet client's window size awaited.
void StartTerminal(Terminal& terminal);
// Non-canonical, no echo, Ctrl+C a signal only from the controlling terminal;
// again after a return from suspension.
void SetRawMode(Terminal& terminal);
// Normal colours, autowrap, full scroll region and a visible cursor, the
// cursor where the program left it (or a clear screen when only the size
// message was up). Kept in the terminal's restore record after every change,
// for the signal handlers.
void UpdateRestoreSequence(Terminal& terminal);
// The first cause of a break is the one the run ends by.
void RequestBreak(Terminal& terminal, TerminalEnding cause);
// Takes in a resize or a return from suspension; true when the screen must
// be drawn again.
bool TakeResizeAndResume(Terminal& terminal);

// Output (terminaloutput.cpp).
//
// Writes bytes as they are: the screen's, or a telnet command. A write that
// fails ends the program as a hang-up.
void SendRaw(Terminal& terminal, std::string_view bytes);
// Sends screen bytes: on a telnet connection every 255 goes twice.
void Send(Terminal& terminal, std::string_view bytes);
// "Are you there?" from a telnet client gets a short answer at the cursor,
// which the terminal then shows until the next render puts the model back.
void AnswerAreYouThere(Terminal& terminal);

// The size (terminalsize.cpp).
//
// Waits while the terminal is smaller than the program needs, the size
// message standing in the meantime; then knows how many rows to show. False
// when the program is to end instead.
bool WaitForScreenSize(Terminal& terminal);
// A terminal whose resizes are not signalled, looked at again: true (the
// screen to be drawn again) when its size has changed.
bool UnsignalledSizeChanged(Terminal& terminal);

// Key input and its waits (terminalkeys.cpp).
//
// Waits for a telnet client's answer to the request for its window size
// (its size, or a refusal), at most a short while; keys typed meanwhile are
// kept for the first key wait.
void AwaitWindowSize(Terminal& terminal);
// The key data of bytes received: telnet commands taken out, then cut before
// a byte 3 where Ctrl+C is no signal (that byte requests the break, and what
// follows it is dropped). data holds what the view needs.
std::string_view KeyData(Terminal& terminal, std::string_view received, std::string& data);
// Ends the wait as a break when a time limit of the caller has passed: the
// end of the caller's time, or the idle limit counted from idleStart.
bool TimeLimitPassed(Terminal& terminal, TerminalClock::time_point idleStart);
// How long the next wait may last: the short wait for the rest of a key
// (when pending), the caller's time limits (the idle limit counted from
// idleStart), and the next look at a size that is not signalled. Null: no
// limit.
const timespec* WaitLimit(const Terminal& terminal, TerminalClock::time_point idleStart,
                          bool pending, timespec& limit);

}  // namespace tack
