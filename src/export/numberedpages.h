// The numbered pages of an export, a file each (PNG images, the pages of a
// split web page): their names, which need the page count, so the pages are
// read twice; the leftovers of killed runs beside them and the pages of an
// earlier export that were not written again are cleared.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "export/exportoptions.h"
#include "export/pages.h"
#include "export/screenfile.h"
#include "platform/textfile.h"

namespace tack {

// The name of page number (from 1) of a numbered export: "-N" in front of
// the last part's extension, or at its end when it has none, N with at least
// digits digits (zeros in front).
std::string PageFileName(std::string_view name, int number, int digits);
// The page names of a numbered export are before + "-" + number + after.
struct PageNameParts {
    std::string before;
    std::string after;
};
PageNameParts SplitPageName(std::string_view name);
// A page number with at least digits digits, zeros in front.
std::string PageNumberText(int number, int digits);

// The pages come twice: once to count them (the names need the count), then
// to draw them. A screen file is read again; standard input cannot be, so its
// pages wait in a temporary file, 4000 bytes each.
struct PageSource {
    const ExportOptions* options = nullptr;
    TextReader reader;
    PageTaking taking;
    std::FILE* spool = nullptr;
    FileIdentity input;  // the screen file (or standard input) as opened
    PageSource() = default;
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;
    ~PageSource() {
        if (spool != nullptr) std::fclose(spool);
    }
};

// The first reading. Returns 0 with the count, or the exit code with the
// message in report.
int CountPages(PageSource& source, int& count, std::string& report);
// Makes ready the second reading. Returns 0 or the exit code.
int RewindPages(PageSource& source, std::string& report);

// The start of an export of numbered pages: the first reading, the second
// made ready, the digits of the numbers, an output that is the screen file
// refused (each page name, and OUTFILE itself when it is written too as
// the index), and the leftovers of killed runs cleared. Returns 0 or the exit
// code, with the message in report.
int StartNumberedPages(PageSource& source, bool withIndex, int& count, int& digits,
                       std::string& report);

enum class NextPage { kPage, kEnd, kFailed };
// The next page of the second reading; on kFailed the exit code and the message.
NextPage ReadNextPage(PageSource& source, ScreenCells& page, std::string& report, int& exitCode);

// Saves one page's file whole under exactly the name given (a file that
// differs in letter case is not replaced), synced, its folder left to the
// caller to sync once for all pages: folder is its descriptor (-1 for a file
// written in place), for FolderSyncs. Returns 0 or the DOS error, with the
// message in report.
int SavePageFile(const std::string& name, std::string_view bytes, int& folder, std::string& report);

// The digits of the page numbers: those of the count, or wanted when more.
int PageDigits(int count, int wanted);

// What the report of a run that failed part way adds: how many of the pages
// were written and which are missing ("p-3.png, p-5.png to p-9.png"), in a
// line before the failure's runtime error line, which stays the last.
void ReportPagesWrittenPartly(const std::vector<bool>& saved, const std::string& outFile,
                              int digits, std::string& report);
// The --verbose line of a run that wrote all count pages.
std::string NumberedPagesLine(const std::string& outFile, int count, int digits);

// Removes, once for all pages rather than in a look at the folder for each,
// the new files of killed runs beside the page names of the export.
void RemoveStrayPageFiles(const ExportOptions& options);

// Removes the pages of an earlier export to the same name that this one did
// not write again: only the user's own regular files named exactly as pages
// (digits only in the number) whose head hasMark accepts. Returns 0 or the
// exit code, with the message in report.
int RemoveStalePages(const ExportOptions& options, int written, int digits,
                     bool (*hasMark)(std::string_view head), std::string& report);

}  // namespace tack
