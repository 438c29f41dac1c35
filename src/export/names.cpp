/*
 * Cuts file names into parts and words the messages that show a name, a value or a failure. Text
 * from outside goes through code page 437 and back to UTF-8 before it is shown. FailureReport
 * builds on FailureLines, which expects a name already made fit to show by its caller.
 */
#include "export/names.h"

#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/programtext.h"

namespace tack {

std::string BaseName(std::string_view name) {
    std::size_t slash = name.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::size_t ExtensionPoint(std::string_view name) {
    std::size_t partStart = name.find_last_of("/\\");
    partStart = partStart == std::string_view::npos ? 0 : partStart + 1;
    std::size_t point = name.rfind('.');
    // A point in a folder's name or at the start of the last part does not count: "dir.d/file" has
    // its point at 3 and its last part at 6, so the answer is npos.
    if (point == std::string_view::npos || point <= partStart) return std::string_view::npos;
    return point;
}

std::string ShownText(std::string_view text) { return Cp437ToUtf8(Utf8ToCp437(text)); }

std::string QuotedText(std::string_view text) {
    std::string quoted = "'";
    quoted += ShownText(text);
    quoted += "'";
    return quoted;
}

std::string ShownArgument(std::string_view name) {
    return Cp437ToUtf8(ShownName(ArgumentPath(name)));
}

std::string ShownArgumentOr(std::string_view name, std::string_view stream) {
    return name == kStandardStream ? std::string(stream) : ShownArgument(name);
}

std::string FailureLines(std::string_view program, std::string_view name, const Failure& failure) {
    // A failure with a message of its own (a refused save) names the file itself.
    std::string reason = failure.message.empty()
                             ? std::string(name) + ": " + std::string(FailureReason(failure.code))
                             : Cp437ToUtf8(failure.message);
    // The runtime error text goes last, where ReportPagesWrittenPartly looks for it.
    return ComplaintLine(program, reason) + RuntimeErrorText(failure) + "\n";
}

std::string FailureReport(std::string_view name, const Failure& failure) {
    return FailureLines("tackexport", name, failure);
}

}  // namespace tack
