// The export of the text forms, ANSI art, UTF-8 text and one web page: the
// pages (or, with --scroll, the rows as they scroll by) written one at a
// time to one output, saved without loss; and the title such an export
// gives its pages.
#pragma once

#include <string>

#include "export/exportoptions.h"
#include "export/htmlform.h"
#include "platform/console.h"

namespace tack {

// The title: as given, else the first page's title box, for a web page else
// the screen file's name.
std::string TitleOf(const ExportOptions& options, const ScreenCells& firstPage);
// The head of the web pages of an export with that title.
HtmlHead HeadOf(const ExportOptions& options, const std::string& title);

// The run of an export to one file of text after the arguments were read:
// messages appended to report, the exit code returned (as RunExport).
int ExportText(const ExportOptions& options, std::string& report);

}  // namespace tack
