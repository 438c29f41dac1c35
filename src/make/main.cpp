// tackmake: creates a batch by asking its questions on the console, then
// writes the settings file NAME.DAT and the launcher file NAME.BAT.
#include <cstdio>
#include <cstring>

#include "make/creator.h"
#include "shared/program.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackmake\n"
    "Creates a batch: asks for the batch name, the text file to read, the screen\n"
    "file to create, the border and its colours, the alignment, a title, a footer\n"
    "and whether it is a questionnaire, then writes NAME.DAT and NAME.BAT.\n"
    "Run the batch with: tackgen NAME.BAT\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tackmake %s\n", TACK_VERSION);
        return 0;
    }
    return tack::RunConsoleProgram(tack::RunCreator);
}
