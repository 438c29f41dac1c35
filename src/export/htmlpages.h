// The split web page: one page a file, numbered as the PNG pages are
// (news-01.html ...), each linked to the previous and the next page and to
// the index, which is OUTFILE itself and is written last, once every page is
// saved. A failure part way leaves the pages saved before it, says which are
// missing, and leaves an old index as it was.
#pragma once

#include <string>

#include "export/exportoptions.h"

namespace tack {

// The run of a split web page after the arguments were read: messages
// appended to report, the exit code returned (as RunExport).
int ExportSplitHtml(const ExportOptions& options, std::string& report);

}  // namespace tack
