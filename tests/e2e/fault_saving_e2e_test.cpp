// Saving under faults, on the real programs: a full file system, a read-only
// one, a device that is always full, and a run killed in the middle of a
// large write. The file that was there before must stay byte for byte, and
// no temporary file may be left, except after SIGKILL, when the next run of
// a program that writes there must remove it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fault_sessions.h"
#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

const std::string kEarlierSettings = "; earlier settings\r\n/NN\r\n";
const std::string kEarlierLauncher = "@Echo Off\r\nTACKGEN earlier\r\n";
const std::string kEarlierScreen = "@CLS@\r\nthe screen file of an earlier run\r\n";

// Fills a file system to its last byte.
void FillDisk(const fs::path& disk) {
    int filler = open((disk / "FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    char block[4096] = {};
    while (write(filler, block, sizeof block) > 0) {
    }
    while (write(filler, block, 1) > 0) {
    }
    close(filler);
}

bool MakeReadOnly(const fs::path& disk, std::string& why) {
    if (mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        why = std::string("cannot remount read-only: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// tackedit opening directory/NEWS, answering item C as it stands and saving.
int SaveBatchUnchanged(const fs::path& directory, std::string& screen) {
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackedit"), {"NEWS"});
    options.workingDirectory = directory.string();
    EXPECT_TRUE(e2e::Start(session, options)) << session.error;
    Answer(session, "Change what Item?", "c");
    Answer(session, "Is this a Questionaire?", "N");
    Answer(session, "Change what Item?", "q");
    Answer(session, "Do you wish to Save them?", "Y");
    e2e::ExitStatus status = e2e::WaitForExit(session);
    EXPECT_TRUE(status.ended);
    EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
    screen = e2e::ScreenText(session);
    return status.code;
}

class FailingDisk : public ::testing::Test {
  protected:
    ScratchDirectory scratch;
};

TEST_F(FailingDisk, CreatorKeepsBothEarlierFilesOnAFullOrReadOnlyDisk) {
    struct Case {
        const char* what;
        bool fill;  // otherwise the file system is made read-only
        int exitCode;
    };
    for (const Case& c : {Case{"full disk", true, 101}, Case{"read-only disk", false, 5}}) {
        SCOPED_TRACE(c.what);
        fs::path disk = scratch / (c.fill ? "full" : "readonly");
        std::string why;
        if (!scratch.MountSmallDisk(disk, "64k", why)) GTEST_SKIP() << why;
        WriteFile(disk / "NEWS.DAT", kEarlierSettings);
        WriteFile(disk / "NEWS.BAT", kEarlierLauncher);
        if (c.fill) {
            ASSERT_NO_FATAL_FAILURE(FillDisk(disk));
        } else if (!MakeReadOnly(disk, why)) {
            GTEST_SKIP() << why;
        }
        std::set<std::string> before = Names(disk);
        std::string screen;
        EXPECT_EQ(CreateBatch(disk, screen), c.exitCode) << screen;
        char report[40];
        std::snprintf(report, sizeof report, "Runtime error %03d at ", c.exitCode);
        EXPECT_NE(screen.find(report), std::string::npos) << screen;
        EXPECT_EQ(ReadFile(disk / "NEWS.DAT"), kEarlierSettings);
        EXPECT_EQ(ReadFile(disk / "NEWS.BAT"), kEarlierLauncher);
        EXPECT_EQ(Names(disk), before);
    }
}

TEST_F(FailingDisk, GeneratorKeepsTheEarlierScreenFileOnAReadOnlyDiskOrAFullDevice) {
    std::string why;
    fs::path disk = scratch / "readonly";
    if (!scratch.MountSmallDisk(disk, "1m", why)) GTEST_SKIP() << why;
    WriteFile(disk / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(disk / "NEWS.TXT", "a line\r\n");
    WriteFile(disk / "NEWS.SCR", kEarlierScreen);
    if (!MakeReadOnly(disk, why)) GTEST_SKIP() << why;
    RunResult readOnly = RunProgram(Program("tackgen"), {{"NEWS"}, disk, "", true});
    EXPECT_EQ(readOnly.exitCode, 5) << readOnly.err;
    EXPECT_EQ(ReadFile(disk / "NEWS.SCR"), kEarlierScreen);
    EXPECT_EQ(Names(disk), (std::set<std::string>{"NEWS.DAT", "NEWS.SCR", "NEWS.TXT"}));

    // A device is written in place; one that is always full fails the write.
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "/dev/full"));
    WriteFile(scratch / "NEWS.TXT", "a line\r\n");
    RunResult full = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    EXPECT_EQ(full.exitCode, 101);
    EXPECT_TRUE(
        std::regex_match(full.err, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << full.err;
}

// Runs tackgen on an input that never ends (a FIFO fed with lines) and kills
// it once its new screen file has grown past 4 MB; returns the names that
// appeared beside the earlier files.
std::set<std::string> KillGeneratorWhileWriting(const fs::path& directory) {
    std::set<std::string> before = Names(directory);
    if (mkfifo((directory / "ENDLESS.TXT").c_str(), 0644) != 0) {
        ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
        return {};
    }
    signal(SIGPIPE, SIG_IGN);
    pid_t child = Launch(Program("tackgen"), {"NEWS"}, directory);
    int feed = open((directory / "ENDLESS.TXT").c_str(), O_WRONLY);  // waits for the reader
    std::string lines;
    for (int number = 0; number < 1000; ++number) {
        lines += "line " + std::to_string(number) + " of a text without end\r\n";
    }
    bool killed = false;
    while (feed >= 0 && !killed) {
        if (write(feed, lines.data(), lines.size()) < 0) break;  // the generator ended
        for (const std::string& name : Names(directory)) {
            std::error_code error;
            if (before.count(name) == 0 && name != "ENDLESS.TXT" &&
                fs::file_size(directory / name, error) > (4u << 20)) {
                killed = kill(child, SIGKILL) == 0;
            }
        }
    }
    if (!killed) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (feed >= 0) close(feed);
    fs::remove(directory / "ENDLESS.TXT");
    EXPECT_TRUE(killed && WIFSIGNALED(status)) << "the generator ended before it was killed";
    std::set<std::string> stray;
    for (const std::string& name : Names(directory)) {
        if (before.count(name) == 0) stray.insert(name);
    }
    return stray;
}

TEST_F(FailingDisk, AKilledRunLeavesTheEarlierFileAndTheNextRunRemovesItsLeftover) {
    WriteFile(scratch / "NEWS.DAT", PlainSettings("ENDLESS.TXT", "NEWS.SCR"));
    WriteFile(scratch / "NEWS.SCR", kEarlierScreen);
    const std::set<std::string> files = {"NEWS.DAT", "NEWS.SCR", "NEWS.TXT"};
    WriteFile(scratch / "NEWS.TXT", "");

    std::set<std::string> stray = KillGeneratorWhileWriting(scratch.path);
    EXPECT_EQ(ReadFile(scratch / "NEWS.SCR"), kEarlierScreen);
    ASSERT_LE(stray.size(), 1u);

    // The next run of the generator: its own leftover goes, the new file comes.
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(scratch / "NEWS.TXT", "short\r\n");
    RunResult next = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(ReadFile(scratch / "NEWS.SCR"), kEarlierScreen);
    EXPECT_EQ(Names(scratch.path), files);
    if (stray.empty()) return;

    // A leftover of the same kind beside a settings file: the next save of
    // the creator or the editor removes it too.
    std::string leftover = *stray.begin();
    std::size_t at = leftover.find("NEWS.SCR");
    ASSERT_NE(at, std::string::npos) << leftover;
    leftover.replace(at, 8, "NEWS.DAT");
    struct Case {
        const char* program;
        int (*save)(const fs::path&, std::string&);
    };
    for (const Case& c : {Case{"tackmake", CreateBatch}, Case{"tackedit", SaveBatchUnchanged}}) {
        SCOPED_TRACE(c.program);
        WriteFile(scratch / leftover, "half a settings file");
        std::string screen;
        EXPECT_EQ(c.save(scratch.path, screen), 0) << screen;
        std::set<std::string> names = Names(scratch.path);
        EXPECT_EQ(names.count(leftover), 0u) << leftover;
    }
}

}  // namespace
}  // namespace tack::fault
