// The four programs under valgrind's memcheck over whole sessions: every
// generator fixture, the viewer on a bulletin and on random bytes, a creator
// session with a directory listing, editor sessions that save or fail to,
// and breaks by Ctrl+C. Each must end with its usual exit code, no invalid
// access, and no block lost. Slow, so they run only with TACK_VALGRIND set
// (ctest -L valgrind sets it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"
#include "support/files.h"

namespace tack::fault {
namespace {

// The exit code valgrind gives when it found an error.
constexpr int kValgrindFound = 99;
const std::string kValgrind = "/usr/bin/valgrind";

// Each run under memcheck adds its log name to logs, whether it starts through Session or through
// RunProgram with Memcheck. A test must therefore end with ExpectCleanReports, once its last
// program has exited, because memcheck writes the leak summary only at exit.
class Valgrind : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all, so the bodies need no check
        // of their own.
        if (std::getenv("TACK_VALGRIND") == nullptr) {
            GTEST_SKIP() << "memcheck sessions run with TACK_VALGRIND=1 (ctest -L valgrind)";
        }
        if (access(kValgrind.c_str(), X_OK) != 0) GTEST_SKIP() << kValgrind << " is not installed";
    }

    // The command line that runs program under memcheck, its report in a log.
    std::vector<std::string> Memcheck(const std::string& program,
                                      const std::vector<std::string>& arguments) {
        // The size is read before the new name goes in, so the logs are memcheck-0.log,
        // memcheck-1.log and so on. No run overwrites an earlier report, and logs.back() below is
        // this run's own.
        logs.push_back((scratch / ("memcheck-" + std::to_string(logs.size()) + ".log")).string());
        // An error replaces the program's own exit code with 99, so the tests' exit code checks
        // notice it too. Blocks that are still reachable do not count as errors here; they are
        // only shown, and NothingLeft has to find them in the report.
        std::vector<std::string> line = {"--tool=memcheck",
                                         "--leak-check=full",
                                         "--show-leak-kinds=all",
                                         "--errors-for-leak-kinds=definite,indirect,possible",
                                         "--error-exitcode=" + std::to_string(kValgrindFound),
                                         "--suppressions=" TACK_E2E_DATA "/runtime.supp",
                                         "--log-file=" + logs.back(),
                                         Program(program)};
        // Valgrind takes everything after the program's name as that program's arguments, so these
        // must come last.
        line.insert(line.end(), arguments.begin(), arguments.end());
        return line;
    }

    e2e::LaunchOptions Session(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const fs::path& directory) {
        e2e::LaunchOptions options = e2e::Program(kValgrind, Memcheck(program, arguments));
        options.workingDirectory = directory.string();
        return options;
    }

    // No block left at exit but the runtime's own exception pool (see
    // runtime.supp): either nothing at all, or a leak summary of zeros.
    static bool NothingLeft(const std::string& report) {
        // When every block was freed memcheck prints no leak summary, so this line has to be
        // enough by itself.
        if (report.find("in use at exit: 0 bytes in 0 blocks") != std::string::npos) return true;
        for (const char* kind :
             {"definitely lost", "indirectly lost", "possibly lost", "still reachable"}) {
            // A kind that is missing from the report fails as well as one that is not zero.
            // Suppressed blocks have their own line in the summary, which is not looked at; that
            // is how the exception pool passes.
            if (report.find(std::string(kind) + ": 0 bytes in 0 blocks") == std::string::npos)
                return false;
        }
        return true;
    }

    // Every memcheck report so far: no error, and no block left at exit, on
    // every way out (normal end, runtime error, break).
    void ExpectCleanReports() {
        for (const std::string& log : logs) {
            std::string report = ReadFile(log);
            SCOPED_TRACE(log);
            EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
            EXPECT_TRUE(NothingLeft(report)) << report;
            EXPECT_EQ(report.find("Invalid "), std::string::npos) << report;
        }
    }

    // A failed ASSERT returns only from this function: the keys are not typed, but the calling
    // test goes on. The long wait allows for the slowness of memcheck.
    void Answer(e2e::Session& session, const std::string& text, const std::string& keys) {
        ASSERT_TRUE(e2e::WaitForText(session, text, std::chrono::seconds(60)))
            << "waiting for \"" << text << "\"\n"
            << e2e::ScreenText(session);
        e2e::TypeKeys(session, keys);
    }

    int ExitCode(e2e::Session& session) {
        // EXPECT and not ASSERT below, since ASSERT cannot be used in a function that returns a
        // value.
        e2e::ExitStatus status = e2e::WaitForExit(session, std::chrono::seconds(120));
        EXPECT_TRUE(status.ended) << e2e::ScreenText(session);
        return status.code;
    }

