// A viewer busy without the console (reading a line that never ends) cannot
// take a break at its next console operation: a second break ends it at once,
// with the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "support/scopedtempdir.h"

namespace tack::e2e {
namespace {

namespace fs = std::filesystem;

TEST(ViewerEndlessLine, ASecondBreakEndsItAndGivesTheTerminalBack) {
    const ScopedTempDir scratch("tack-endless");
    const fs::path& work = scratch.path;
    ASSERT_FALSE(work.empty());
    fs::path fifo = work / "ENDLESS.SCR";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // The screen file: a pause, then one line that never ends. The writer is
    // stopped and joined after the session (declared later) has gone.
    struct Writer {
        std::atomic<bool> stop{false};
        std::atomic<long long> written{0};
        std::thread thread;
        ~Writer() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } writer;
    signal(SIGPIPE, SIG_IGN);
    // The writer never blocks, so the case ends even when the viewer never
    // opens the FIFO (no pseudo-terminal to start it on) or stops reading it.
    writer.thread = std::thread([&writer, fifo] {
        int fd = -1;
        while (!writer.stop && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               errno == ENXIO) {
            usleep(1000);  // no reader yet
        }
        if (fd < 0) return;
        const std::string endless(4096, 'x');
        std::string pending = "@PAUSE@\r\n";
        while (!writer.stop) {
            ssize_t count = write(fd, pending.data(), pending.size());
            if (count > 0) {
                writer.written += count;
                pending.erase(0, static_cast<std::size_t>(count));
                if (pending.empty()) pending = endless;
            } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd room{fd, POLLOUT, 0};
                poll(&room, 1, 10);
            } else {
                break;  // the viewer has closed it
            }
        }
        close(fd);
    });

    ExitStatus status;
    {
        Session session;
        ASSERT_TRUE(
            Start(session, Program(std::string(TACK_BIN_DIR) + "/tackvue", {fifo.string()})))
            << session.error;
        ASSERT_TRUE(WaitForText(session, "PAUSE")) << ScreenText(session);
        TypeKeys(session, " ");
        // Far more than a pipe holds has gone through: the viewer is reading the line.
        for (int wait = 0; wait < 15000 && writer.written < (8 << 20); ++wait) usleep(1000);
        ASSERT_GE(writer.written, 8 << 20);
        // Ctrl+C pressed again and again, as a user would: one that comes
        // after the first was taken ends the program. (Two sent at once may
        // arrive as one.)
        for (int press = 0; press < 300 && !status.ended; ++press) {
            SendSignal(session, SIGINT);
            status = WaitForExit(session, std::chrono::milliseconds(50));
        }
        EXPECT_EQ(ModeDifferences(session.modesBefore, session.modesAfter), "");
        EXPECT_EQ(StateOf(session), kTerminalGivenBack);
    }

    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 255);
}

}  // namespace
}  // namespace tack::e2e
