// tackedit: opens a batch by name, lists its settings as items, changes them
// one dialog at a time and offers to save the settings file on the way out.
#include <optional>
#include <string>

#include "edit/editor.h"
#include "platform/console.h"
#include "platform/program.h"

namespace {

constexpr tack::Program kEditor = {
    "tackedit",
    "Usage: tackedit [BATCH]\n"
    "Opens the batch BATCH (NAME, NAME.BAT or NAME.DAT; asked for when not given),\n"
    "lists its settings, changes them item by item and offers to save NAME.DAT.\n"};

}  // namespace

int main(int argc, char** argv) {
    return tack::RunProgram(kEditor, argc, argv, [&] {
        // The name keeps its own bytes for the file system; only what is shown is code page 437.
        std::optional<std::string> argument;
        if (argc >= 2) argument = argv[1];
        return tack::RunConsoleProgram(
            [&](tack::Console& console) { return tack::RunEditor(console, argument); });
    });
}
