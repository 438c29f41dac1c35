#include "view/viewer.h"

#include "bulletin/screencodes.h"

namespace tack {

namespace {

constexpr ErrorPlace kReadLinePlace{0x0004, 0x0031};
constexpr std::uint8_t kPlainAttribute = 0x07;  // light grey on black

bool CanShowAtCursor(const Console& console) { return CursorColumn(console) < kScreenColumns; }

void SetPlainColours(Console& console) {
    SetForeground(console, 7);
    SetBackground(console, 0);
}

// Codes that move the cursor or beep instead of showing a glyph.
bool ActsOnConsole(char character) {
    return character == 7 || character == 8 || character == 10 || character == 13;
}

// Characters without codes or form feeds: those that fit before column 80 go
// to the console in one piece; a character that moves the cursor goes alone,
// since the limit depends on where it leaves the cursor.
void ShowOrdinaryCharacters(Console& console, std::string_view characters) {
    while (!characters.empty() && CanShowAtCursor(console)) {
        std::size_t room = static_cast<std::size_t>(kScreenColumns - CursorColumn(console));
        std::size_t fitting = 0;
        while (fitting < room && fitting < characters.size() &&
               !ActsOnConsole(characters[fitting])) {
            ++fitting;
        }
        if (fitting == 0) fitting = 1;
        Write(console, characters.substr(0, fitting));
        characters.remove_prefix(fitting);
    }
}

void ClearRowFromStart(Console& console) {
    MoveCursor(console, 1, CursorRow(console));
    ClearToLineEnd(console);
}

}  // namespace

bool ShowUntilPauseCode(Console& console, std::string_view& line) {
    while (!line.empty()) {
        char first = line.front();
        if (first == '@') {
            ScreenCode code = RecogniseScreenCode(line);
            line.remove_prefix(code.length);
            switch (code.kind) {
                case ScreenCodeKind::kClear:
                    ClearScreen(console);
                    break;
                case ScreenCodeKind::kPause:
                    return true;
                case ScreenCodeKind::kColour:
                    SetColourAttribute(console, code.attribute);
                    break;
                case ScreenCodeKind::kNone:
                    if (CanShowAtCursor(console)) WriteChar(console, '@');
                    break;
            }
            continue;
        }
        std::size_t run = 0;
        while (run < line.size() && line[run] != '@' && line[run] != kFormFeed) ++run;
        if (run == 0) {
            if (CanShowAtCursor(console)) ClearScreen(console);
            line.remove_prefix(1);
            continue;
        }
        ShowOrdinaryCharacters(console, line.substr(0, run));
        line.remove_prefix(run);
    }
    return false;
}

void ShowScreenLine(Console& console, std::string_view line) {
    while (ShowUntilPauseCode(console, line)) ShowPausePrompt(console);
    WriteLine(console);
}

ViewStop ShowToNextPause(Console& console, TextReader& reader, ViewerState& state,
                         Failure& failure) {
    for (;;) {
        if (!state.inLine) {
            ReadStatus status = ReadTextLine(reader, state.line);
            if (status == ReadStatus::kEnd) return ViewStop::kEnd;
            if (status == ReadStatus::kFailed) {
                failure = Failure{reader.error, kReadLinePlace};
                return ViewStop::kFailed;
            }
            state.shown = 0;
            state.inLine = true;
        }
        std::string_view rest(state.line);
        rest.remove_prefix(state.shown);
        bool paused = ShowUntilPauseCode(console, rest);
        state.shown = state.line.size() - rest.size();
        if (paused) return ViewStop::kPauseCode;
        WriteLine(console);
        state.inLine = false;
        ++state.lineCount;
        if (state.lineCount >= kLinesPerPause) {
            state.lineCount = 0;
            return ViewStop::kPageFull;
        }
    }
}

void ShowPausePrompt(Console& console) {
    std::uint8_t saved = ColourAttribute(console);
    SetPlainColours(console);
    ClearRowFromStart(console);
    Write(console, "PAUSE ");
    if (GetKey(console) == kKeyExtended) GetKey(console);
    SetColourAttribute(console, saved);
    ClearRowFromStart(console);
}

void FinishViewing(Console& console) {
    SetPlainColours(console);
    ClearRowFromStart(console);
}

int ViewScreenFile(Console& console, TextReader& reader) {
    SetPlainColours(console);
    ViewerState state;
    Failure failure;
    for (;;) {
        switch (ShowToNextPause(console, reader, state, failure)) {
            case ViewStop::kPauseCode:
            case ViewStop::kPageFull:
                ShowPausePrompt(console);
                break;
            case ViewStop::kEnd:
                CloseTextReader(reader);
                FinishViewing(console);
                return 0;
            case ViewStop::kFailed:
                // The report must be readable whatever colours the file left in force.
                SetColourAttribute(console, kPlainAttribute);
                if (CursorColumn(console) != 1) WriteLine(console);
                WriteLine(console, RuntimeErrorText(failure));
                return failure.code;
        }
    }
}

}  // namespace tack
