#include "export/pngpages.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "export/pages.h"
#include "export/pngform.h"
#include "shared/ownfiles.h"
#include "shared/paths.h"

namespace tack {

namespace {

// The pages come twice: once to count them (the names need the count), then
// to draw them. A screen file is read again; standard input cannot be, so its
// pages wait in a temporary file, 4000 bytes each.
struct PageSource {
    const ExportOptions* options = nullptr;
    TextReader reader;
    PageTaking taking;
    std::FILE* spool = nullptr;
    PageSource() = default;
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;
    ~PageSource() {
        if (spool != nullptr) std::fclose(spool);
    }
};

bool FromStandardInput(const ExportOptions& options) { return options.screenFile == "-"; }

// The first reading. Returns 0 with the count, or the exit code with the
// message in report.
int CountPages(PageSource& source, int& count, std::string& report) {
    const ExportOptions& options = *source.options;
    if (int exitCode = OpenScreenFile(options, source.reader, report)) return exitCode;
    if (FromStandardInput(options)) {
        source.spool = std::tmpfile();
        if (source.spool == nullptr) {
            report += FailureReport("a temporary file", Failure{kErrorAccessDenied, kPlaceExportSpool});
            return kErrorAccessDenied;
        }
    }
    PageTaking taking;
    ScreenCells page;
    Failure failure;
    count = 0;
    for (;;) {
        switch (
            TakeNextPage(source.reader, PageOptions{options.withPrompt}, taking, page, failure)) {
            case TakeStep::kTaken:
                ++count;
                if (source.spool != nullptr &&
                    std::fwrite(page.data(), sizeof page, 1, source.spool) != 1) {
                    report +=
                        FailureReport("a temporary file", Failure{kErrorDiskWrite, kPlaceExportSpool});
                    return kErrorDiskWrite;
                }
                break;
            case TakeStep::kEnd:
                CloseTextReader(source.reader);
                return 0;
            case TakeStep::kFailed:
                report +=
                    FailureReport(ShownScreenFile(options), failure);
                return failure.code;
        }
    }
}

// Makes ready the second reading.
int RewindPages(PageSource& source, std::string& report) {
    if (source.spool != nullptr) {
        if (std::fflush(source.spool) != 0 || std::fseek(source.spool, 0, SEEK_SET) != 0) {
            report += FailureReport("a temporary file", Failure{kErrorDiskRead, kPlaceExportSpool});
            return kErrorDiskRead;
        }
        return 0;
    }
    return OpenScreenFile(*source.options, source.reader, report);
}

enum class NextPage { kPage, kEnd, kFailed };

NextPage ReadNextPage(PageSource& source, ScreenCells& page, std::string& report, int& exitCode) {
    if (source.spool != nullptr) {
        if (std::fread(page.data(), sizeof page, 1, source.spool) == 1) return NextPage::kPage;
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

// The cores the program may run on (taskset, a container's CPU set), not all
// the machine has.
int UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return CPU_COUNT(&cores);
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The page names of an export as file system paths: the directory, and what
// stands in the last part before and after the number.
struct PagePattern {
    std::string directory;  // "" or ending in "/"
    std::string prefix;
    std::string suffix;
};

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
    if (cut && name.size() <= prefix.size()) return prefix.substr(0, name.size()) == name;
    if (name.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = name.substr(prefix.size());
    std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits == 0 && !(cut && rest.empty())) return false;
    rest.remove_prefix(digits);
    return cut ? suffix.substr(0, rest.size()) == rest : rest == suffix;
}

// The new files of killed runs beside the pages, removed once for all pages
// rather than in a look at the directory for each.
void RemoveStrayPageFiles(const ExportOptions& options) {
    PagePattern pattern = PatternOf(options.outFile);
    RemoveStrayTempFiles(
        pattern.directory.empty() ? "." : pattern.directory,
        [&pattern](std::string_view name, bool cut) { return IsPageName(name, cut, pattern); });
}

int SavePage(const std::string& name, const std::string& png, std::string& report) {
    auto saving = std::make_unique<TextWriter>();  // a large buffer: on the heap
    TextWriter& writer = *saving;
    // Exactly the name given: a file that differs in letter case is not replaced.
    if (int error = CreateTextWriter(writer, ArgumentPath(name), CreatedName::kExact,
                                     StrayTempFiles::kRemovedAlready)) {
        report +=
            FailureReport(ShownArgument(name), Failure{error, kPlaceExportCreate, writer.refusal});
        return error;
    }
    if (int error = WriteText(writer, png)) {
        report += FailureReport(ShownArgument(name), Failure{error, kPlaceExportWrite});
        return error;
    }
    if (int error = CommitTextWriter(writer)) {
        report += FailureReport(ShownArgument(name), Failure{error, kPlaceExportCommit});
        return error;
    }
    return 0;
}

// One page on its way: taken by the run, drawn and saved by a worker (each
// saving waits for its own sync, so the pages' syncs overlap), then reported
// on by the run in page order.
struct PageSlot {
    ScreenCells page;
    std::string name;    // the page's file, as given on the command line
    std::string report;  // what went wrong, in the run's words
    int exitCode = 0;
    bool done = false;
};

// The workers and the window of pages they take from: page i stands in slot
// i % slots.size() from when it is taken until the run has reported on it.
struct Drawing {
    int scale = 1;
    std::vector<PageSlot> slots;
    std::mutex mutex;
    std::condition_variable pageTaken;  // for the workers
    std::condition_variable pageDone;   // for the run
    int taken = 0;                      // pages put into slots
    int nextToDo = 0;
    bool stopping = false;
};

// Draws the page of a slot and saves it; on the run's own thread when no
// worker could start.
void DrawAndSavePage(PageSlot& slot, Drawing& drawing) {
    try {
        std::string png;
        std::string problem;
        if (DrawPagePng(slot.page, drawing.scale, png, problem)) {
            slot.exitCode = SavePage(slot.name, png, slot.report);
        } else {
            slot.report = "tackexport: " + ShownArgument(slot.name) +
                          ": cannot be drawn: " + problem + "\n" +
                          RuntimeErrorText(Failure{kErrorNoMemory, kPlaceExportDraw}) + "\n";
            slot.exitCode = kErrorNoMemory;
        }
    } catch (const std::bad_alloc&) {
        slot.report.clear();
        slot.report.shrink_to_fit();
        slot.exitCode = kErrorNoMemory;  // reported by the run
    }
}

void DoPages(Drawing& drawing) {
    std::unique_lock lock(drawing.mutex);
    for (;;) {
        drawing.pageTaken.wait(
            lock, [&] { return drawing.stopping || drawing.nextToDo < drawing.taken; });
        if (drawing.stopping) return;
        PageSlot& slot = drawing.slots[drawing.nextToDo % drawing.slots.size()];
        ++drawing.nextToDo;
        lock.unlock();
        DrawAndSavePage(slot, drawing);
        lock.lock();
        slot.done = true;
        drawing.pageDone.notify_all();
    }
}

// The workers of a drawing, stopped and joined on every way out of the run
// (also when it unwinds because no memory is left); a page a worker has begun
// is finished first.
struct DrawingWorkers {
    Drawing& drawing;
    std::vector<std::thread> threads;
    explicit DrawingWorkers(Drawing& toDraw) : drawing(toDraw) {}
    DrawingWorkers(const DrawingWorkers&) = delete;
    DrawingWorkers& operator=(const DrawingWorkers&) = delete;
    ~DrawingWorkers() {
        {
            std::lock_guard lock(drawing.mutex);
            drawing.stopping = true;
        }
        drawing.pageTaken.notify_all();
        for (std::thread& worker : threads) worker.join();
    }
};

int DigitsOf(int number) {
    int digits = 1;
    for (; number >= 10; number /= 10) ++digits;
    return digits;
}

// Draws and saves the pages of the second reading. Returns 0 or the exit
// code of the first page in page order that failed; written counts the pages
// saved before it.
int DrawAndSave(PageSource& source, int digits, int threads, int& written, std::string& report) {
    const ExportOptions& options = *source.options;
    Drawing drawing;
    drawing.scale = options.scale;
    drawing.slots.resize(static_cast<std::size_t>(2 * threads));
    DrawingWorkers workers{drawing};
    // As many workers as can start (threads and their stacks take memory);
    // with none, the pages are done here.
    try {
        for (int i = 0; i < threads; ++i) {
            workers.threads.emplace_back(DoPages, std::ref(drawing));
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    const bool doneHere = workers.threads.empty();

    int exitCode = 0;
    bool sourceEnded = false;
    written = 0;
    const int window = static_cast<int>(drawing.slots.size());
    for (;;) {
        // Keep the window full.
        while (!sourceEnded && exitCode == 0 && drawing.taken - written < window) {
            PageSlot& slot = drawing.slots[drawing.taken % window];
            slot.done = false;
            slot.exitCode = 0;
            slot.report.clear();
            switch (ReadNextPage(source, slot.page, report, exitCode)) {
                case NextPage::kPage: {
                    slot.name = PageFileName(options.outFile, drawing.taken + 1, digits);
                    if (doneHere) {
                        DrawAndSavePage(slot, drawing);
                        slot.done = true;
                    }
                    std::lock_guard lock(drawing.mutex);
                    ++drawing.taken;
                    drawing.pageTaken.notify_one();
                    break;
                }
                case NextPage::kEnd:
                case NextPage::kFailed:
                    sourceEnded = true;
                    break;
            }
        }
        if (exitCode != 0 || written == drawing.taken) break;
        PageSlot& slot = drawing.slots[written % window];
        {
            std::unique_lock lock(drawing.mutex);
            drawing.pageDone.wait(lock, [&] { return slot.done; });
        }
        if (slot.exitCode != 0) {
            if (slot.report.empty()) {
                slot.report = RuntimeErrorText(Failure{kErrorNoMemory, kPlaceNoMemory}) + "\n";
            }
            report += slot.report;
            exitCode = slot.exitCode;
            break;
        }
        ++written;
    }
    return exitCode;
}

// True when number (digits only) is the number of a page this export wrote.
bool WrittenNow(std::string_view number, int written, int digits) {
    if (number.size() > 9) return false;
    int value = std::stoi(std::string(number));
    return value >= 1 && value <= written && PageNumberText(value, digits) == number;
}

// Removes the marked pages of an earlier export to the same name that this
// one did not write again.
int RemoveStalePages(const ExportOptions& options, int written, int digits, std::string& report) {
    PagePattern pattern = PatternOf(options.outFile);
    for (const OwnFile& file :
         FindOwnFiles(pattern.directory, pattern.prefix, pattern.suffix, kMarkHeadSize)) {
        std::string_view number(file.name);
        number.remove_prefix(pattern.prefix.size());
        number.remove_suffix(pattern.suffix.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos ||
            WrittenNow(number, written, digits) || !HasExportMark(file.head)) {
            continue;
        }
        if (int error = RemoveOwnFile(pattern.directory, file)) {
            report += FailureReport(ShownText(pattern.directory + file.name),
                                    Failure{error, kPlaceExportRemove});
            return error;
        }
    }
    return 0;
}

}  // namespace

int ExportPngPages(const ExportOptions& options, std::string& report) {
    auto reading = std::make_unique<PageSource>();  // a large buffer: on the heap
    PageSource& source = *reading;
    source.options = &options;
    int count = 0;
    if (int exitCode = CountPages(source, count, report)) return exitCode;
    if (int exitCode = RewindPages(source, report)) return exitCode;
    // Each worker saves a page at a time: no more of them than the limit of
    // open files has room for (the screen file, the standard streams and a
    // few of the program's own besides).
    constexpr int kReservedFiles = 8;
    int threads = options.drawingThreads > 0 ? options.drawingThreads : UsableCores();
    threads = std::min(threads, SavesWithinOpenFileLimit(kReservedFiles));
    int digits = DigitsOf(count);
    int written = 0;
    RemoveStrayPageFiles(options);
    if (int exitCode = DrawAndSave(source, digits, threads, written, report)) return exitCode;
    return RemoveStalePages(options, written, digits, report);
}

}  // namespace tack
