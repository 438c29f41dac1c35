#include "view/viewer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bulletin/screencodes.h"
#include "platform/paths.h"
#include "platform/program.h"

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

// How many of the first characters of text are plain: none ends a run.
// Sixteen at a time where the processor has SSE2: a run ends at an '@' or at
// a code below 14 (the other run ends are such codes).
std::size_t PlainLength(std::string_view text) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i atSign = _mm_set1_epi8('@');
    const __m128i lastControl = _mm_set1_epi8(13);
    while (text.size() - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        auto maybe = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, atSign), controls)));
        for (; maybe != 0; maybe &= maybe - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(maybe));
            if (kRunEnds[static_cast<unsigned char>(text[candidate])]) return candidate;
        }
        at += 16;
    }
    if (text.size() >= 16 && at < text.size()) {
        // The last sixteen, overlapping those already looked at.
        const std::size_t last = text.size() - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + last));
        const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        auto maybe = static_cast<unsigned>(_mm_movemask_epi8(
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, atSign), controls))) >>
                     (at - last);
        for (; maybe != 0; maybe &= maybe - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(maybe));
            if (kRunEnds[static_cast<unsigned char>(text[candidate])]) return candidate;
        }
        return text.size();
    }
#endif
    while (at < text.size() && !kRunEnds[static_cast<unsigned char>(text[at])]) ++at;
    return at;
}

// Takes the front of line as far as it is plain characters and colour codes
// whose characters fit before column 80, and puts those straight into the
// cursor's row, each in the colours the codes before it set: the common line
// of a bulletin. Anything else stops it, for the long way.
void ShowPlainStretch(Console& console, std::string_view& line) {
    const std::span<Cell> cells = BeginCellsAtCursor(console);
    const std::size_t room = cells.size() - 1;  // the cells before column 80
    std::size_t count = 0;
    std::size_t taken = 0;
    std::uint8_t attribute = ColourAttribute(console);
    bool coloured = false;
    while (taken < line.size() && count < room) {
        if (line[taken] == '@') {
            const ScreenCode code = RecogniseScreenCode(line.substr(taken));
            if (code.kind != ScreenCodeKind::kColour) break;
            attribute = code.attribute;
            coloured = true;
            taken += code.length;
            continue;
        }
        const std::size_t plain = PlainLength(line.substr(taken, room - count));
        if (plain == 0) break;
        if (plain == 1) {
            // One character alone, such as a border's, needs no copy in pieces.
            cells[count] = Cell{static_cast<std::uint8_t>(line[taken]), attribute};
        } else {
            PutCharacters(cells.data() + count, line.substr(taken, plain), attribute);
        }
        count += plain;
        taken += plain;
    }
    EndCellsAtCursor(console, count);
    if (coloured) SetColourAttribute(console, attribute);
    line.remove_prefix(taken);
}

void ClearRowFromStart(Console& console) {
    MoveCursor(console, 1, CursorRow(console));
    ClearToLineEnd(console);
}

}  // namespace

bool ShowUntilPauseCode(Console& console, std::string_view& line) {
    while (!line.empty()) {
        if (CanShowAtCursor(console)) {
            ShowPlainStretch(console, line);
            if (line.empty()) break;
        }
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
        // The plain stretch stopped at a code that moves the cursor or beeps:
        // it goes alone, since the limit moves with it.
        WriteChar(console, static_cast<std::uint8_t>(first));
        line.remove_prefix(1);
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
            ReadStatus status = ReadTextLineView(reader, state.line, state.spill);
            if (status == ReadStatus::kEnd) return ViewStop::kEnd;
            if (status == ReadStatus::kFailed) {
                failure = Failure{reader.error, state.readPlace};
                return ViewStop::kFailed;
            }
            state.shown = 0;
            state.inLine = true;
        }
        std::string_view rest = state.line.substr(state.shown);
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

bool OpenScreenFile(TextReader& reader, const char* name, int messageFd, std::string_view lineEnd,
                    int& exitCode) {
    try {
        // The name keeps its own bytes for the file system.
        if (OpenTextReader(reader, ArgumentPath(name)) != 0) {
            WriteAll(messageFd, " Sorry Cannot read a file that not there!" + std::string(lineEnd),
                     HangUp::kFailsWrite);
            exitCode = 1;
            return false;
        }
    } catch (const std::bad_alloc&) {
        exitCode = ReportNoMemory(messageFd);
        return false;
    }
    return true;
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
