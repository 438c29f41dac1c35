#include "platform/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace tack {
namespace {

// While it lives, what goes to a standard descriptor goes to a file; Text()
// is what came so far.
struct CapturedStream {
    int target;
    int saved;
    std::FILE* file;
    explicit CapturedStream(int fd) : target(fd), saved(dup(fd)), file(std::tmpfile()) {
        dup2(fileno(file), target);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    ~CapturedStream() {
        dup2(saved, target);
        close(saved);
        std::fclose(file);
    }
    std::string Text() const {
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        for (off_t at = 0; (count = pread(fileno(file), buffer, sizeof buffer, at)) > 0;
             at += count) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }
};

constexpr Program kTool = {"tacktool", "Usage: tacktool FILE\nDoes what it does.\n"};

// The frame answers --help and --version only as the lone argument; every
// other command line is the program's own.
TEST(RunProgram, AnswersOnlyALoneHelpOrVersion) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;  // empty: the run's
    } cases[] = {
        {{"--help"}, std::string(kTool.usage)},
        {{"--version"}, VersionText("tacktool")},
        {{}, ""},
        {{"--help", "FILE"}, ""},
        {{"FILE", "--version"}, ""},
        {{"--helpx"}, ""},
        {{"-h"}, ""},
        {{"--HELP"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> words = {"tacktool"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        bool ran = false;
        int exitCode = 0;
        std::string out;
        {
            CapturedStream captured(STDOUT_FILENO);
            exitCode = RunProgram(kTool, static_cast<int>(words.size()), argv.data(), [&] {
                ran = true;
                return 42;
            });
            out = captured.Text();
        }
        EXPECT_EQ(ran, c.out.empty());
        EXPECT_EQ(exitCode, c.out.empty() ? 42 : 0);
        EXPECT_EQ(out, c.out);
    }
}

// No memory left outside a console: runtime error 203 as an ordinary line on
// standard error.
TEST(RunProgram, NoMemoryLeftIsRuntimeError203OnStandardError) {
    char name[] = "tacktool";
    char* argv[] = {name, nullptr};
    CapturedStream captured(STDERR_FILENO);
    EXPECT_EQ(RunProgram(kTool, 1, argv, []() -> int { throw std::bad_alloc(); }), 203);
    EXPECT_EQ(captured.Text(), RuntimeErrorText(Failure{kErrorNoMemory, kPlaceNoMemory}) + "\n");
}

TEST(ProgramText, ComplaintsAndRefusedArgumentsNameTheProgram) {
    CapturedStream captured(STDERR_FILENO);
    Complain("tacktool", "the drop file is gone");
    EXPECT_EQ(RefuseArguments(kTool, "unknown option '--x'"), 1);
    EXPECT_EQ(captured.Text(),
              "tacktool: the drop file is gone\n"
              "tacktool: unknown option '--x'\n"
              "Try 'tacktool --help' for more.\n");
}

// --help that cannot be written whole says so and fails, as the GNU tools do.
TEST(ProgramText, AUsageThatCannotBeWrittenIsAFailure) {
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    CapturedStream errors(STDERR_FILENO);
    int saved = dup(STDOUT_FILENO);
    dup2(full, STDOUT_FILENO);
    int exitCode = ShowUsage(kTool);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(full);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(errors.Text(), "tacktool: write error: No space left on device\n");
}

// Written whole to a pipe or a socket, however slowly the reader takes it;
// to a caller who hung up the write fails and the program goes on, without
// SIGPIPE.
TEST(WriteAll, WritesEverythingAndMeetsAHungUpCallerAsAFailure) {
    const std::string bytes(1 << 20, 'x');
    for (HangUp hangUp : {HangUp::kEndsProgram, HangUp::kFailsWrite}) {
        for (bool socket : {false, true}) {
            SCOPED_TRACE(std::string(socket ? "socket" : "pipe") +
                         (hangUp == HangUp::kFailsWrite ? ", fails" : ", ends"));
            int ends[2];
            ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                             : pipe2(ends, O_CLOEXEC),
                      0);
            std::string received;
            std::thread reader([&] {
                char buffer[1000];  // small reads: the writer waits on a full buffer
                ssize_t count = 0;
                while ((count = read(ends[0], buffer, sizeof buffer)) > 0) {
                    received.append(buffer, static_cast<std::size_t>(count));
                }
            });
            EXPECT_TRUE(WriteAll(ends[1], bytes, hangUp));
            close(ends[1]);
            reader.join();
            close(ends[0]);
            EXPECT_EQ(received, bytes);
        }
    }
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_FALSE(WriteAll(ends[1], "Your time is up. Goodbye!\r\n", HangUp::kFailsWrite));
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

}  // namespace
}  // namespace tack
