/*
 * Hands the export to one form's run and returns its exit code.
 */
#include "export/exporter.h"

#include "export/htmlpages.h"
#include "export/pngpages.h"
#include "export/textexport.h"

namespace tack {

int RunExport(const ExportOptions& options, std::string& report) {
    // format must hold a value here; PNG goes first, whatever split says.
    if (*options.format == ExportFormat::kPng) return ExportPngPages(options, report);
    if (options.split) return ExportSplitHtml(options, report);
    return ExportText(options, report);
}

}  // namespace tack
