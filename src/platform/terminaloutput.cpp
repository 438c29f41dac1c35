#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rendertables.h"
#include "platform/terminal.h"
#include "platform/terminalcodes.h"
#include "platform/terminalparts.h"

namespace tack {

namespace {

// The glyphs of the cells from first up to last, written at out (which has
// room for four bytes a cell, and for sixteen more); returns their end.
// Sixteen cells at a time where the processor has SSE2 and their characters
// are printable ASCII (the common case, each its own byte).
char* PutGlyphs(const GlyphTable& glyphs, const Cell* first, const Cell* last, char* out) {
#if defined(__SSE2__)
    if (glyphs.asciiAsItself) {
        const __m128i characters = _mm_set1_epi16(0x00FF);
        const __m128i belowSpace = _mm_set1_epi8(31);
        const __m128i delete_ = _mm_set1_epi8(127);
        while (last - first >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8));
            const __m128i bytes =
                _mm_packus_epi16(_mm_and_si128(low, characters), _mm_and_si128(high, characters));
            // 32 to 126 as signed bytes; those from 128 on are below zero.
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const int ascii = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable)));
            out += ascii;
            first += ascii;
            if (ascii < 16) out = glyphs.Put(out, first++->character);
        }
        if (last - first >= 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
            const __m128i bytes =
                _mm_packus_epi16(_mm_and_si128(eight, characters), _mm_setzero_si128());
            const __m128i printable =
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
            const int ascii =
                std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(printable)) & 0xFFu);
            out += ascii;
            first += ascii;
        }
    }
#endif
    for (; first < last; ++first) out = glyphs.Put(out, first->character);
    return out;
}

std::string_view GlyphBytes(const Terminal& terminal, std::uint8_t code) {
    return Glyphs(terminal.connection.charset).Bytes(code);
}

// The colours at out (room for sixteen bytes) unless the terminal has them
// already; returns the end.
char* PutColours(Terminal& terminal, char* out, std::uint8_t attribute) {
    if (terminal.shown.attribute == attribute) return out;
    terminal.shown.attribute = attribute;
    return ColourSequences().Put(out, attribute);
}

void AppendColours(Terminal& terminal, std::string& out, std::uint8_t attribute) {
    char sgr[16];
    out.append(sgr, static_cast<std::size_t>(PutColours(terminal, sgr, attribute) - sgr));
}

// Moves the terminal cursor with the fewest bytes: not at all, CR, backspaces or a step left, a
// step right or rewriting the cells already shown in between, or an absolute position. The lengths
// are counted first; only the move chosen is written. Rows and columns are at most two digits.
void AppendMove(Terminal& terminal, std::string& out, int column, int row) {
    if (terminal.shown.row == row && terminal.shown.column == column) return;
    enum class Way { kAbsolute, kReturn, kBackspaces, kLeft, kRight, kRewrite };
    Way way = Way::kAbsolute;
    std::size_t best = control::CursorPositionLength(row, column);
    auto consider = [&](std::size_t length, Way candidate) {
        if (length < best) {
            best = length;
            way = candidate;
        }
    };
    const int gap = column - terminal.shown.column;
    if (terminal.shown.column > 0 && terminal.shown.row == row) {
        if (column == 1) consider(1, Way::kReturn);
        if (gap < 0) {
            consider(static_cast<std::size_t>(-gap), Way::kBackspaces);
            consider(control::CursorStepLength(-gap), Way::kLeft);
        } else {
            consider(control::CursorStepLength(gap), Way::kRight);
            std::size_t rewrite = 0;
            bool sameColours = true;
            for (int c = terminal.shown.column; c < column && sameColours && rewrite < best; ++c) {
                const Cell& cell = CellAt(terminal.shown.cells, c, row);
                sameColours = cell.attribute == terminal.shown.attribute;
                rewrite += GlyphBytes(terminal, cell.character).size();
            }
            if (sameColours) consider(rewrite, Way::kRewrite);
        }
    }
    char move[16];
    char* at = move;
    switch (way) {
        case Way::kAbsolute:
            at = control::PutCursorPosition(at, row, column);
            break;
        case Way::kReturn:
            *at++ = control::kCarriageReturn;
            break;
        case Way::kBackspaces:
            out.append(static_cast<std::size_t>(-gap), control::kBackspace);
            break;
        case Way::kLeft:
            at = control::PutCursorBackward(at, -gap);
            break;
        case Way::kRight:
            at = control::PutCursorForward(at, gap);
            break;
        case Way::kRewrite:
            for (int c = terminal.shown.column; c < column; ++c) {
                out += GlyphBytes(terminal, CellAt(terminal.shown.cells, c, row).character);
            }
            break;
    }
    out.append(move, static_cast<std::size_t>(at - move));
    terminal.shown.row = row;
    terminal.shown.column = column;
}

