// tackvue: shows a screen file made by tackgen, acting on its clear, pause and
// colour codes and pausing for a key every 24 lines; with --door, to a
// board's caller over the connection its drop file names.
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/program.h"
#include "platform/textfile.h"
#include "view/door.h"
#include "view/viewer.h"

namespace {

// The usage text repeats values set elsewhere: the idle defaults 5 and 0 are kIdleMinutesInADoor
// and kIdleMinutesOutsideADoor, and 255 is the exit code for a broken-off viewing. A change to one
// of them needs a change here.
constexpr tack::Program kViewer = {
    "tackvue",
    "Usage: tackvue FILE\n"
    "       tackvue --door=DROPFILE FILE   (or --door DROPFILE FILE)\n"
    "Shows the screen file FILE (made by tackgen) on the 80 x 25 console: the\n"
    "@CLS@, @PAUSE@ and colour codes act, and after every 24 lines \"PAUSE \" waits\n"
    "for any key. A terminal of 80 x 24 shows the 24 rows that hold the cursor.\n"
    "Exit code 0 when the whole file was shown, 1 when no file was named or it\n"
    "cannot be opened, 255 on Ctrl+C, a hang-up or a time limit, otherwise the\n"
    "error number of a failed read.\n"
    "\n"
    "  --door=DROPFILE  run as a board's door: DROPFILE is its DOOR32.SYS drop\n"
    "                   file; a telnet connection (kind 2) carries keys and screen,\n"
    "                   a local one (kind 0) is standard input and output. The\n"
    "                   screen is in code page 437; the caller's minutes left and\n"
    "                   TACK_IDLE_MINUTES without a key end it with exit code 255.\n"
    "                   Standard error gets one line saying how the door ended.\n"
    "\n"
    "Environment: TACK_CHARSET=utf8 (the default without --door) or cp437;\n"
    "TACK_IDLE_MINUTES: minutes without a key after which the viewer ends (a\n"
    "fraction allowed; 0 never, the default without --door; 5 in a door).\n"};

// For errors found before a console runs; it returns the exit code, so one statement both reports
// and ends.
int Refuse(const std::string& message) {
    tack::Complain(kViewer.name, message);
    return 1;
}

// The viewer on the user's own terminal.
int ViewHere(const char* screenFile) {
    // The file is opened before the options are worked out, so a wrong name is answered first.
    // RunDoor does it the other way round, since it must know the connection before it can tell
    // the caller anything.
    tack::TextReader reader;
    int exitCode = 0;
    if (!tack::OpenScreenFile(reader, screenFile, STDOUT_FILENO, "\n", exitCode)) return exitCode;
    tack::ConsoleOptions options;
    if (!tack::StandardConsoleOptions(options)) return 1;
    tack::IdleLimit idle;
    std::string message;
    // Where the variable is not set this reads "0", so the viewer waits for a key without limit.
    if (!tack::IdleLimitFromEnvironment(tack::kIdleMinutesOutsideADoor, idle, message)) {
        return Refuse(message);
    }
    options.idleLimit = idle.limit;
    options.minimumRows = tack::kViewerRows;
    tack::TerminalEnd ending;
    options.ending = &ending;
    exitCode = tack::RunConsoleProgram(
        [&](tack::Console& console) { return tack::ViewScreenFile(console, reader); }, &options);
    // Writes nothing unless a time limit ended the run.
    tack::TellTimeLimit(ending, options.outputFd);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    return tack::RunProgram(kViewer, argc, argv, [&] {
        // The option has to be the first argument: in "tackvue FILE --door=DROPFILE" it is ignored
        // and FILE is shown on the user's own terminal. Each branch checks argc before it reads
        // further arguments.
        constexpr std::string_view kDoorOption = "--door";
        if (argc >= 2 && std::string_view(argv[1]) == kDoorOption) {
            if (argc < 4) return Refuse("--door DROPFILE needs the screen file to show");
            return tack::RunDoor(kViewer, argv[2], argv[3]);
        }
        if (argc >= 2 && std::string_view(argv[1]).starts_with("--door=")) {
            if (argc < 3) return Refuse("--door=DROPFILE needs the screen file to show");
            // Skips the six characters of "--door" and the equals sign: "--door=a.sys" gives
            // "a.sys". The view points into argv, so it stays valid for the whole run.
            return tack::RunDoor(kViewer, std::string_view(argv[1]).substr(kDoorOption.size() + 1),
                                 argv[2]);
        }
        // This message comes before the console starts: ordinary lines, the
        // screen left as it is.
        if (argc < 2) {
            tack::WriteAll(
                STDOUT_FILENO,
                " Syntax: TACKVUE filename\n\n where filename is a file created by TackGen\n");
            return 1;
        }
        // Further arguments are ignored, and an unknown option that gets here is taken as a file
        // name.
        return ViewHere(argv[1]);
    });
}
