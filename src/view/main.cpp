// tackvue: shows a screen file made by tackgen, acting on its clear, pause and
// colour codes and pausing for a key every 24 lines.
#include <cstdio>
#include <unistd.h>

#include <cstring>

#include "shared/paths.h"
#include "shared/program.h"
#include "shared/textfile.h"
#include "view/viewer.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackvue FILE\n"
    "Shows the screen file FILE (made by tackgen) on the 80 x 25 console: the\n"
    "@CLS@, @PAUSE@ and colour codes act, and after every 24 lines \"PAUSE \" waits\n"
    "for any key. Exit code 0 when the whole file was shown, 1 when no file was\n"
    "named or it cannot be opened, otherwise the error number of a failed read.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tackvue %s\n", TACK_VERSION);
        return 0;
    }
    // These messages come before the console starts: ordinary lines, the
    // screen left as it is.
    if (argc < 2) {
        std::fputs(" Syntax: TACKVUE filename\n\n where filename is a file created by TackGen\n",
                   stdout);
        return 1;
    }
    tack::InstallSignalHandlers();
    tack::PrepareForNoMemory();
    tack::TextReader reader;
    try {
        // The name keeps its own bytes for the file system.
        if (tack::OpenTextReader(reader, tack::ArgumentPath(argv[1])) != 0) {
            std::fputs(" Sorry Cannot read a file that not there!\n", stdout);
            return 1;
        }
    } catch (const std::bad_alloc&) {
        return tack::ReportNoMemory(STDOUT_FILENO);
    }
    return tack::RunConsoleProgram(
        [&](tack::Console& console) { return tack::ViewScreenFile(console, reader); });
}