// Rows that must be drawn whole, whatever the terminal is thought to show.
using RowsToDraw = std::array<bool, kScreenRows>;

// Scrolls the terminal's rows (1 to 25, or 1 to 24) up as far as the model
// scrolled and the window moved down it, so that only the new bottom rows are
// drawn. True for the rows that must be drawn whole.
void ScrollShown(Terminal& terminal, std::string& out, int scrolls, RowsToDraw& drawRow) {
    const int rows = terminal.shown.viewRows;
    AppendMove(terminal, out, 1, rows);
    // A terminal wider than the screen fills the new rows beyond column 80
    // too, in the colours in force: they must be its own, as around the screen.
    out += control::kNormalRendition;
    terminal.shown.attribute = -1;
    out.append(static_cast<std::size_t>(scrolls), control::kLineFeed);
    std::copy(terminal.shown.cells.begin() + scrolls * kScreenColumns,
              terminal.shown.cells.begin() + rows * kScreenColumns, terminal.shown.cells.begin());
    // What the terminal fills the new rows with depends on the terminal: draw them whole.
    for (int row = rows - scrolls + 1; row <= rows; ++row) drawRow[row - 1] = true;
}

// The first model row the terminal shows: with fewer rows than the model,
// the top rows, unless the cursor stands below them; then the rows down to
// the cursor's, as a screen of the model's height scrolled by the rows the
// terminal lacks. (A clear, which puts the cursor on row 1, brings the top
// rows back.)
int ViewTop(const Terminal& terminal, const Console& console) {
    return std::max(1, console.row - terminal.shown.viewRows + 1);
}

// The glyphs of a row's 80 cells, each change of colours sent before its
// cell, written at out (room for twenty bytes a cell); returns their end.
char* PutRow(Terminal& terminal, const GlyphTable& glyphs, const Cell* cells, char* out) {
    int sent = 0;  // the cells before it are written
    auto putCell = [&]() {
        out = PutColours(terminal, out, cells[sent].attribute);
        out = glyphs.Put(out, cells[sent].character);
        ++sent;
    };
#if defined(__SSE2__)
    if (glyphs.asciiAsItself) {
        // Where the processor has SSE2: the characters packed into bytes, a
        // bit for each cell that needs more than its byte (other colours than
        // the cell before, or for the first the terminal's; a character that
        // is not printable ASCII), and the stretches between such cells
        // copied as they were packed.
        static_assert(sizeof(Cell) == 2 && offsetof(Cell, attribute) == 1);
        static_assert(kScreenColumns % 16 == 0 && kScreenColumns <= 128);
        alignas(16) char characters[kScreenColumns + 16];
        std::uint64_t odd[2] = {};  // cells 0 to 63, 64 to 127
        const __m128i characterBits = _mm_set1_epi16(0x00FF);
        const __m128i belowSpace = _mm_set1_epi8(31);
        const __m128i delete_ = _mm_set1_epi8(127);
        // Unknown colours (-1) are other colours than any cell's.
        const int before =
            terminal.shown.attribute < 0 ? ~cells[0].attribute : terminal.shown.attribute;
        __m128i attributesBefore = _mm_set1_epi8(static_cast<char>(before));
        for (int from = 0; from < kScreenColumns; from += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + from));
            const __m128i high =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + from + 8));
            const __m128i bytes = _mm_packus_epi16(_mm_and_si128(low, characterBits),
                                                   _mm_and_si128(high, characterBits));
            _mm_store_si128(reinterpret_cast<__m128i*>(characters + from), bytes);
            const __m128i attributes =
                _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
            // Each cell's attribute beside the one of the cell before it.
            const __m128i previous =
                _mm_or_si128(_mm_slli_si128(attributes, 1), _mm_srli_si128(attributesBefore, 15));
            attributesBefore = attributes;
            // 32 to 126 as signed bytes; those from 128 on are below zero.
            const __m128i fit = _mm_and_si128(
                _mm_cmpeq_epi8(attributes, previous),
                _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_)));
            const auto misfits = static_cast<std::uint64_t>(~_mm_movemask_epi8(fit) & 0xFFFF);
            odd[from / 64] |= misfits << (from % 64);
        }
        // The packed bytes of the cells from sent up to end, sixteen at a time.
        auto putStretch = [&](int end) {
            for (int at = sent; at < end; at += 16) {
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + (at - sent)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + at)));
            }
            out += end - sent;
            sent = end;
        };
        for (int half = 0; half < 2; ++half) {
            for (std::uint64_t bits = odd[half]; bits != 0; bits &= bits - 1) {
                putStretch(half * 64 + std::countr_zero(bits));
                putCell();
            }
        }
        putStretch(kScreenColumns);
    }
