// tackimport: turns ANSI art and UTF-8 art into a screen file that tackvue
// shows as the art was drawn, and reports everything it could not keep.
#include <unistd.h>

#include <string>
#include <vector>

#include "import/importer.h"
#include "platform/program.h"

namespace {

// The name and usage text that the refusal, the help and the version output share. The defaults
// and exit codes it promises are also described in importer.h, so a change of behaviour has to be
// carried into both places.
constexpr tack::Program kImporter = {
    "tackimport",
    "Usage: tackimport [OPTIONS] INPUT [OUTPUT]\n"
    "Turns ANSI art (code page 437, with a SAUCE record or without) or UTF-8 art\n"
    "with 16, 256 or 24-bit colours into a screen file that tackvue shows as the\n"
    "art was drawn, 24 rows a page. OUTPUT is INPUT with the extension .SCR unless\n"
    "given; INPUT - reads standard input, OUTPUT - writes standard output.\n"
    "Every kind of loss is reported on standard error with its count and first place.\n"
    "Options, anywhere among the names:\n"
    "  --from=FORM     cp437 or utf8, whatever the SAUCE record and the bytes say\n"
    "  --wrap=RULE     at-once (after column 80, as ANSI art viewers do; the default\n"
    "                  for code page 437) or next (on the next character, as terminals\n"
    "                  do; the default for UTF-8)\n"
    "  --width=N       the art's width in columns, whatever the SAUCE record says;\n"
    "                  columns past 80 are cut\n"
    "  --report=FORMAT text (one line a kind on standard error) or json (standard output)\n"
    "  --report-file=FILE  the report goes to FILE\n"
    "  --strict        any loss: exit code 1 and no screen file written\n"
    "  --help, --version\n"
    "Exit code 0 when the screen file was written, 1 for unusable arguments, an input\n"
    "that cannot be opened or losses under --strict, otherwise the DOS error number\n"
    "of the failed file operation.\n"};

}  // namespace

int main(int argc, char** argv) {
    return tack::RunProgram(kImporter, argc, argv, [&] {
        // The program name in argv[0] is left out, so a call without arguments gives an empty
        // list, and ReadImportArguments decides what that means.
        std::vector<std::string> arguments(argv + 1, argv + argc);
        tack::ImportOptions options;
        std::string problem = tack::ReadImportArguments(arguments, options);
        // Problems are looked at before help and version, so --help beside an argument that is
        // refused still ends in the refusal.
        if (!problem.empty()) return tack::RefuseArguments(kImporter, problem);
        if (options.help) return tack::ShowUsage(kImporter);
        if (options.version) return tack::ShowVersion(kImporter);
        // RunImport only collects its messages here. They are written after it returns, whatever
        // the exit code, so a failed run or one refused under --strict still explains itself on
        // standard error.
        std::string messages;
        int exitCode = tack::RunImport(options, messages);
        tack::WriteAll(STDERR_FILENO, messages);
        return exitCode;
    });
}
