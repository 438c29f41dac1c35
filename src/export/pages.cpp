#include "export/pages.h"

#include "view/viewer.h"

namespace tack {

namespace {

void TakePage(const ScreenCells& cells, Pages& pages) {
    if (pages.empty() || pages.back() != cells) pages.push_back(cells);
}

// The screen while the prompt stands, its letters blanked when they are left out.
void TakePausePage(Console& console, const PageOptions& options, Pages& pages) {
    std::uint8_t saved = DrawPausePrompt(console);
    ScreenCells cells = console.cells;
    if (!options.withPrompt) {
        // The prompt stands from column 1 to the cursor.
        int rowStart = (CursorRow(console) - 1) * kScreenColumns;
        for (int column = 1; column < CursorColumn(console); ++column) {
            cells[rowStart + column - 1].character = ' ';
        }
    }
    TakePage(cells, pages);
    EndPausePrompt(console, saved);
}

}  // namespace

Failure TakePages(TextReader& reader, const PageOptions& options, Pages& pages) {
    Console console;  // starts blank, light grey on black, as the viewer expects
    ViewerState state;
    Failure failure;
    for (;;) {
        switch (ShowToNextPause(console, reader, state, failure)) {
            case ViewStop::kPauseCode:
            case ViewStop::kPageFull:
                TakePausePage(console, options, pages);
                break;
            case ViewStop::kEnd:
                FinishViewing(console);
                TakePage(console.cells, pages);
                return {};
            case ViewStop::kFailed:
                return failure;
        }
    }
}

}  // namespace tack