    ScratchDirectory scratch;
    std::vector<std::string> logs;
};

TEST_F(Valgrind, GeneratorOnEveryFixture) {
    const fs::path fixtures = fs::path(TACK_E2E_DATA) / "gen";
    for (const auto& fixture : fs::directory_iterator(fixtures)) {
        if (!fs::exists(fixture.path() / "NEWS.DAT")) continue;
        SCOPED_TRACE(fixture.path().filename().string());
        // Each fixture runs in its own copy, so the output never lands among the source files and
        // expected.scr is at hand for the comparison.
        fs::path work = scratch / fixture.path().filename().string();
        fs::create_directory(work);
        for (const auto& file : fs::directory_iterator(fixture.path())) {
            ASSERT_TRUE(tack::CopyFileBytes(file.path(), work / file.path().filename()));
        }
        // A batch without file names reads standard input and writes standard output.
        bool typed = !fs::exists(work / "NEWS.TXT");
        // Only a batch without NEWS.TXT gets text on standard input; the others read from the null
        // device.
        RunOptions options{Memcheck("tackgen", {"NEWS"}), work, "", !typed};
        if (typed) options.input = "from standard input\r\nsecond line\r\n";
        RunResult run = RunProgram(kValgrind, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(typed ? run.out : ReadFile(work / "NEWS.SCR"), ReadFile(work / "expected.scr"));
    }
    // A missing settings file and a failed write end through their own paths.
    RunResult missing =
        RunProgram(kValgrind, {Memcheck("tackgen", {"NOSUCH"}), scratch.path, "", true});
    EXPECT_EQ(missing.exitCode, 1);
    // Opening /dev/full succeeds and writing to it fails for lack of space, so the generator gets
    // past its settings and input before it fails.
    WriteFile(scratch / "FULL.DAT", "/NN\r\n/N\r\nA\r\n/N\r\nA\r\nFULL.TXT\r\n/dev/full\r\n");
    WriteFile(scratch / "FULL.TXT", "text\r\n");
    RunResult full = RunProgram(kValgrind, {Memcheck("tackgen", {"FULL"}), scratch.path, "", true});
    EXPECT_EQ(full.exitCode, 101);
    ExpectCleanReports();
}

TEST_F(Valgrind, ViewerOnABulletinRandomBytesAndAMissingFile) {
    for (const char* name : {"NEWS.DAT", "NEWS.TXT"}) {
        ASSERT_TRUE(
            tack::CopyFileBytes(fs::path(TACK_SOURCE_DIR) / "examples" / name, scratch / name));
    }
    // This run only makes NEWS.SCR for the loop below. It goes without memcheck, so it leaves no
    // log to judge.
    ASSERT_EQ(RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true}).exitCode, 0);
    std::string lines;
    for (int number = 0; number < 60; ++number)
        lines += "@1E@line " + std::to_string(number) + "\r\n";
    WriteFile(scratch / "LONG.SCR", lines + "@PAUSE@@CLS@\x0c@4F@end\r\n");
    WriteFile(scratch / "RANDOM.SCR", RandomBytes(11, 1 << 16));
    for (const char* file : {"NEWS.SCR", "LONG.SCR", "RANDOM.SCR"}) {
        SCOPED_TRACE(file);
        e2e::Session session;
        e2e::LaunchOptions options = Session("tackvue", {file}, scratch.path);
        options.inputPipe = true;
        ASSERT_TRUE(e2e::Start(session, options)) << session.error;
        // The keys are sent ahead, one for each pause that may come. They must outnumber the
        // pauses, as the end of input at a pause would give 255 and not 0.
        e2e::TypeKeys(session, std::string(1000, 'x'));
        e2e::CloseInput(session);
        EXPECT_EQ(ExitCode(session), 0);
    }
    e2e::Session broken;
    ASSERT_TRUE(e2e::Start(broken, Session("tackvue", {"LONG.SCR"}, scratch.path)));
    // This session has no input pipe, so the break is typed at the pseudo-terminal as byte 3.
    Answer(broken, "PAUSE", "\x03");
    EXPECT_EQ(ExitCode(broken), 255);
    RunResult missing =
        RunProgram(kValgrind, {Memcheck("tackvue", {"NOSUCH.SCR"}), scratch.path, "", true});
    EXPECT_EQ(missing.exitCode, 1);
    ExpectCleanReports();
}

