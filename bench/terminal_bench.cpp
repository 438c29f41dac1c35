// Cost of showing the console on a terminal: time per render and bytes sent,
// for a whole screen, a one-line scroll and a single changed cell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/terminal.h"

namespace {

// Runs a console and its terminal in one process over two pipes, so a benchmark can time a render
// and count its bytes. Each benchmark renders once before its loop, so that the timed loop starts
// from a screen already sent. In the loop it changes the console, then Render sends the changes
// and drains the pipe.
struct PipeTerminal {
    tack::Console console;
    tack::Terminal terminal;
    int screenRead = -1;
    int keysWrite = -1;
    PipeTerminal() {
        int keys[2];
        int output[2];
        if (pipe(keys) != 0 || pipe(output) != 0) std::abort();
        keysWrite = keys[1];
        screenRead = output[0];
        // The write end stays open in this process, so a blocking read would never see the end;
        // this way an empty pipe ends Render's loop with -1.
        fcntl(screenRead, F_SETFL, O_NONBLOCK);
        // One thread writes and then reads, so a render must fit in the pipe whole: 1 << 20 is
        // 1048576 bytes.
        fcntl(output[1], F_SETPIPE_SZ, 1 << 20);
        tack::AttachTerminal(console, terminal, keys[0], output[1]);
    }
    ~PipeTerminal() {
        // Comes before the closes, while the terminal's descriptors are still open.
        tack::CloseTerminal(terminal);
        close(terminal.connection.inputFd);
        close(terminal.connection.outputFd);
        close(keysWrite);
        close(screenRead);
    }
    std::size_t Render() {
        tack::ShowChanges(terminal, console);
        std::size_t total = 0;
        char buffer[65536];
        ssize_t count;
        while ((count = read(screenRead, buffer, sizeof buffer)) > 0) {
            total += static_cast<std::size_t>(count);
        }
        return total;
    }
};

// A framed page of coloured text, as the viewer shows it.
void DrawPage(tack::Console& console, int variant) {
    tack::SetColourAttribute(console, 0x1E);
    tack::ClearScreen(console);
    for (int row = 1; row <= 24; ++row) {
        tack::SetColourAttribute(console, static_cast<std::uint8_t>(row % 2 == 0 ? 0x1E : 0x1F));
        tack::Write(console, "\xba ");
        tack::Write(console, "Line " + std::to_string(row + variant) +
                                 " of the bulletin \xb0\xb1\xb2 with some words in it");
        tack::ClearToLineEnd(console);
        tack::MoveCursor(console, 80, row);
        tack::Write(console, "\xba");
    }
}

void BM_WholeScreen(benchmark::State& state) {
    PipeTerminal pipe;
    pipe.Render();
    std::size_t bytes = 0;
    int variant = 0;
    for (auto _ : state) {
        DrawPage(pipe.console, ++variant % 2);
        bytes = pipe.Render();
    }
    // The bytes of the last iteration, not a sum or a mean.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WholeScreen);

void BM_OneLineScroll(benchmark::State& state) {
    PipeTerminal pipe;
    DrawPage(pipe.console, 0);
    pipe.Render();
    std::size_t bytes = 0;
    int line = 0;
    for (auto _ : state) {
        // DrawPage fills rows 1 to 24, so this starts below the page.
        tack::MoveCursor(pipe.console, 1, 25);
        tack::WriteLine(pipe.console, "Scrolled line " + std::to_string(++line));
        bytes = pipe.Render();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneLineScroll);

void BM_OneCell(benchmark::State& state) {
    PipeTerminal pipe;
    DrawPage(pipe.console, 0);
    pipe.Render();
    std::size_t bytes = 0;
    int column = 0;
    for (auto _ : state) {
        // Runs from 1 to 78, then back to 1, short of the right frame in column 80.
        column = column % 78 + 1;
        tack::MoveCursor(pipe.console, column, 12);
        tack::WriteChar(pipe.console, static_cast<std::uint8_t>('a' + column % 26));
        bytes = pipe.Render();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OneCell);

}  // namespace

BENCHMARK_MAIN();
