// The generator's run: the settings file named on the command line, the
// input text read line by line, each line shaped and framed, the screen file
// written whole (saved without loss), and the exit code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bulletin/settingsfile.h"
#include "gen/frames.h"
#include "platform/paths.h"

namespace tack {

// The run state, alive from start to exit.
struct GeneratorRun {
    FsPath settingsPath;
    DataLines dataLines;
    BatchSettings settings;  // the generator's reading of dataLines
    Frame frame;
};

// The whole run. argument is the first command-line argument (its own bytes),
// absent when none was given; the border is read only when one was. What the
// console shows (the not-found message, a runtime error report) is appended to
// report as it reaches the terminal: UTF-8 glyphs, the bell as "\a", each
// line ended by "\n". Returns the exit code: 0 done, 1 settings file not
// found, otherwise the DOS error of the failed file operation.
int RunGenerator(const std::optional<std::string>& argument, std::string& report);

}  // namespace tack
