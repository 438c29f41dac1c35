// Names and outside text in the messages of the export and the import: the
// parts of a file name, how a name or a value shows (code page 437 glyphs in
// UTF-8, so no byte of it acts on the terminal), and the lines of a failure
// that names its file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace tack {

// The name that stands for standard input or output on the command line.
inline constexpr std::string_view kStandardStream = "-";

// The last part of a name ("/" or "\" before it).
std::string BaseName(std::string_view name);
// Where the extension's "." of the last part of a name stands; npos without
// one (a leading "." starts no extension).
std::size_t ExtensionPoint(std::string_view name);

// How outside text (an option, a value) is shown in a message: code page 437
// glyphs in UTF-8, "?" where code page 437 has none.
std::string ShownText(std::string_view text);
// The same between single quotes: 'TEXT'.
std::string QuotedText(std::string_view text);
// How a name from the command line is shown in a message: as the file
// operations take it (ArgumentPath), in the glyphs of ShownText.
std::string ShownArgument(std::string_view name);
// ShownArgument, or stream ("standard input", "standard output") for "-".
std::string ShownArgumentOr(std::string_view name, std::string_view stream);

// "PROGRAM: NAME: reason" for the failure (or "PROGRAM: " and the failure's
// own message, which names the file), then its runtime error line.
std::string FailureLines(std::string_view program, std::string_view name, const Failure& failure);
// The export's FailureLines.
std::string FailureReport(std::string_view name, const Failure& failure);

}  // namespace tack
