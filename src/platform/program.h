// The frame of every program's main routine: the signal handlers, --help
// and --version, the console on standard input and output for the programs
// that have one, and one way out for each kind of end (a break, no memory
// left), the terminal given back on all of them.
#pragma once

#include <unistd.h>

#include <new>
#include <string_view>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/programtext.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace tack {

// The report of no memory left on the console, in the start colours; returns
// 203. When even that finds no memory, the text goes to standard error.
int ReportNoMemory(Console& console);
// The same report as an ordinary line on a descriptor, for a program without
// a console or before its console starts; returns 203.
int ReportNoMemory(int fd);

// RunProgram calls it at the start: when memory runs out, a reserve kept
// for the purpose is given up so that the ordinary way out (std::bad_alloc,
// caught by the frame, the report of runtime error 203) still works; should
// memory run out again, the program ends at once with the report.
void PrepareForNoMemory();

// Every main routine is this frame around its run: the signal handlers and
// the reserve for no memory left come first; a lone --help or --version is
// answered (ShowUsage, ShowVersion); then run() gives the exit code. No
// memory left outside a console is the report on standard error.
template <typename Run>
int RunProgram(const Program& program, int argc, char** argv, Run run) {
    InstallSignalHandlers();
    PrepareForNoMemory();
    if (argc == 2 && std::string_view(argv[1]) == "--help") return ShowUsage(program);
    if (argc == 2 && std::string_view(argv[1]) == "--version") return ShowVersion(program);
    try {
        return run();
    } catch (const std::bad_alloc&) {
        // The files being written were removed on the way here.
        return ReportNoMemory(STDERR_FILENO);
    }
}

// Where the console runs and how it speaks: standard input and output as
// they are, or a board's connection.
struct ConsoleOptions {
    int inputFd = 0;
    int outputFd = 1;
    Charset charset = Charset::kUtf8;  // what TACK_CHARSET (checked already) chose
    bool telnet = false;
    TerminalClock::duration idleLimit{};
    TerminalClock::time_point endOfTime = TerminalClock::time_point::max();
    int minimumRows = kScreenRows;  // 24: the screen may show the 24 rows that hold the cursor
    TerminalEnd* ending = nullptr;  // when set, told how the run ended
};

// The options of a program on standard input and output, with the character
// set TACK_CHARSET chooses; false (the message on standard error) when its
// value is refused.
bool StandardConsoleOptions(ConsoleOptions& options);

// The console's part of the frame, inside RunProgram: runs run(console) and
// returns its exit code; a break gives 255, and no memory left gives runtime
// error 203 on the console. Either way the files being written were removed
// on the way out and the terminal is given back. A refused TACK_CHARSET
// ends the program with exit code 1 before anything is shown. The options'
// ending, when set, is told how the run ended.
template <typename Run>
int RunConsoleProgram(Run run, const ConsoleOptions* given = nullptr) {
    ConsoleOptions options;
    if (given != nullptr) {
        options = *given;
    } else if (!StandardConsoleOptions(options)) {
        return 1;
    }
    Console console;
    Terminal terminal;
    AttachTerminal(console, terminal, options.inputFd, options.outputFd);
    terminal.connection.charset = options.charset;
    terminal.connection.telnet = options.telnet;
    terminal.limits.idle = options.idleLimit;
    terminal.limits.endOfTime = options.endOfTime;
    terminal.size.minimumRows = options.minimumRows;
    TerminalGuard guard{console, terminal};
    int exitCode = 0;
    try {
        exitCode = run(console);
    } catch (const ProgramEnd& end) {
        exitCode = end.exitCode;
    } catch (const std::bad_alloc&) {
        exitCode = ReportNoMemory(console);
    }
    if (options.ending != nullptr) *options.ending = HowTerminalEnded(terminal);
    return exitCode;
}

}  // namespace tack
