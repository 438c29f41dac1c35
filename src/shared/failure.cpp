/*
 * Turns failures into words: the numbered runtime error line with its place, or a short reason for
 * a DOS error code. Codes without a case of their own get the plain "Error".
 */
#include "shared/failure.h"

#include <cstdio>

#include "shared/console.h"

namespace tack {

std::string RuntimeErrorText(const Failure& failure) {
    char text[64];
    // The remainder keeps the code to three digits and the place is in hexadecimal: code 5 at
    // segment 0x12, offset 0x3A gives "Runtime error 005 at 0012:003A."
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", failure.code % 1000,
                  failure.place.segment, failure.place.offset);
    return text;
}

std::string_view FailureReason(int dosError) {
    switch (dosError) {
        case kErrorFileNotFound:
        case kErrorPathNotFound:
            return "No such file or directory";
        case kErrorTooManyFiles:
            return "Too many open files";
        case kErrorAccessDenied:
            return "Permission denied";
        case kErrorDiskRead:
            return "Input/output error";
        case kErrorDiskWrite:
            return "Disk write error, or no space left on the device";
        case kErrorNoMemory:
            return "Cannot allocate memory";
        default:
            return "Error";
    }
}

int ReportRuntimeError(Console& console, const Failure& failure) {
    if (CursorColumn(console) != 1) WriteLine(console);
    WriteLine(console, RuntimeErrorText(failure));
    return failure.code;
}

}  // namespace tack
