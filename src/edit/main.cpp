// tackedit: opens a batch by name, lists its settings as items, changes them
// one dialog at a time and offers to save the settings file on the way out.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "edit/editor.h"
#include "shared/console.h"
#include "shared/paths.h"
#include "shared/terminal.h"
#include "shared/version.h"

int main(int argc, char** argv) {
    if (argc == 2) {
        std::string_view only = argv[1];
        if (only == "--help") {
            std::printf(
                "Usage: tackedit [BATCH]\n"
                "Opens the batch BATCH (NAME, NAME.BAT or NAME.DAT; asked for when not given),\n"
                "lists its settings, changes them item by item and offers to save NAME.DAT.\n");
            return 0;
        }
        if (only == "--version") {
            std::fputs(tack::VersionText("tackedit").c_str(), stdout);
            return 0;
        }
    }
    std::optional<std::string> argument;
    // The shell speaks UTF-8; the program code page 437.
    if (argc >= 2) argument = tack::FromFsName(argv[1]);

    tack::Console console;
    tack::Terminal terminal;
    tack::AttachTerminal(console, terminal, 0, 1);
    tack::TerminalGuard guard{console, terminal};
    try {
        return tack::RunEditor(console, argument);
    } catch (const tack::ProgramEnd& end) {
        return end.exitCode;
    }
}
