// tackmake: creates a batch by asking its questions on the console, then
// writes the settings file NAME.DAT and the launcher file NAME.BAT.
#include "make/creator.h"
#include "platform/program.h"
#include "platform/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackmake\n"
    "Creates a batch: asks for the batch name, the text file to read, the screen\n"
    "file to create, the border and its colours, the alignment, a title, a footer\n"
    "and whether it is a questionnaire, then writes NAME.DAT and NAME.BAT.\n"
    "Run the batch with: tackgen NAME.BAT\n";

}  // namespace

int main(int argc, char** argv) {
    if (tack::ShowHelpOrVersion(argc, argv, "tackmake", kUsage)) return 0;
    return tack::RunConsoleProgram(tack::RunCreator);
}
