/*
 * Carries an export of numbered files from counting its pages to clearing away old ones.
 * StartNumberedPages has to run first: it reads all pages for the count, which fixes the width of
 * the numbers, and makes the second reading ready. The caller then takes pages with ReadNextPage
 * and saves each with SavePageFile. RemoveStalePages comes after the last page is saved, or
 * ReportPagesWrittenPartly when the run broke off. PageSource holds the state of both readings,
 * and a spool that is not null means the pages come from the temporary file instead of the reader.
 */
#include "export/numberedpages.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "export/names.h"
#include "export/pngform.h"
#include "platform/ownfiles.h"
#include "platform/paths.h"

namespace tack {

namespace {

bool FromStandardInput(const ExportOptions& options) {
    return options.screenFile == kStandardStream;
}

}  // namespace

// The point stays with the second part: "out/news.html" gives "out/news" and ".html", while "news"
// gives "news" and "", so a number put between them lands at the end.
PageNameParts SplitPageName(std::string_view name) {
    std::size_t point = ExtensionPoint(name);
    if (point == std::string_view::npos) point = name.size();
    return PageNameParts{std::string(name.substr(0, point)), std::string(name.substr(point))};
}

std::string PageNumberText(int number, int digits) {
    std::string text = std::to_string(number);
    // The size is compared as an int first, so the unsigned subtraction cannot wrap. 7 with 2
    // digits becomes "07"; 123 with 2 digits stays "123", never cut.
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    return text;
}

std::string PageFileName(std::string_view name, int number, int digits) {
    PageNameParts parts = SplitPageName(name);
    return parts.before + "-" + PageNumberText(number, digits) + parts.after;
}

int CountPages(PageSource& source, int& count, std::string& report) {
    const ExportOptions& options = *source.options;
    if (int exitCode = OpenScreenFile(options, source.reader, report)) return exitCode;
    // Taken while the reader is open; StartNumberedPages compares every output name with it.
    source.input = IdentityOf(source.reader);
    if (FromStandardInput(options)) {
        // The temporary file goes away when it is closed, which the destructor of PageSource does
        // on every way out.
        source.spool = std::tmpfile();
        if (source.spool == nullptr) {
            report +=
                FailureReport("a temporary file", Failure{kErrorAccessDenied, kPlaceExportSpool});
            return kErrorAccessDenied;
        }
    }
    // A taking of its own, not source.taking: that one has to be still at its start when
    // ReadNextPage begins the second reading.
    PageTaking taking;
    ScreenCells page;
    Failure failure;
    count = 0;
    for (;;) {
        switch (
            TakeNextPage(source.reader, PageOptions{options.withPrompt}, taking, page, failure)) {
            case TakeStep::kTaken:
                ++count;
                // The page goes out as one raw block of sizeof page bytes, and ReadNextPage reads
                // blocks of the same size back.
                if (source.spool != nullptr &&
                    std::fwrite(page.data(), sizeof page, 1, source.spool) != 1) {
                    report += FailureReport("a temporary file",
                                            Failure{kErrorDiskWrite, kPlaceExportSpool});
                    return kErrorDiskWrite;
                }
                break;
            case TakeStep::kEnd:
                // The first reading is over; RewindPages opens the file anew with the same reader.
                CloseTextReader(source.reader);
                return 0;
            case TakeStep::kFailed:
                report += FailureReport(ShownScreenFile(options), failure);
                return failure.code;
        }
    }
}

int RewindPages(PageSource& source, std::string& report) {
    if (source.spool != nullptr) {
        // A stream that was written must be flushed or repositioned before it is read. The flush
        // also brings out a write that was still waiting in the buffer and fails only now.
        if (std::fflush(source.spool) != 0 || std::fseek(source.spool, 0, SEEK_SET) != 0) {
            report += FailureReport("a temporary file", Failure{kErrorDiskRead, kPlaceExportSpool});
            return kErrorDiskRead;
        }
        return 0;
    }
    return OpenScreenFile(*source.options, source.reader, report);
}

// exitCode is set only on kFailed. On kEnd it keeps its value, so a caller that still expected a
// page has to choose an error itself, as WriteSplitPages does.
NextPage ReadNextPage(PageSource& source, ScreenCells& page, std::string& report, int& exitCode) {
    if (source.spool != nullptr) {
        if (std::fread(page.data(), sizeof page, 1, source.spool) == 1) return NextPage::kPage;
        // A short read is either the end of the spooled pages or a failed read; only feof tells
        // them apart.
        if (std::feof(source.spool)) return NextPage::kEnd;
        report += FailureReport("a temporary file", Failure{kErrorDiskRead, kPlaceExportSpool});
        exitCode = kErrorDiskRead;
        return NextPage::kFailed;
    }
    Failure failure;
    switch (TakeNextPage(source.reader, PageOptions{source.options->withPrompt}, source.taking,
                         page, failure)) {
        case TakeStep::kTaken:
            return NextPage::kPage;
        case TakeStep::kEnd:
            return NextPage::kEnd;
        case TakeStep::kFailed:
            break;
    }
    report += FailureReport(ShownScreenFile(*source.options), failure);
    exitCode = failure.code;
    return NextPage::kFailed;
}

namespace {

// The page names of an export as file system paths: the directory, and what
// stands in the last part before and after the number.
struct PagePattern {
    std::string directory;  // "" or ending in "/"
    std::string prefix;
    std::string suffix;
};

// The "-" is joined on before the conversion, so it belongs to the prefix. If ArgumentPath leaves
// the text unchanged, "out/news.html" gives the directory "out/", the prefix "news-" and the
// suffix ".html".
PagePattern PatternOf(const std::string& outFile) {
    PageNameParts parts = SplitPageName(outFile);
    std::string before = ArgumentPath(parts.before + "-").bytes;
    std::size_t slash = before.rfind('/');
    PagePattern pattern;
    pattern.directory = slash == std::string::npos ? "" : before.substr(0, slash + 1);
    pattern.prefix = before.substr(pattern.directory.size());
    pattern.suffix = ArgumentPath(parts.after).bytes;
    return pattern;
}

// True when a name kept in a new file's name is one of the export's pages,
// or when cut, the start of one.
bool IsPageName(std::string_view name, bool cut, const PagePattern& pattern) {
    std::string_view prefix = pattern.prefix;
    std::string_view suffix = pattern.suffix;
    // A cut name may end inside the prefix: with the prefix "news-", a cut "new" is accepted.
    if (cut && name.size() <= prefix.size()) return prefix.substr(0, name.size()) == name;
    if (name.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = name.substr(prefix.size());
    // When all the rest is digits the search gives npos, which min turns into the length of the
    // rest.
    std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits == 0 && !(cut && rest.empty())) return false;
    rest.remove_prefix(digits);
    // With the suffix ".html", a cut "news-01.h" passes because ".h" begins the suffix; a name
    // that is not cut needs the whole suffix.
    return cut ? suffix.substr(0, rest.size()) == rest : rest == suffix;
}

}  // namespace

void RemoveStrayPageFiles(const ExportOptions& options) {
    PagePattern pattern = PatternOf(options.outFile);
    // An export into the current folder has an empty directory, so "." is given instead.
    // IsPageName takes any number of digits, so leftovers of runs with another page count go too.
    RemoveStrayTempFiles(
        pattern.directory.empty() ? "." : pattern.directory,
        [&pattern](std::string_view name, bool cut) { return IsPageName(name, cut, pattern); });
}

int StartNumberedPages(PageSource& source, bool withIndex, int& count, int& digits,
                       std::string& report) {
    const ExportOptions& options = *source.options;
    if (int exitCode = CountPages(source, count, report)) return exitCode;
    if (int exitCode = RewindPages(source, report)) return exitCode;
    digits = PageDigits(count, options.digits);
    // Page 0 stands for OUTFILE itself, the index. With 12 pages and an index, 13 names are
    // checked.
    for (int page = withIndex ? 0 : 1; page <= count; ++page) {
        std::string name =
            page == 0 ? options.outFile : PageFileName(options.outFile, page, digits);
        // Every name is checked before a file is removed or saved, so a refused run leaves the
        // folder's files as they were.
        if (int exitCode = RefuseOwnInput(source.input, name, report)) return exitCode;
    }
    // SavePageFile relies on this sweep: it tells CreateTextWriter that the stray files are
    // removed already.
    RemoveStrayPageFiles(options);
    return 0;
}

int SavePageFile(const std::string& name, std::string_view bytes, int& folder,
                 std::string& report) {
    // Set first, so that a caller never takes an old value for a descriptor when the save fails
    // before the commit.
    folder = -1;
    auto saving = std::make_unique<TextWriter>();  // a large buffer: on the heap
    TextWriter& writer = *saving;
    if (int error = CreateTextWriter(writer, ArgumentPath(name), CreatedName::kExact,
                                     StrayTempFiles::kRemovedAlready)) {
        report +=
            FailureReport(ShownArgument(name), Failure{error, kPlaceExportCreate, writer.refusal});
        return error;
    }
    if (int error = WriteText(writer, bytes)) {
        report += FailureReport(ShownArgument(name), Failure{error, kPlaceExportWrite});
        return error;
    }
    if (int error = CommitTextWriter(writer, &folder)) {
        report += FailureReport(ShownArgument(name), Failure{error, kPlaceExportCommit});
        return error;
    }
    return 0;
}

int PageDigits(int count, int wanted) {
    int number = count;
    int digits = 1;
    // One digit is counted for each division: 125 goes to 12, then 1, which makes 3 digits. A
    // count of 0 still gives 1. With wanted 2 the result stays 3; with wanted 5 it is 5.
    for (; number >= 10; number /= 10) ++digits;
    return std::max(digits, wanted);
}

namespace {

// True when number (digits only) is the number of a page this export wrote.
bool WrittenNow(std::string_view number, int written, int digits) {
    // Nine digits at most keep std::stoi within a 32-bit int; a longer number would make it throw.
    // Such a name counts as not written now.
    if (number.size() > 9) return false;
    int value = std::stoi(std::string(number));
    // The text has to match as well as the value. After 12 pages with 2 digits, "05" was written
    // now, but "5", "005" and "13" were not.
    return value >= 1 && value <= written && PageNumberText(value, digits) == number;
}

}  // namespace

int RemoveStalePages(const ExportOptions& options, int written, int digits,
                     bool (*hasMark)(std::string_view head), std::string& report) {
    PagePattern pattern = PatternOf(options.outFile);
    // The number of a page name, or "" for a name that is none.
    auto numberOf = [&pattern](std::string_view name) {
        // Both cuts need a name that starts with the prefix and ends with the suffix, which is
        // what FindOwnFiles is asked for below.
        std::string_view number = name;
        number.remove_prefix(pattern.prefix.size());
        number.remove_suffix(pattern.suffix.size());
        if (number.find_first_not_of("0123456789") != std::string_view::npos)
            return std::string_view{};
        return number;
    };
    // Only names of pages not written now are read, not the many just saved.
    auto stale = [&](std::string_view name) {
        std::string_view number = numberOf(name);
        return !number.empty() && !WrittenNow(number, written, digits);
    };
    for (const OwnFile& file :
         FindOwnFiles(pattern.directory, pattern.prefix, pattern.suffix, kMarkHeadSize, stale)) {
        // The right name is not enough: a file whose head lacks the export's mark stays. The first
        // removal that fails ends the loop, and the stale pages after it stay too.
        if (!stale(file.name) || !hasMark(file.head)) continue;
        if (int error = RemoveOwnFile(pattern.directory, file)) {
            report += FailureReport(ShownText(pattern.directory + file.name),
                                    Failure{error, kPlaceExportRemove});
            return error;
        }
    }
    return 0;
}

void ReportPagesWrittenPartly(const std::vector<bool>& saved, const std::string& outFile,
                              int digits, std::string& report) {
    std::string list;
    const int count = static_cast<int>(saved.size());
    // Each pass names one run of missing pages. Indexes count from 0 and page numbers from 1, so
    // with pages 3, 5 and 6 of 6 missing the list reads "p-3.png, p-5.png to p-6.png".
    for (int page = 0; page < count;) {
        if (saved[page]) {
            ++page;
            continue;
        }
        int last = page;
        while (last + 1 < count && !saved[last + 1]) ++last;
        if (!list.empty()) list += ", ";
        list += ShownArgument(PageFileName(outFile, page + 1, digits));
        if (last > page) list += " to " + ShownArgument(PageFileName(outFile, last + 1, digits));
        page = last + 1;
    }
    auto written = std::count(saved.begin(), saved.end(), true);
    std::string line = "tackexport: " + std::to_string(written) + " of " + std::to_string(count) +
                       " pages written; not written: " + list + "\n";
    // Finds where the last line starts. The search begins before the final newline, which would
    // otherwise be found itself; with no earlier newline the line starts at 0.
    std::size_t last = report.empty() ? 0 : report.rfind('\n', report.size() - 2);
    last = last == std::string::npos ? 0 : last + 1;
    // 14 is the length of "Runtime error ". The new line goes in front of such a line, and at the
    // end of the report when there is none.
    if (report.compare(last, 14, "Runtime error ") == 0) {
        report.insert(last, line);
    } else {
        report += line;
    }
}

// The text ends in one newline, which ExportSplitHtml takes off again to add the index's name.
std::string NumberedPagesLine(const std::string& outFile, int count, int digits) {
    std::string line = "tackexport: " + std::to_string(count) +
                       (count == 1 ? " page written: " : " pages written: ") +
                       ShownArgument(PageFileName(outFile, 1, digits));
    if (count > 1) line += " to " + ShownArgument(PageFileName(outFile, count, digits));
    return line + "\n";
}

}  // namespace tack
