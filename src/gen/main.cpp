#include <unistd.h>

#include <string>

#include "gen/generator.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "platform/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackgen NAME\n"
    "Turns a batch's input text into its screen file, as the batch's settings\n"
    "file says. NAME is the settings file, the launcher file or the batch name;\n"
    "its extension is replaced by .DAT (tackgen NEWS.BAT reads NEWS.DAT).\n"
    "Exit code 0 done, 1 settings file not found, otherwise the DOS error number.\n";

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) return;
        done += static_cast<std::size_t>(count);
    }
}


}  // namespace

int main(int argc, char** argv) {
    if (tack::ShowHelpOrVersion(argc, argv, "tackgen", kUsage)) return 0;
    tack::InstallSignalHandlers();
    tack::PrepareForNoMemory();
    try {
        // The name keeps its own bytes for the file system.
        std::optional<std::string> argument;
        if (argc > 1) argument = argv[1];
        std::string report;
        int exitCode = tack::RunGenerator(argument, report);
        // The console's messages go to standard error, as the terminal shows them.
        WriteAll(STDERR_FILENO, report);
        return exitCode;
    } catch (const std::bad_alloc&) {
        return tack::ReportNoMemory(STDERR_FILENO);
    }
}
