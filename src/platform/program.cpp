/*
 * Keeps a block of memory aside so that running out still leaves room to report it, and turns that
 * event into exit code 203. The new-handler gives the block up and throws, which unwinds to a
 * caller that picks one of the two ReportNoMemory forms; called again with the block gone, it
 * formats the report on the stack and ends the program.
 */
#include "platform/program.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tack {

namespace {

constexpr std::size_t kReserveBytes = 1 << 20;
void* gReserve = nullptr;

// The report of runtime error 203, formatted on the stack.
std::size_t NoMemoryText(char* text, std::size_t size, const char* lineEnd) {
    int length = std::snprintf(text, size, "Runtime error %03d at %04X:%04X.%s", kErrorNoMemory,
                               kPlaceNoMemory.segment, kPlaceNoMemory.offset, lineEnd);
    // snprintf returns the length before any cut, so a caller's buffer must hold the whole text,
    // or the view made from it would run past the end.
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

void OnNoMemory() {
    if (gReserve != nullptr) {
        std::free(gReserve);
        gReserve = nullptr;
        throw std::bad_alloc();
    }
    char text[64];
    std::size_t size = NoMemoryText(text, sizeof text, "\n");
    EndAtOnce(kErrorNoMemory, std::string_view(text, size));
}

void ReleaseReserve() {
    std::free(gReserve);
    gReserve = nullptr;
}

}  // namespace

void PrepareForNoMemory() {
    // The static registers the exit handler once, however often this is called, while a later call
    // can still refill a reserve given up since.
    static const bool kReleasedAtExit = std::atexit(ReleaseReserve) == 0;
    (void)kReleasedAtExit;
    if (gReserve == nullptr) gReserve = std::malloc(kReserveBytes);
    std::set_new_handler(OnNoMemory);
}

int ReportNoMemory(Console& console) {
    try {
        RestoreStartColours(console);
        return ReportRuntimeError(console, Failure{kErrorNoMemory, kPlaceNoMemory});
    } catch (const std::bad_alloc&) {
        return ReportNoMemory(STDERR_FILENO);
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
}

int ReportNoMemory(int fd) {
    char text[64];
    std::size_t size = NoMemoryText(text, sizeof text, "\n");
    WriteAll(fd, std::string_view(text, size));
    return kErrorNoMemory;
}

bool StandardConsoleOptions(ConsoleOptions& options) {
    std::string message;
    if (CharsetFromEnvironment(Charset::kUtf8, options.charset, message)) return true;
    Complain(program_invocation_short_name, message);
    return false;
}

}  // namespace tack
