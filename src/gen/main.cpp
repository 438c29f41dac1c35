#include <unistd.h>

#include <cstring>
#include <string>

#include "gen/generator.h"
#include "shared/cp437.h"
#include "shared/textfile.h"
#include "shared/version.h"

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

// The console's messages on standard error: glyphs as UTF-8, the bell and the
// line end as themselves.
void ShowReport(const std::string& report) {
    std::string shown;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t control = report.find_first_of("\a\n", start);
        if (control == std::string::npos) control = report.size();
        shown += tack::Cp437ToUtf8(std::string_view(report).substr(start, control - start));
        if (control < report.size()) shown += report[control];
        start = control + 1;
    }
    WriteAll(STDERR_FILENO, shown);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        WriteAll(STDOUT_FILENO, kUsage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        WriteAll(STDOUT_FILENO, tack::VersionText("tackgen"));
        return 0;
    }
    tack::RemoveUnfinishedFilesOnSignals();
    std::optional<std::string> argument;
    if (argc > 1) argument = tack::Utf8ToCp437(argv[1]);
    std::string report;
    int exitCode = tack::RunGenerator(argument, report);
    ShowReport(report);
    return exitCode;
}
