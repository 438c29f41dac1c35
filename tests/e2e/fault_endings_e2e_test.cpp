// Every way out ends cleanly, on the real programs: a signal in the middle of
// a save (of those that end a program, and a second break) leaves the old
// file and no new one, a file size limit is a failed write, and no memory
// left is runtime error 203 with the terminal given back.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

const std::string kEarlierScreen = "@CLS@\r\nthe screen file of an earlier run\r\n";

// Starts tackgen in directory on an input text that never ends (a pipe it
// reads as standard input), with every signal at its default and none
// blocked, as a login shell would start it. Returns the feeding end.
pid_t StartGenerator(const fs::path& directory, int& feed) {
    int input[2];
    if (pipe(input) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(input[0], 0);
        dup2(null, 1);
        dup2(null, 2);
        close(input[1]);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        std::string program = Program("tackgen");
        execl(program.c_str(), program.c_str(), "NEWS", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    feed = input[1];
    return child;
}

// The names in directory that are new files being written beside the old.
std::vector<std::string> NewFiles(const fs::path& directory) {
    std::vector<std::string> found;
    for (const std::string& name : Names(directory)) {
        if (name.find(".tack~") != std::string::npos) found.push_back(name);
    }
    return found;
}

TEST(EndingsInTheMiddleOfASave, EverySignalThatEndsTheGeneratorLeavesNoNewFile) {
    struct Case {
        const char* what;
        std::vector<int> signals;  // sent one after the other
    };
    const Case cases[] = {
        {"SIGQUIT", {SIGQUIT}}, {"SIGUSR1", {SIGUSR1}},           {"SIGUSR2", {SIGUSR2}},
        {"SIGALRM", {SIGALRM}}, {"SIGTERM", {SIGTERM}},           {"SIGHUP", {SIGHUP}},
        {"a break", {SIGINT}},  {"two breaks", {SIGINT, SIGINT}}, {"SIGXCPU", {SIGXCPU}},
    };
    signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        WriteFile(scratch / "NEWS.DAT", PlainSettings("", "NEWS.SCR"));
        WriteFile(scratch / "NEWS.SCR", kEarlierScreen);
        int feed = -1;
        pid_t child = StartGenerator(scratch.path, feed);
        ASSERT_GT(child, 0);
        // Feed lines until the new file has something in it, then signal.
        std::string lines(1 << 16, 'x');
        for (std::size_t at = 80; at < lines.size(); at += 81) lines[at] = '\r';
        bool writing = false;
        for (int round = 0; round < 100000 && !writing; ++round) {
            if (write(feed, lines.data(), lines.size()) < 0) break;
            std::vector<std::string> found = NewFiles(scratch.path);
            std::error_code error;
            writing = !found.empty() && fs::file_size(scratch / found[0], error) > 0;
        }
        ASSERT_TRUE(writing) << "no new file appeared";
        for (int number : c.signals) kill(child, number);
        close(feed);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), c.signals.front());
        }
        EXPECT_EQ(NewFiles(scratch.path), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(scratch / "NEWS.SCR"), kEarlierScreen);
    }
}

