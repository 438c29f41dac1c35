// tackexport: writes a screen file's pages, as tackvue shows them, as ANSI
// art, UTF-8 text with colours, a standalone web page or PNG images.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/exporter.h"
#include "shared/paths.h"
#include "shared/version.h"

namespace {

constexpr const char* kUsage =
    "Usage: tackexport [OPTIONS] SCREENFILE OUTFILE\n"
    "Writes the pages of SCREENFILE (made by tackgen) exactly as tackvue shows them:\n"
    "the screen at every pause and the screen at the end, 80 x 25 cells each.\n"
    "The format comes from OUTFILE's extension or from --format:\n"
    "  .ans   ansi  ANSI art in code page 437 for ANSI drivers, BBS software and\n"
    "               ANSI editors; pages one after another, CR LF line ends\n"
    "  .txt   utf8  UTF-8 text with terminal colours for cat and less -R\n"
    "  .html  html  one standalone web page, the pages as grids in the VGA colours\n"
    "  .png   png   one 640 x 400 image per page in the PC's 8 x 16 font; with more\n"
    "               than one page OUTFILE gets -1, -2, ... before its extension\n"
    "SCREENFILE - reads standard input; OUTFILE - writes standard output (not png).\n"
    "Options:\n"
    "  --format=ansi|utf8|html|png  the format, whatever OUTFILE is called\n"
    "  --sauce     end ANSI art with a SAUCE record (title from the title box)\n"
    "  --prompt    keep \"PAUSE \" on the pages taken at a pause (left out: the\n"
    "              prompt's row stands blank, as the viewer clears it)\n"
    "  --help, --version\n"
    "Exit code 0 when done, 1 for unusable arguments or a screen file that cannot\n"
    "be opened, otherwise the DOS error number of the failed file operation.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(tack::VersionText("tackexport").c_str(), stdout);
        return 0;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(tack::FromFsName(argv[i]));
    tack::ExportOptions options;
    std::string problem = tack::ReadExportArguments(arguments, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "tackexport: %s\nTry 'tackexport --help' for more.\n",
                     problem.c_str());
        return 1;
    }
    std::string report;
    int exitCode = tack::RunExport(options, report);
    std::fputs(report.c_str(), stderr);
    return exitCode;
}