#endif
    while (sent < kScreenColumns) putCell();
    return out;
}

// Draws a row whole, made in one buffer and appended at once.
void DrawWholeRow(Terminal& terminal, const GlyphTable& glyphs, const Cell* cells, Cell* shown,
                  std::string& out, int row) {
    char bytes[kScreenColumns * 20 + 16];
    char* end = bytes;
    if (terminal.shown.column == 0) {
        end = control::PutCursorPosition(end, row, 1);  // from an unknown place only this is sure
    } else if (terminal.shown.row != row || terminal.shown.column != 1) {
        AppendMove(terminal, out, 1, row);
    }
    end = PutRow(terminal, glyphs, cells, end);
    out.append(bytes, static_cast<std::size_t>(end - bytes));
    std::copy(cells, cells + kScreenColumns, shown);
    // Autowrap is off: the cursor stays in column 80, but not every
    // terminal agrees, so the next move is absolute.
    terminal.shown.column = 0;
    terminal.shown.row = 0;
}

// Draws the cells of a model row that differ from what a terminal row shows
// (every cell when whole): the changed cells of one colour go out as one run
// of glyphs.
void DrawRow(Terminal& terminal, const GlyphTable& glyphs, const Console& console, std::string& out,
             int row, int modelRow, bool whole) {
    const Cell* cells = RowAt(console, modelRow).data();
    Cell* shown =
        terminal.shown.cells.data() + static_cast<std::size_t>((row - 1) * kScreenColumns);
    if (whole) {
        DrawWholeRow(terminal, glyphs, cells, shown, out, row);
        return;
    }
    if (std::equal(cells, cells + kScreenColumns, shown)) return;
    int index = 0;  // the column less one
    while (index < kScreenColumns) {
        if (cells[index] == shown[index]) {
            ++index;
            continue;
        }
        const int column = index + 1;
        if (terminal.shown.row != row || terminal.shown.column != column) {
            AppendMove(terminal, out, column, row);
        }
        const std::uint8_t attribute = cells[index].attribute;
        AppendColours(terminal, out, attribute);
        // The run: this cell and those that follow in the same colours that
        // differ from what is shown.
        int runEnd = index + 1;
        while (runEnd < kScreenColumns && cells[runEnd].attribute == attribute &&
               !(cells[runEnd] == shown[runEnd])) {
            ++runEnd;
        }
        char run[4 * kScreenColumns + 16];
        char* end = run;
        end = PutGlyphs(glyphs, cells + index, cells + runEnd, end);
        out.append(run, static_cast<std::size_t>(end - run));
        std::copy(cells + index, cells + runEnd, shown + index);
        // Autowrap is off: the cursor stays in column 80, but not every
        // terminal agrees, so the next move is absolute.
        if (runEnd == kScreenColumns) {
            terminal.shown.column = 0;
            terminal.shown.row = 0;
        } else {
            terminal.shown.column += runEnd - index;
        }
        index = runEnd;
    }
}

// Brings what the terminal shows up to the model's whole-screen changes: the
// first screen cleared and drawn whole, or the model's scrolls (and the
// window's moves down the model) done by the terminal itself. The rows that
// leave the terminal's top go into its scrollback showing what the model
// holds, as they would on a screen of the model's height scrolled by the
// rows the terminal lacks.
void PrepareRender(Terminal& terminal, Console& console, std::string& out, RowsToDraw& drawRow) {
    const int top = ViewTop(terminal, console);
    if (!terminal.shown.valid) {
        out += control::kAutowrapOff;
        control::AppendScrollRegion(out, 1, terminal.shown.viewRows);
        out += control::kNormalRendition;
        out += control::kEraseScreen;
        out += control::kCursorHome;
        terminal.shown.attribute = -1;
        terminal.shown.column = 1;
        terminal.shown.row = 1;
        drawRow.fill(true);
        // The rows the window has just moved past, scrolled up and away first.
        const int above = top - terminal.shown.viewTop;
        if (above > 0) {
            for (int row = 1; row <= above; ++row) {
                DrawRow(terminal, Glyphs(terminal.connection.charset), console, out, row,
                        terminal.shown.viewTop + row - 1, true);
            }
            ScrollShown(terminal, out, above, drawRow);
        }
    } else {
        const int scrolls = console.scrollsSinceRender + top - terminal.shown.viewTop;
        // Otherwise the terminal keeps its rows, and the cells that differ are drawn.
        if (scrolls >= 1 && scrolls < kScreenRows) {
            const int leaving = std::min(scrolls, terminal.shown.viewRows);
            for (int row = 1; row <= leaving; ++row) {
                const int modelRow = row + terminal.shown.viewTop - 1 - console.scrollsSinceRender;
                if (modelRow >= 1) {
                    DrawRow(terminal, Glyphs(terminal.connection.charset), console, out, row,
                            modelRow, false);
                }
            }
            ScrollShown(terminal, out, leaving, drawRow);
        }
    }
    terminal.shown.viewTop = top;
    console.scrollsSinceRender = 0;
}

