// What every program prints for --version: its name, the suite and the
// version from the build (the CMake project version), the copyright and the licence.
#pragma once

#include <string>
#include <string_view>

namespace tack {

// "tackvue (tack) 1.1.0", then the copyright line and the licence line, each ended by "\n".
std::string VersionText(std::string_view program);

// Writes the usage or the version text whole on standard output. When that
// fails (a full disk, a closed output) the program ends at once with exit
// code 1 and "PROGRAM: write error: REASON" on standard error, as the GNU
// tools do.
void PrintHelpOrVersion(std::string_view program, std::string_view text);

// For a lone argument --help or --version: the usage, or VersionText, on
// standard output by PrintHelpOrVersion, and true (the program then ends
// with exit code 0).
bool ShowHelpOrVersion(int argc, char** argv, std::string_view program, const char* usage);

}  // namespace tack
