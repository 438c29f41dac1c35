// tackexport: writes a screen file's pages, as tackvue shows them, as ANSI
// art, UTF-8 text with colours, a standalone web page or PNG images.
#include <unistd.h>

#include <string>
#include <vector>

#include "export/exporter.h"
#include "platform/program.h"

namespace {

// The program's name comes first, then its usage text. The usage text is one string literal joined
// from the pieces, so each printed line has to end in its own \n. RunProgram, RefuseArguments,
// ShowUsage and ShowVersion are all handed this same record.
constexpr tack::Program kExporter = {
    "tackexport",
    "Usage: tackexport [OPTIONS] SCREENFILE OUTFILE\n"
    "Writes the pages of SCREENFILE (made by tackgen) exactly as tackvue shows them:\n"
    "the screen at every pause and the screen at the end, 80 x 25 cells each.\n"
    "The format comes from OUTFILE's extension or from --format:\n"
    "  .ans   ansi  ANSI art in code page 437 for ANSI drivers, BBS software and\n"
    "               ANSI editors; pages one after another, CR LF line ends\n"
    "  .txt   utf8  UTF-8 text with terminal colours for cat and less -R\n"
    "  .html  html  one standalone web page, the pages as grids in the VGA colours\n"
    "  .png   png   one 640 x 400 image per page in the PC's 8 x 16 font, OUTFILE\n"
    "               numbered: news.png gives news-01.png ... news-13.png\n"
    "SCREENFILE - reads standard input; OUTFILE - writes standard output (not png).\n"
    "Options, anywhere among the names:\n"
    "  --format=FORMAT  ansi, utf8, html or png, whatever OUTFILE is called\n"
    "  --scroll    one long page of the text as it scrolls by with no pause, each\n"
    "              row once (ansi, utf8, html), for posting as an article\n"
    "  --split     html: one web page a page, news-01.html ..., linked to the\n"
    "              previous and next page and to OUTFILE, their index\n"
    "  --scale=N   png: each pixel drawn as N x N, N from 1 to 4\n"
    "  --digits=N  png, --split: page numbers of at least N digits (1 to 9)\n"
    "  --sauce     end ANSI art with a SAUCE record (title from the title box)\n"
    "  --title=TEXT, --author=TEXT  the SAUCE record's and the web page's\n"
    "  --group=TEXT  the SAUCE record's group\n"
    "  --lang=TAG  html: the page's language (default en)\n"
    "  --prompt    keep \"PAUSE \" on the pages taken at a pause (left out: the\n"
    "              prompt's row stands blank, as the viewer clears it)\n"
    "  --verbose   say in one line what was written (else silent when done)\n"
    "  --help, --version\n"
    "A later png or --split export to the same name removes the pages of the\n"
    "earlier one that it does not write again (only pages tackexport made).\n"
    "Exit code 0 when done, 1 for unusable arguments or a screen file that cannot\n"
    "be opened, otherwise the DOS error number of the failed file operation.\n"};

}  // namespace

// The whole run stands in the function passed to RunProgram, and what that function returns is the
// run's exit code, also when it stops early for refused arguments, the usage or the version.
int main(int argc, char** argv) {
    return tack::RunProgram(kExporter, argc, argv, [&] {
        // argv[0] is left out, so ReadExportArguments sees only what was typed after the program's
        // name.
        std::vector<std::string> arguments(argv + 1, argv + argc);
        tack::ExportOptions options;
        std::string problem = tack::ReadExportArguments(arguments, options);
        // A problem is looked at before help and version, so arguments reported as unusable are
        // refused even when --help stands among them.
        if (!problem.empty()) return tack::RefuseArguments(kExporter, problem);
        if (options.help) return tack::ShowUsage(kExporter);
        if (options.version) return tack::ShowVersion(kExporter);
        // Messages gather here and are written once the run is over, whether it failed or not,
        // since the --verbose line comes this way too. They go to standard error because standard
        // output may be carrying the export itself when OUTFILE is "-".
        std::string report;
        int exitCode = tack::RunExport(options, report);
        tack::WriteAll(STDERR_FILENO, report);
        return exitCode;
    });
}
