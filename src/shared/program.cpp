/*
 * Reports runtime errors and returns the exit code for them. The report of no memory left tries
 * the console first and falls back to a plain write on standard error.
 */
#include "shared/program.h"

#include <unistd.h>

#include <cstdio>

namespace tack {

int ReportRuntimeError(Console& console, const Failure& failure) {
    if (CursorColumn(console) != 1) WriteLine(console);
    WriteLine(console, RuntimeErrorText(failure));
    return failure.code;
}

int ReportNoMemory(Console& console) {
    try {
        RestoreStartColours(console);
        return ReportRuntimeError(console, Failure{kErrorNoMemory, kNoMemoryPlace});
    } catch (const std::bad_alloc&) {
        // The console report builds strings and may itself run out of memory; the descriptor
        // overload needs none from the heap.
        return ReportNoMemory(STDERR_FILENO);
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
}

int ReportNoMemory(int fd) {
    // Formatted on the stack: there is no memory to be had.
    char text[48];
    int size = std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n",
                             kErrorNoMemory, kNoMemoryPlace.segment, kNoMemoryPlace.offset);
    if (size > 0) {
        ssize_t ignored = write(fd, text, static_cast<std::size_t>(size));
        (void)ignored;
    }
    return kErrorNoMemory;
}

}  // namespace tack
