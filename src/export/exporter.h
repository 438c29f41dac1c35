// The export run: a screen file's pages, taken as the viewer shows them,
// written as ANSI art, UTF-8 text, a web page or PNG images, each output
// saved without loss. Pages are taken, drawn and written one at a time, so
// the memory a run needs does not grow with the bulletin. The command line
// is read by ReadExportArguments (arguments.h); each form has its own run
// (textexport.h, htmlpages.h, pngpages.h).
#pragma once

#include <string>

#include "export/arguments.h"
#include "export/exportoptions.h"

namespace tack {

// The whole run after the arguments were read. Messages for the user are
// appended to report, each line ended by "\n". Returns the exit code: 0 done,
// 1 unusable arguments or a screen file that cannot be opened, otherwise the
// DOS error of the failed file operation.
int RunExport(const ExportOptions& options, std::string& report);

}  // namespace tack