// PNG pages are drawn and saved on several threads at once: a signal while
// pages are being written removes every page not yet saved whole, whichever
// thread it comes to and whatever the others are doing, and the pages
// already saved stay whole images.
TEST(EndingsInTheMiddleOfASave, ASignalDuringAnExportOnManyThreadsLeavesOnlyWholePages) {
    std::string bulletin = "@CLS@\r\n";
    for (int line = 1; line <= 24 * 400; ++line) {
        bulletin += "@1E@line " + std::to_string(line) + " of a long bulletin\r\n";
    }
    const std::string kEndOfPng("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    int caught = 0;
    for (int run = 0; run < 20 && caught < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ScratchDirectory scratch;
        WriteFile(scratch / "NEWS.SCR", bulletin);
        pid_t child = Launch(Program("tackexport"), {"--scale=4", "NEWS.SCR", "page.png"},
                             scratch.path, true);
        ASSERT_GT(child, 0);
        // Wait until a page is being written, then signal.
        bool writing = false;
        int status = 0;
        while (!writing && waitpid(child, &status, WNOHANG) == 0) {
            writing = !NewFiles(scratch.path).empty();
        }
        if (!writing) continue;  // it ended before a page was seen half-way
        kill(child, SIGTERM);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFSIGNALED(status)) continue;  // the signal came after the last page
        ++caught;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_EQ(NewFiles(scratch.path), std::vector<std::string>{});
        for (const std::string& name : Names(scratch.path)) {
            if (name == "NEWS.SCR") continue;
            std::string png = ReadFile(scratch / name);
            ASSERT_GE(png.size(), kEndOfPng.size()) << name;
            EXPECT_EQ(png.substr(png.size() - kEndOfPng.size()), kEndOfPng) << name;
        }
    }
    if (caught == 0) GTEST_SKIP() << "every export ended before a signal could reach it";
}

// Runs a program with a resource limit set in the child before it starts.
RunResult RunLimited(const std::string& program, const std::vector<std::string>& arguments,
                     const fs::path& directory, int resource, rlim_t limit) {
    std::string command;
    // The shell's ulimit sets the limit for the program alone.
    const char* option = resource == RLIMIT_FSIZE ? "-f" : "-v";
    command = "ulimit " + std::string(option) + " " + std::to_string(limit) + " && exec " + program;
    for (const std::string& argument : arguments) command += " " + argument;
    return RunProgram("/bin/sh", {{"-c", command}, directory, "", true});
}

TEST(EndingsAtALimit, AFileSizeLimitIsAFailedWriteAndLeavesTheOldFile) {
    ScratchDirectory scratch;
    std::string text;
    for (int line = 0; line < 20000; ++line) text += "a line of a long bulletin\r\n";
    WriteFile(scratch / "NEWS.TXT", text);
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(scratch / "NEWS.SCR", kEarlierScreen);
    RunResult result = RunLimited(Program("tackgen"), {"NEWS"}, scratch.path, RLIMIT_FSIZE, 64);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 101) << result.err;
    EXPECT_NE(result.err.find("Runtime error 101 at "), std::string::npos) << result.err;
    EXPECT_EQ(NewFiles(scratch.path), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(scratch / "NEWS.SCR"), kEarlierScreen);
}

// Under an address space limit just above what the program needs to start,
// each run either completes, cannot start at all (the loader's exit 127), or
// ends with runtime error 203: never an abort, never a half-written file.
TEST(EndingsAtALimit, NoMemoryLeftIsRuntimeError203) {
    if (kSanitizedPrograms) GTEST_SKIP() << "a sanitizer's shadow memory takes any such limit";
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.TXT", "the news\r\n");
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(scratch / "NEWS.SCR", kEarlierScreen);
    int reports = 0;
    bool completed = false;
    for (rlim_t kilobytes = 2000; kilobytes < 40000 && !completed; kilobytes += 50) {
        SCOPED_TRACE(kilobytes);
        RunResult result =
            RunLimited(Program("tackgen"), {"NEWS"}, scratch.path, RLIMIT_AS, kilobytes);
        ASSERT_EQ(result.signal, 0) << result.err;
        ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 127 || result.exitCode == 203)
            << result.exitCode << ": " << result.err;
        EXPECT_EQ(NewFiles(scratch.path), std::vector<std::string>{});
        if (result.exitCode == 203) {
            EXPECT_EQ(result.err, "Runtime error 203 at 0001:0010.\n");
            EXPECT_EQ(ReadFile(scratch / "NEWS.SCR"), kEarlierScreen);
            ++reports;
        }
        completed = result.exitCode == 0;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(reports, 0) << "no limit made the generator run out of memory";
}

