#include "view/viewer.h"

#include <algorithm>
#include <array>

#include "bulletin/screencodes.h"

namespace tack {

namespace {

constexpr std::uint8_t kPlainAttribute = 0x07;  // light grey on black

bool CanShowAtCursor(const Console& console) { return CursorColumn(console) < kScreenColumns; }

void SetPlainColours(Console& console) {
    SetForeground(console, 7);
    SetBackground(console, 0);
}

// Characters that end a run of plain ones: the start of a code, a form feed,
// and the codes that move the cursor or beep instead of showing a glyph.
constexpr std::array<bool, 256> kRunEnds = [] {
    std::array<bool, 256> ends{};
    for (unsigned char character : {'@', '\f', '\a', '\b', '\n', '\r'}) ends[character] = true;
    return ends;
}();

void ClearRowFromStart(Console& console) {
    MoveCursor(console, 1, CursorRow(console));
    ClearToLineEnd(console);
}

}  // namespace

bool ShowUntilPauseCode(Console& console, std::string_view& line) {
    while (!line.empty()) {
        if (!CanShowAtCursor(console)) {
            // From column 80 on only codes act; characters and form feeds are dropped.
            std::size_t at = line.find('@');
            if (at == std::string_view::npos) at = line.size();
            line.remove_prefix(at);
            if (line.empty()) break;
        }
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
        if (first == kFormFeed) {
            ClearScreen(console);
            line.remove_prefix(1);
            continue;
        }
        // Plain characters that fit before column 80 go in one piece; one
        // that moves the cursor goes alone, since the limit moves with it.
        std::size_t room = static_cast<std::size_t>(kScreenColumns - CursorColumn(console));
        std::size_t length = std::min(room, line.size());
        std::size_t plain = 0;
        while (plain < length && !kRunEnds[static_cast<unsigned char>(line[plain])]) ++plain;
        if (plain == 0) plain = 1;
        Write(console, line.substr(0, plain));
        line.remove_prefix(plain);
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
                failure = Failure{reader.error, state.readPlace};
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

std::uint8_t DrawPausePrompt(Console& console) {
    std::uint8_t saved = ColourAttribute(console);
    SetPlainColours(console);
    ClearRowFromStart(console);
    Write(console, "PAUSE ");
    return saved;
}

void EndPausePrompt(Console& console, std::uint8_t savedAttribute) {
    SetColourAttribute(console, savedAttribute);
    ClearRowFromStart(console);
}

void ShowPausePrompt(Console& console) {
    std::uint8_t saved = DrawPausePrompt(console);
    if (GetKey(console) == kKeyExtended) GetKey(console);
    EndPausePrompt(console, saved);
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
                return ReportRuntimeError(console, failure);
        }
    }
}

}  // namespace tack
