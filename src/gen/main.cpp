// tackgen: turns a batch's input text into its screen file, as the batch's
// settings file says; its console messages go to standard error.
#include <unistd.h>

#include <optional>
#include <string>

#include "gen/generator.h"
#include "platform/program.h"

namespace {

constexpr tack::Program kGenerator = {
    "tackgen",
    "Usage: tackgen NAME\n"
    "Turns a batch's input text into its screen file, as the batch's settings\n"
    "file says. NAME is the settings file, the launcher file or the batch name;\n"
    "its extension is replaced by .DAT (tackgen NEWS.BAT reads NEWS.DAT).\n"
    "Exit code 0 done, 1 settings file not found, otherwise the DOS error number.\n"};

}  // namespace

int main(int argc, char** argv) {
    return tack::RunProgram(kGenerator, argc, argv, [&] {
        // The name keeps its own bytes for the file system.
        std::optional<std::string> argument;
        if (argc > 1) argument = argv[1];
        std::string report;
        int exitCode = tack::RunGenerator(argument, report);
        // The console's messages go to standard error, as the terminal shows them.
        tack::WriteAll(STDERR_FILENO, report);
        return exitCode;
    });
}
