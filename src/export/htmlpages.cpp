#include "export/htmlpages.h"

#include <memory>
#include <vector>

#include "export/htmlform.h"
#include "export/names.h"
#include "export/numberedpages.h"
#include "export/textexport.h"
#include "platform/saving.h"

namespace tack {

namespace {

// The web page of one page of a split export, with links to its neighbours
// and to the index.
std::string SplitPage(const ExportOptions& options, const HtmlHead& head, const ScreenCells& page,
                      int number, int count, int digits) {
    HtmlPageLinks links;
    if (number > 1) links.previous = BaseName(PageFileName(options.outFile, number - 1, digits));
    links.index = BaseName(options.outFile);
    if (number < count) links.next = BaseName(PageFileName(options.outFile, number + 1, digits));
    HtmlHead pageHead = head;
    pageHead.title += ", page " + std::to_string(number) + " of " + std::to_string(count);
    std::string out = HtmlStart(pageHead) + HtmlLinks(links) + HtmlPageStart(number);
    AppendHtmlRows(out, page);
    out += kHtmlPageEnd;
    out += HtmlLinks(links);
    out += kHtmlEnd;
    return out;
}

// Saves a whole file of the split export; its folder is synced at the end.
int SaveWhole(const std::string& name, const std::string& bytes, FolderSyncs& folders,
              std::string& report) {
    int folder = -1;
    if (int error = SavePageFile(name, bytes, folder, report)) return error;
    AddFolderToSync(folders, folder);
    return 0;
}

// The pages of a split export, then the index that links them. A failure
// part way leaves the pages saved before it, reports which are missing, and
// leaves an old index as it was.
int WriteSplitPages(PageSource& source, int count, int digits, FolderSyncs& folders,
                    std::string& report) {
    const ExportOptions& options = *source.options;
    std::vector<bool> saved(static_cast<std::size_t>(count), false);
    std::vector<std::string> names;
    HtmlHead head;
    auto page = std::make_unique<ScreenCells>();
    int exitCode = 0;
    for (int number = 1; number <= count; ++number) {
        if (ReadNextPage(source, *page, report, exitCode) != NextPage::kPage) {
            if (exitCode == 0) exitCode = kErrorDiskRead;  // the file changed between readings
            break;
        }
        if (number == 1) head = HeadOf(options, TitleOf(options, *page));
        std::string name = PageFileName(options.outFile, number, digits);
        exitCode = SaveWhole(name, SplitPage(options, head, *page, number, count, digits), folders,
                             report);
        if (exitCode != 0) break;
        saved[number - 1] = true;
        names.push_back(BaseName(name));
    }
    if (exitCode != 0) {
        ReportPagesWrittenPartly(saved, options.outFile, digits, report);
        return exitCode;
    }
    std::string index = HtmlStart(head) + HtmlIndex(names) + std::string(kHtmlEnd);
    return SaveWhole(options.outFile, index, folders, report);
}

}  // namespace

int ExportSplitHtml(const ExportOptions& options, std::string& report) {
    auto reading = std::make_unique<PageSource>();  // a large buffer: on the heap
    PageSource& source = *reading;
    source.options = &options;
    int count = 0;
    int digits = 0;
    if (int exitCode = StartNumberedPages(source, true, count, digits, report)) return exitCode;
    FolderSyncs folders;
    int exitCode = WriteSplitPages(source, count, digits, folders, report);
    SyncFolders(folders);
    if (exitCode != 0) return exitCode;
    if (int error = RemoveStalePages(options, count, digits, HasHtmlMark, report)) return error;
    if (options.verbose) {
        std::string line = NumberedPagesLine(options.outFile, count, digits);
        line.pop_back();
        report += line + ", and the index " + ShownArgument(options.outFile) + "\n";
    }
    return 0;
}

}  // namespace tack
