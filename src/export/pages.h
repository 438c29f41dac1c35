// The pages of a screen file: the 80 x 25 screens the viewer shows, one at
// each pause and one when the file is shown to its end, taken by running the
// viewer itself on a console in memory. Or, for a bulletin read as one long
// page, its rows as they scroll by when nothing pauses.
#pragma once

#include <vector>

#include "platform/console.h"
#include "platform/textfile.h"
#include "view/viewer.h"

namespace tack {

struct PageOptions {
    // Keep "PAUSE " on the pages taken at a pause; without it the prompt's
    // row stands as the viewer clears it for the prompt, blank.
    bool withPrompt = false;
};

using Pages = std::vector<ScreenCells>;

// Where a showing stands while its pages are taken one at a time.
struct PageTaking {
    Console console;  // starts blank, light grey on black, as the viewer expects
    ViewerState state = ViewerStateReportingAt(kPlaceExportRead);
    ScreenCells previous;  // the page taken last: a screen equal to it is not taken again
    bool takenAny = false;
    bool ended = false;  // the last screen is taken
};

enum class TakeStep { kTaken, kEnd, kFailed };

// Shows the open screen file on to its next page: the screen at a pause while
// the prompt stands, or the last screen after the viewer's own end. kEnd when
// no page is left; kFailed with the failure of a read.
TakeStep TakeNextPage(TextReader& reader, const PageOptions& options, PageTaking& taking,
                      ScreenCells& page, Failure& failure);

// Every page at once (TakeNextPage to the end). On a failed read returns the
// failure; the pages taken so far stay in pages.
Failure TakePages(TextReader& reader, const PageOptions& options, Pages& pages);

// Where a showing stands while its rows are taken.
struct RowTaking {
    Console console;
    ViewerState state = ViewerStateReportingAt(kPlaceExportRead);
    bool ended = false;
};

// Shows the open screen file on to its next pause, going on at once with no
// prompt, and appends to rows every row that left the screen on the way: a
// row that scrolled off the top, the rows of a screen about to be cleared (up
// to the cursor's), and at the end the rows above the cursor. So each row the
// viewer drew comes once, in order. kEnd when nothing is left.
TakeStep TakeNextRows(TextReader& reader, RowTaking& taking, std::vector<RowCells>& rows,
                      Failure& failure);

// Every row at once (TakeNextRows to the end); on a failed read the failure,
// with the rows taken so far in rows.
Failure TakeRows(TextReader& reader, std::vector<RowCells>& rows);

}  // namespace tack
