// The PNG form of an export: one image file a page, numbered from 1 with as
// many digits as the page count has (news-01.png ... news-13.png), drawn and
// saved on every core, a few pages ahead at most, so memory stays flat. A
// failure is that of the first page in page order that failed, and the
// report says which pages are missing; pages saved stay, none is left
// half-written. Once all are saved, the pages of an
// earlier export to the same name that were not written again are removed;
// only images with the export's mark are, never a user's own file.
#pragma once

#include <string>

#include "export/exportoptions.h"

namespace tack {

// The run of a PNG export after the arguments were read: messages appended to
// report, the exit code returned (as RunExport).
int ExportPngPages(const ExportOptions& options, std::string& report);

}  // namespace tack
