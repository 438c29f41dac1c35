// The frame of every program's main routine: the signal handlers, the
// console on standard input and output, and one way out for each kind of end
// (a break, no memory left), the terminal given back on all of them.
#pragma once

#include <new>

#include "shared/console.h"
#include "shared/signals.h"
#include "shared/terminal.h"
#include "shared/textfile.h"

namespace tack {

// The runtime error report on a line of its own; returns its error code, the
// exit code.
int ReportRuntimeError(Console& console, const Failure& failure);

// The report of no memory left on the console, in the start colours; returns
// 203. When even that finds no memory, the text goes to standard error.
int ReportNoMemory(Console& console);
// The same report as an ordinary line on a descriptor, for a program without
// a console or before its console starts; returns 203.
int ReportNoMemory(int fd);

// Every program calls it at its start: when memory runs out, a reserve kept
// for the purpose is given up so that the ordinary way out (std::bad_alloc,
// caught by the main routine, the report of runtime error 203) still works;
// should memory run out again, the program ends at once with the report.
void PrepareForNoMemory();

// Runs run(console) and returns its exit code; a break gives 255, and no
// memory left gives runtime error 203. Either way the files being written
// were removed on the way out and the terminal is given back.
template <typename Run>
int RunConsoleProgram(Run run) {
    InstallSignalHandlers();
    PrepareForNoMemory();
    Console console;
    Terminal terminal;
    AttachTerminal(console, terminal, 0, 1);
    TerminalGuard guard{console, terminal};
    try {
        return run(console);
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    } catch (const std::bad_alloc&) {
        return ReportNoMemory(console);
    }
}

}  // namespace tack
