// Showing a screen file on the console: each line written at the cursor with
// its clear, pause and colour codes and form feeds acting, nothing shown from
// column 80 on, and a pause for a key after every 24 lines.
//
// The run can be driven a pause at a time (ShowToNextPause), so a caller that
// wants the screen as it stands at each pause can take it there; ViewScreenFile
// is the viewer's own run over an open file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/textfile.h"

namespace tack {

inline constexpr int kLinesPerPause = 24;
// The fewest rows the viewer shows on: a terminal of 24 shows the 24 rows of
// the screen that hold the cursor.
inline constexpr int kViewerRows = 24;

// Where one showing of a screen file stands.
struct ViewerState {
    ViewerState() = default;
    explicit ViewerState(ErrorPlace place) : readPlace(place) {}
    // A copy's line would still point into the first one's spill.
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    // The line being shown: in the reader's buffer where it lies whole there,
    // otherwise in spill. Nothing else reads from the file while it is shown.
    std::string_view line;
    std::string spill;
    std::size_t shown = 0;       // characters of line already taken
    bool inLine = false;         // line is not finished: its rest and line end are to come
    std::int16_t lineCount = 0;  // lines shown since the start or the last 24-line pause
    ErrorPlace readPlace = kPlaceViewReadLine;  // where a failed read is reported
};

// A fresh showing whose failed reads are reported at readPlace.
inline ViewerState ViewerStateReportingAt(ErrorPlace readPlace) { return ViewerState(readPlace); }

enum class ViewStop {
    kPauseCode,  // a pause code was taken; the rest of its line follows
    kPageFull,   // the 24th line since the last such pause was shown
    kEnd,        // the file is shown to its end
    kFailed,     // reading failed; see the failure
};

// Shows line from its front at the cursor, acting on codes at any column and
// writing characters and form feeds only while the cursor is below column 80.
// Stops just after a pause code (true, line holds the rest) or when line is
// used up (false). No line end is written.
bool ShowUntilPauseCode(Console& console, std::string_view& line);

// Shows a whole line, running the pause prompt at each pause code, then
// writes the line end.
void ShowScreenLine(Console& console, std::string_view line);

// Goes on showing the file until the next pause or its end. The pause prompt
// is not shown: the caller runs it (or not) and calls again.
ViewStop ShowToNextPause(Console& console, TextReader& reader, ViewerState& state,
                         Failure& failure);

// "PAUSE " in light grey on black at column 1 of the cursor's row, cleared;
// waits for any key (an extended key taken whole); then the colours are put
// back and the row is cleared again from column 1.
void ShowPausePrompt(Console& console);
// The pause prompt in two halves around its key, for a caller that takes the
// screen while the prompt stands: DrawPausePrompt shows it (the cursor after
// "PAUSE ") and returns the colours that EndPausePrompt puts back.
std::uint8_t DrawPausePrompt(Console& console);
void EndPausePrompt(Console& console, std::uint8_t savedAttribute);

// The end of a showing: light grey on black, the cursor's row cleared from
// column 1, the cursor left at its start.
void FinishViewing(Console& console);

// Opens the screen file named on the command line (its own bytes, unchanged).
// False when it cannot be: then exitCode is 1, after the viewer's own message
// " Sorry Cannot read a file that not there!" as a line ended by lineEnd on
// messageFd, which is also where no memory left is reported (exitCode 203).
bool OpenScreenFile(TextReader& reader, const char* name, int messageFd, std::string_view lineEnd,
                    int& exitCode);

// Shows an open screen file from start to end, pausing at every pause code
// and every 24 lines. Returns the exit code: 0 when the whole file was shown,
// or the error number of a failed read after writing its runtime error report.
int ViewScreenFile(Console& console, TextReader& reader);

}  // namespace tack