// Draws every cell that differs from what the terminal shows (every cell of a
// row to draw whole); unchanged rows are skipped whole.
void DrawChangedCells(Terminal& terminal, const Console& console, std::string& out,
                      const RowsToDraw& drawRow) {
    out.reserve(out.size() + 8 * sizeof(ScreenCells));
    const GlyphTable& glyphs = Glyphs(terminal.connection.charset);
    for (int row = 1; row <= terminal.shown.viewRows; ++row) {
        DrawRow(terminal, glyphs, console, out, row, row + terminal.shown.viewTop - 1,
                drawRow[row - 1]);
    }
    terminal.shown.valid = true;
}

// The bells rung since the last render, then the cursor where the model has
// it; closing the terminal leaves it there too.
void PlaceCursor(Terminal& terminal, Console& console, std::string& out) {
    if (console.bellsSinceRender > 0) {
        out += control::kBell;
        console.bellsSinceRender = 0;
    }
    const int row = console.row - terminal.shown.viewTop + 1;
    AppendMove(terminal, out, console.column, row);
    if (terminal.shown.modelColumn != console.column || terminal.shown.modelRow != row) {
        terminal.shown.modelColumn = console.column;
        terminal.shown.modelRow = row;
        UpdateRestoreSequence(terminal);
    }
}

}  // namespace

void SendRaw(Terminal& terminal, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0 && !terminal.status.outputFailed) {
        ssize_t written = write(terminal.connection.outputFd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd wait{terminal.connection.outputFd, POLLOUT, 0};
                poll(&wait, 1, -1);
                continue;
            }
            // Nobody sees the screen any more: the program ends as on a break.
            terminal.status.outputFailed = true;
            terminal.restore.outputFailed = 1;
            RequestBreak(terminal, TerminalEnding::kHangUp);
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void Send(Terminal& terminal, std::string_view bytes) {
    if (!terminal.connection.telnet || bytes.find('\xff') == std::string_view::npos) {
        SendRaw(terminal, bytes);
        return;
    }
    std::string doubled;
    AppendTelnetOutput(doubled, bytes);
    SendRaw(terminal, doubled);
}

void AnswerAreYouThere(Terminal& terminal) {
    terminal.input.telnet.areYouThere = false;
    constexpr std::string_view kAnswer = "[Yes]";
    if (!terminal.shown.valid || terminal.shown.row == 0) {
        Send(terminal, kAnswer);  // on the size message, or before the first screen
        return;
    }
    std::string out;
    AppendColours(terminal, out, kStartAttribute);
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - terminal.shown.column + 1);
    const std::string_view answer = kAnswer.substr(0, std::min(room, kAnswer.size()));
    out += answer;
    for (char character : answer) {
        CellAt(terminal.shown.cells, terminal.shown.column, terminal.shown.row) =
            Cell{static_cast<std::uint8_t>(character), kStartAttribute};
        if (terminal.shown.column < kScreenColumns) ++terminal.shown.column;
    }
    if (answer.size() == room)
        terminal.shown.column = 0;  // at column 80: not every terminal agrees
    if (terminal.shown.column == 0) terminal.shown.row = 0;
    // The cursor goes back where the model has it.
    if (terminal.shown.row == 0) {
        control::AppendCursorPosition(out, terminal.shown.modelRow, terminal.shown.modelColumn);
        terminal.shown.row = terminal.shown.modelRow;
        terminal.shown.column = terminal.shown.modelColumn;
    } else {
        AppendMove(terminal, out, terminal.shown.modelColumn, terminal.shown.modelRow);
    }
    Send(terminal, out);
}

void ShowChanges(FrontEnd& frontEnd, Console& console) {
    Terminal& terminal = TerminalOf(frontEnd);
    if (terminal.status.closed || terminal.status.outputFailed) return;
    StartTerminal(terminal);
    if (!WaitForScreenSize(terminal)) return;
    // One buffer for every render: it keeps its room from screen to screen.
    std::string& out = terminal.renderOut;
    out.clear();
    RowsToDraw drawRow{};
    PrepareRender(terminal, console, out, drawRow);
    DrawChangedCells(terminal, console, out, drawRow);
    PlaceCursor(terminal, console, out);
    Send(terminal, out);
}

}  // namespace tack
