#include "shared/failure.h"

#include <cstdio>

#include "shared/console.h"

namespace tack {

std::string RuntimeErrorText(const Failure& failure) {
    char text[64];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", failure.code % 1000,
                  failure.place.segment, failure.place.offset);
    return text;
}

int ReportRuntimeError(Console& console, const Failure& failure) {
    if (CursorColumn(console) != 1) WriteLine(console);
    WriteLine(console, RuntimeErrorText(failure));
    return failure.code;
}

}  // namespace tack