TEST_F(Valgrind, CreatorSessionWithAListingAndABreak) {
    WriteFile(scratch / "NEWS.TXT", "Club meeting on Friday\r\n");
    e2e::Session session;
    ASSERT_TRUE(e2e::Start(session, Session("tackmake", {}, scratch.path)));
    // The escape sequence is the F2 key, pressed in the middle of the name. After the listing the
    // input line must still hold NE, so that WS completes it to NEWS; the check for NEWS.DAT below
    // depends on that.
    Answer(session, "Batch File Name you Wish to Create", "NE\x1bOQ");
    Answer(session, "View Default Directory", "Y");
    Answer(session, "Press any Key to Return to File Input Line", "x");
    Answer(session, "Batch File Name you Wish to Create", "WS\r");
    Answer(session, "File you wish to read in", "NEWS.TXT\r");
    Answer(session, "File you wish to Create", "NEWS.SCR\r");
    // Answers without a carriage return are single keys; names, title and footer are typed lines
    // that need one.
    Answer(session, "Have a Border?", "Y");
    Answer(session, "Please Enter Border type", "D");
    Answer(session, "Border/Line 1 Color to Be", "e");
    Answer(session, "Border/Line 1 BackGround", "1");
    Answer(session, "Text/Line 2 Color to Be", "F");
    Answer(session, "Text/Line 2 BackGround", "1");
    Answer(session, "Center or Right Margin", "Y");
    Answer(session, "Enter C for Center", "C");
    Answer(session, "Have a Title", "Y");
    Answer(session, "Title:", "Weekly News\r");
    Answer(session, "Have a Footer", "Y");
    Answer(session, "Footer:", "The End\r");
    Answer(session, "Questionaire?", "N");
    EXPECT_EQ(ExitCode(session), 0);
    EXPECT_TRUE(fs::exists(scratch / "NEWS.DAT"));

    e2e::Session broken;
    ASSERT_TRUE(e2e::Start(broken, Session("tackmake", {}, scratch.path)));
    Answer(broken, "Batch File Name you Wish to Create", "OTHER\r");
    Answer(broken, "File you wish to read in", "\x03");
    EXPECT_EQ(ExitCode(broken), 255);
    ExpectCleanReports();
}

TEST_F(Valgrind, EditorSessionsThatSaveQuitOrBreak) {
    WriteFile(scratch / "NEWS.DAT", ReadFile(fs::path(TACK_E2E_DATA) / "edit/news.dat"));
    e2e::Session session;
    ASSERT_TRUE(e2e::Start(session, Session("tackedit", {"NEWS.BAT"}, scratch.path)));
    Answer(session, "Change what Item?", "9");
    Answer(session, "Center or Right Margin", "Y");
    Answer(session, "Enter C for Center", "R");
    Answer(session, "Change what Item?", "q");
    Answer(session, "Do you wish to Save them?", "Y");
    EXPECT_EQ(ExitCode(session), 0);

    // A name that is not found, then one that is, then quitting at once.
    e2e::Session again;
    // This session and the next read the NEWS.DAT that the first one saved, so their order
    // matters.
    ASSERT_TRUE(e2e::Start(again, Session("tackedit", {"NOSUCH"}, scratch.path)));
    Answer(again, "Batch Filename you wish to View or Change", "NEWS\r");
    Answer(again, "Change what Item?", "\x1b");
    EXPECT_EQ(ExitCode(again), 0);

    e2e::Session broken;
    ASSERT_TRUE(e2e::Start(broken, Session("tackedit", {"NEWS"}, scratch.path)));
    Answer(broken, "Change what Item?", "\x03");
    EXPECT_EQ(ExitCode(broken), 255);

    std::string why;
    fs::path disk = scratch / "readonly";
    // Mounting needs privileges. Where it is refused this part is left out, and the sessions above
    // still count.
    if (scratch.MountSmallDisk(disk, "64k", why)) {
        WriteFile(disk / "NEWS.DAT", ReadFile(scratch / "NEWS.DAT"));
        // The file must be written before the disk turns read-only. The log lies in scratch,
        // outside this disk, so memcheck can still write its report.
        if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
            e2e::Session failing;
            ASSERT_TRUE(e2e::Start(failing, Session("tackedit", {"NEWS"}, disk)));
            // The change is what makes the editor offer to save, and the save then fails with exit
            // code 5.
            Answer(failing, "Change what Item?", "c");
            Answer(failing, "Is this a Questionaire?", "Y");
            Answer(failing, "Change what Item?", "q");
            Answer(failing, "Do you wish to Save them?", "Y");
            EXPECT_EQ(ExitCode(failing), 5);
        }
    }
    ExpectCleanReports();
}

}  // namespace
}  // namespace tack::fault
