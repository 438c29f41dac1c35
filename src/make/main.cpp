// tackmake: creates a batch by asking its questions on the console, then
// writes the settings file NAME.DAT and the launcher file NAME.BAT.
#include "make/creator.h"
#include "platform/program.h"

namespace {

constexpr tack::Program kCreator = {
    "tackmake",
    "Usage: tackmake\n"
    "Creates a batch: asks for the batch name, the text file to read, the screen\n"
    "file to create, the border and its colours, the alignment, a title, a footer\n"
    "and whether it is a questionnaire, then writes NAME.DAT and NAME.BAT.\n"
    "Run the batch with: tackgen NAME.BAT\n"};

}  // namespace

int main(int argc, char** argv) {
    return tack::RunProgram(kCreator, argc, argv,
                            [] { return tack::RunConsoleProgram(tack::RunCreator); });
}