// The export under address space limits from below what it needs to start to
// above what it needs to finish, with the drawing workers among what runs
// out: every run completes, cannot start, or ends with runtime error 203;
// never a signal, never a new file left, and every page that stands whole.
TEST(EndingsAtALimit, TheExportOutOfMemoryIsRuntimeError203) {
    if (kSanitizedPrograms) GTEST_SKIP() << "a sanitizer's shadow memory takes any such limit";
    ScratchDirectory scratch;
    std::string bulletin = "@CLS@\r\n";
    for (int line = 1; line <= 24 * 4; ++line) {
        bulletin += "@1E@line " + std::to_string(line) + " of a bulletin of five pages\r\n";
    }
    WriteFile(scratch / "NEWS.SCR", bulletin);
    for (const char* output : {"out.txt", "out.html", "out.png"}) {
        SCOPED_TRACE(output);
        // The outputs of a run without a limit, which every run then replaces.
        RunResult unlimited =
            RunProgram(Program("tackexport"), {{"NEWS.SCR", output}, scratch.path, "", true});
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
        std::map<std::string, std::string> outputs;
        for (const std::string& name : Names(scratch.path)) {
            if (name != "NEWS.SCR") outputs[name] = ReadFile(scratch / name);
        }
        int reports = 0;
        int completed = 0;
        for (rlim_t kilobytes = 5000; kilobytes <= 12000; kilobytes += 50) {
            SCOPED_TRACE(kilobytes);
            RunResult result = RunLimited(Program("tackexport"), {"NEWS.SCR", output}, scratch.path,
                                          RLIMIT_AS, kilobytes);
            ASSERT_EQ(result.signal, 0) << result.err;
            ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 127 || result.exitCode == 203)
                << result.exitCode << ": " << result.err;
            EXPECT_EQ(NewFiles(scratch.path), std::vector<std::string>{});
            for (const auto& [name, bytes] : outputs) {
                EXPECT_EQ(ReadFile(scratch / name), bytes) << name;
            }
            if (result.exitCode == 203) {
                std::string last =
                    result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
                EXPECT_EQ(last.substr(0, 21), "Runtime error 203 at ") << result.err;
                ++reports;
            }
            if (result.exitCode == 0) ++completed;
        }
        EXPECT_GT(reports, 0) << "no limit made the export run out of memory";
        EXPECT_GT(completed, 0) << "no limit let the export finish";
        for (const auto& [name, bytes] : outputs) fs::remove(scratch / name);
    }
}

// The creator's listing of a folder of 40,000 long names runs out of memory
// under a limit that lets it start: runtime error 203 on the screen, exit
// code 203, the terminal given back.
TEST(EndingsAtALimit, TheCreatorsListingOutOfMemoryEndsWithRuntimeError203) {
    if (kSanitizedPrograms) GTEST_SKIP() << "a sanitizer's shadow memory takes any such limit";
    ScratchDirectory scratch;
    for (int number = 0; number < 40000; ++number) {
        WriteFile(scratch / (std::string(240, 'n') + std::to_string(number) + ".TXT"), "");
    }
    e2e::Session session;
    e2e::LaunchOptions options =
        e2e::Program("/bin/sh", {"-c", "ulimit -v 10000 && exec " + Program("tackmake")});
    options.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    ASSERT_TRUE(e2e::WaitForText(session, "Batch File Name you Wish to Create"));
    e2e::TypeKeys(session, "\x1bOQ");
    ASSERT_TRUE(e2e::WaitForText(session, "View Default Directory"));
    e2e::TypeKeys(session, "Y");
    e2e::ExitStatus status = e2e::WaitForExit(session);
    EXPECT_EQ(status.code, 203) << e2e::ScreenText(session);
    EXPECT_NE(e2e::ScreenText(session).find("Runtime error 203 at 0001:0010."), std::string::npos)
        << e2e::ScreenText(session);
    EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
    EXPECT_EQ(e2e::StateOf(session), e2e::kTerminalGivenBack);
}

}  // namespace
}  // namespace tack::fault
