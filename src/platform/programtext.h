// A program's words outside its screen: its usage and version on standard
// output (--help, --version) and its complaints on standard error ("tackvue:
// message"), each written whole by WriteAll.
#pragma once

#include <string>
#include <string_view>

namespace tack {

// What a program says of itself: its name, the first word of its messages,
// and its usage for --help.
struct Program {
    std::string_view name;
    std::string_view usage;
};

// How WriteAll meets a connection whose other end is gone: it ends the
// program by SIGPIPE, as for any output, or, for a caller who may hang up,
// the write fails and only the bytes are lost.
enum class HangUp { kEndsProgram, kFailsWrite };

// Writes bytes whole to fd, again after an interruption or a short write.
// False when a write failed, with errno set (0 when a write took nothing).
bool WriteAll(int fd, std::string_view bytes, HangUp hangUp = HangUp::kEndsProgram);

// "tackvue: message" and a line end.
std::string ComplaintLine(std::string_view programName, std::string_view message);
// The complaint on standard error. message is text as shown: UTF-8, every
// outside name and value in glyphs.
void Complain(std::string_view programName, std::string_view message);
// Arguments that cannot serve: the complaint, then how to get help; returns
// 1, the exit code.
int RefuseArguments(const Program& program, std::string_view problem);

// "tackvue (tack) 1.1.0", then the copyright line and the licence line, each ended by "\n".
std::string VersionText(std::string_view programName);

// --help and --version: the usage or VersionText on standard output; returns
// 0, or 1 when it cannot be written whole (a full disk, a closed output),
// after "PROGRAM: write error: REASON" on standard error, as the GNU tools do.
int ShowUsage(const Program& program);
int ShowVersion(const Program& program);

}  // namespace tack
