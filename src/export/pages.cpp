/*
 * Takes pages or rows out of a screen file by running the viewer on a console in memory, from one
 * stop to the next. A taking object carries the console and the viewer's state between calls, so
 * one object belongs to one reading from start to end. TakePages and TakeRows repeat the single
 * steps until kEnd or a failure.
 */
#include "export/pages.h"

namespace tack {

namespace {

// The screen while the prompt stands, its letters blanked when they are left out.
ScreenCells PausePage(Console& console, const PageOptions& options) {
    // The cells are copied while the prompt stands; EndPausePrompt then gets back the value
    // DrawPausePrompt returned, so the showing can go on.
    std::uint8_t saved = DrawPausePrompt(console);
    ScreenCells cells = CellsOf(console);
    if (!options.withPrompt) {
        // The prompt stands from column 1 to the cursor.
        for (int column = 1; column < CursorColumn(console); ++column) {
            // Only the character is blanked; the cell's colours stay as they are.
            CellAt(cells, column, CursorRow(console)).character = ' ';
        }
    }
    EndPausePrompt(console, saved);
    return cells;
}

bool TakeIfNew(const ScreenCells& cells, PageTaking& taking, ScreenCells& page) {
    // Only the page taken last is compared, so a screen that returns after a different one is
    // taken again. takenAny lets the very first screen through whatever previous holds at the
    // start.
    if (taking.takenAny && taking.previous == cells) return false;
    taking.previous = cells;
    taking.takenAny = true;
    page = cells;
    return true;
}

}  // namespace

TakeStep TakeNextPage(TextReader& reader, const PageOptions& options, PageTaking& taking,
                      ScreenCells& page, Failure& failure) {
    // A stop whose screen equals the last page gives no page, and the loop shows on to the next
    // stop.
    while (!taking.ended) {
        switch (ShowToNextPause(taking.console, reader, taking.state, failure)) {
            case ViewStop::kPauseCode:
            case ViewStop::kPageFull:
                if (TakeIfNew(PausePage(taking.console, options), taking, page)) {
                    return TakeStep::kTaken;
                }
                break;
            case ViewStop::kEnd:
                FinishViewing(taking.console);
                // Set before the last screen is compared, so the next call returns kEnd without
                // touching the reader, and a last screen equal to the page before it ends the
                // taking at once.
                taking.ended = true;
                if (TakeIfNew(CellsOf(taking.console), taking, page)) return TakeStep::kTaken;
                break;
            case ViewStop::kFailed:
                return TakeStep::kFailed;
        }
    }
    return TakeStep::kEnd;
}

Failure TakePages(TextReader& reader, const PageOptions& options, Pages& pages) {
    PageTaking taking;
    ScreenCells page;
    Failure failure;
    for (;;) {
        switch (TakeNextPage(reader, options, taking, page, failure)) {
            case TakeStep::kTaken:
                pages.push_back(page);
                break;
            case TakeStep::kEnd:
                return {};
            case TakeStep::kFailed:
                return failure;
        }
    }
}

TakeStep TakeNextRows(TextReader& reader, RowTaking& taking, std::vector<RowCells>& rows,
                      Failure& failure) {
    if (taking.ended) return TakeStep::kEnd;
    // The console appends to the caller's rows only during this call. A failed read therefore
    // leaves the switch by break, not return, so that the pointer is cleared below and never
    // outlives the vector.
    taking.console.scrollback = &rows;
    // kTaken means the showing went on, not that a row was added; callers go on until kEnd.
    TakeStep step = TakeStep::kTaken;
    switch (ShowToNextPause(taking.console, reader, taking.state, failure)) {
        case ViewStop::kPauseCode:
        case ViewStop::kPageFull:
            break;
        case ViewStop::kEnd:
            FinishViewing(taking.console);
            // The rows still on the screen go as a clear takes them.
            ClearScreen(taking.console);
            taking.ended = true;
            break;
        case ViewStop::kFailed:
            step = TakeStep::kFailed;
            break;
    }
    taking.console.scrollback = nullptr;
    return step;
}

Failure TakeRows(TextReader& reader, std::vector<RowCells>& rows) {
    RowTaking taking;
    Failure failure;
    for (;;) {
        switch (TakeNextRows(reader, taking, rows, failure)) {
            case TakeStep::kTaken:
                break;
            case TakeStep::kEnd:
                return {};
            case TakeStep::kFailed:
                return failure;
        }
    }
}

}  // namespace tack
