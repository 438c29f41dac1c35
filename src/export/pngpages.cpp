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
#include <utility>
#include <vector>

#include "export/names.h"
#include "export/numberedpages.h"
#include "export/pages.h"
#include "export/pngform.h"
#include "platform/paths.h"

namespace tack {

namespace {

// Workers beyond one a core: a page's saving waits for the disk (its sync),
// and while a few wait the cores draw on; the disk also takes the syncs of
// pages saved at once together.
constexpr int kSavesWaitingForTheDisk = 3;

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

// One page on its way: taken by the run, drawn and saved by a worker (each
// saving waits for its own sync, so the pages' syncs overlap), then reported
// on by the run in page order.
struct PageSlot {
    ScreenCells page;
    std::string name;    // the page's file, as given on the command line
    std::string report;  // what went wrong, in the run's words
    int folder = -1;     // the saved page's folder, held open for its sync at the end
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
            slot.exitCode = SavePageFile(slot.name, png, slot.folder, slot.report);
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

// Draws and saves the pages of the second reading, count of them. Returns 0
// or the exit code of the first page in page order that failed; then no
// further page is taken, the pages on their way are finished, and the report
// ends with how many were written and which are missing. The folders of the
// pages saved are in folders.
int DrawAndSave(PageSource& source, int count, int digits, int threads, FolderSyncs& folders,
                std::string& report) {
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
    std::vector<bool> saved(static_cast<std::size_t>(count), false);
    int reported = 0;  // pages reported on, in page order
    const int window = static_cast<int>(drawing.slots.size());
    for (;;) {
        // Keep the window full until something fails.
        while (!sourceEnded && exitCode == 0 && drawing.taken - reported < window) {
            PageSlot& slot = drawing.slots[drawing.taken % window];
            slot.done = false;
            slot.exitCode = 0;
            slot.report.clear();
            slot.folder = -1;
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
        if (reported == drawing.taken) break;
        PageSlot& slot = drawing.slots[reported % window];
        {
            std::unique_lock lock(drawing.mutex);
            drawing.pageDone.wait(lock, [&] { return slot.done; });
        }
        if (slot.exitCode == 0) {
            if (reported < count) saved[reported] = true;
            AddFolderToSync(folders, std::exchange(slot.folder, -1));
        } else if (exitCode == 0) {
            if (slot.report.empty()) {
                slot.report = RuntimeErrorText(Failure{kErrorNoMemory, kPlaceNoMemory}) + "\n";
            }
            report += slot.report;
            exitCode = slot.exitCode;
        }
        ++reported;
    }
    if (exitCode != 0 && count > 0) {
        ReportPagesWrittenPartly(saved, options.outFile, digits, report);
    }
    return exitCode;
}

}  // namespace

int ExportPngPages(const ExportOptions& options, std::string& report) {
    auto reading = std::make_unique<PageSource>();  // a large buffer: on the heap
    PageSource& source = *reading;
    source.options = &options;
    int count = 0;
    int digits = 0;
    if (int exitCode = StartNumberedPages(source, false, count, digits, report)) return exitCode;
    int threads = options.drawingThreads > 0 ? options.drawingThreads
                                             : UsableCores() + kSavesWaitingForTheDisk;
    // Each worker saves a page at a time: no more of them than the limit of
    // open files has room for (the screen file, the standard streams, the
    // folders held for their sync and a few of the program's own besides).
    constexpr int kReservedFiles = 8;
    threads = std::min(threads, SavesWithinOpenFileLimit(kReservedFiles));
    FolderSyncs folders;
    int exitCode = DrawAndSave(source, count, digits, threads, folders, report);
    // Each page was synced as it was saved; their names last once the folder is.
    SyncFolders(folders);
    if (exitCode != 0) return exitCode;
    if (int error = RemoveStalePages(options, count, digits, HasExportMark, report)) return error;
    if (options.verbose) report += NumberedPagesLine(options.outFile, count, digits);
    return 0;
}

}  // namespace tack
