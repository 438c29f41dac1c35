// The generator as a real program: fixture batches in, whole screen files,
// exit codes and messages out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using tack::CrLfLines;
using tack::Names;
using tack::ReadFile;
using tack::WriteFile;

const std::string kFixtures = std::string(TACK_E2E_DATA) + "/gen";

// A settings file with the given data lines, after the usual comment lines.
std::string Settings(const std::vector<std::string>& dataLines) {
    return "; settings for a test\r\n;\r\n" + CrLfLines(dataLines);
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs tackgen in directory with the arguments; standard input from input
// (a file path, or /dev/null when empty). asNobody: run as an unprivileged
// user when the tests run as root, so that file permissions count.
Outcome RunGen(const fs::path& directory, const std::vector<std::string>& arguments,
               const std::string& input = "", bool asNobody = false) {
    // The run's standard output and errors, and the program when it is copied.
    const tack::ScopedTempDir scratch("tack-gen-run");
    const fs::path outFile = scratch.path / "out";
    const fs::path errFile = scratch.path / "err";
    std::string program = std::string(TACK_BIN_DIR) + "/tackgen";
    // The build tree may sit in a folder that the unprivileged user cannot
    // enter: that run takes a copy of the program from a folder it can.
    if (asNobody && geteuid() == 0) {
        fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        fs::copy_file(program, scratch.path / "tackgen");
        program = (scratch.path / "tackgen").string();
    }
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        std::vector<char*> argv;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = ReadFile(outFile);
    outcome.err = ReadFile(errFile);
    return outcome;
}

class Generator : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(work.empty()); }
    // Copies a fixture's files (not its expected outputs) into the work directory.
    void CopyFixture(const std::string& name, const fs::path& into) const {
        for (const auto& entry : fs::directory_iterator(kFixtures + "/" + name)) {
            if (entry.path().filename().string().starts_with("expected.")) continue;
            EXPECT_TRUE(tack::CopyFileBytes(entry.path(), into / entry.path().filename()));
        }
    }
    std::string Expected(const std::string& name) const {
        return ReadFile(kFixtures + "/" + name + "/expected.scr");
    }
    tack::ScopedTempDir scratch{"tack-gen"};
    fs::path work = scratch.path;
};

// The fixture batches: every folder of the generator's data that holds a
// NEWS.DAT, in name order. Each holds the screen file it gives
// (expected.scr) and, where the run says something, its standard error
// (expected.err).
std::vector<std::string> FixtureBatches() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kFixtures)) {
        if (fs::exists(entry.path() / "NEWS.DAT"))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Generator, WritesTheWholeScreenFileOfEachFixtureBatch) {
    // Border styles, colours on and off, the three alignments, title and
    // footer boxes of 0, 1 and more characters, questionnaires with form
    // feeds, an empty input text, LF-only line ends and a settings file short
    // of data lines.
    const std::vector<std::string> names = FixtureBatches();
    ASSERT_FALSE(names.empty()) << kFixtures;
    for (const std::string& name : names) {
        SCOPED_TRACE("fixture " + name);
        fs::path directory = work / name;
        fs::create_directory(directory);
        CopyFixture(name, directory);
        Outcome outcome = RunGen(directory, {"NEWS"});
        EXPECT_EQ(outcome.exitCode, 0);
        const fs::path expectedErr = fs::path(kFixtures) / name / "expected.err";
        EXPECT_EQ(outcome.err, fs::exists(expectedErr) ? ReadFile(expectedErr) : "");
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(ReadFile(directory / "NEWS.SCR"), Expected(name));
        EXPECT_EQ(Names(directory), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT", "NEWS.SCR"}));
    }
}

TEST_F(Generator, AnEmptyInputAndOutputNameMeanStandardInputAndOutput) {
    CopyFixture("commentsonly", work);
    WriteFile(work / "typed.txt", "from standard input\r\nsecond line\r\n");
    Outcome outcome = RunGen(work, {"COMMENTS"}, (work / "typed.txt").string());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, Expected("commentsonly"));
    EXPECT_EQ(Names(work), (std::set<std::string>{"COMMENTS.DAT", "typed.txt"}));
}

TEST_F(Generator, TheArgumentNamesTheSettingsFileWhateverItsExtension) {
    CopyFixture("double", work);
    fs::create_directory(work / "sub");
    for (const std::string argument : {"NEWS", "news", "news.dat", "NEWS.BAT", "News.Bat", "NEWS.",
                                       "sub/../NEWS.BAT", "./NEWS", "sub\\..\\NEWS"}) {
        SCOPED_TRACE("argument " + argument);
        fs::remove(work / "NEWS.SCR");
        Outcome outcome = RunGen(work, {argument, "ignored further argument"});
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(ReadFile(work / "NEWS.SCR"), Expected("double"));
    }
    // An absolute path from another directory: the input and screen file
    // names of the settings still count from the current directory.
    fs::create_directory(work / "elsewhere");
    fs::copy_file(work / "NEWS.TXT", work / "elsewhere" / "NEWS.TXT");
    Outcome outcome = RunGen(work / "elsewhere", {(work / "NEWS.BAT").string()});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadFile(work / "elsewhere" / "NEWS.SCR"), Expected("double"));
}

TEST_F(Generator, TheCaseOfTheSettingsAndInputNamesDoesNotMatter) {
    CopyFixture("double", work);
    fs::rename(work / "NEWS.DAT", work / "news.dat");
    fs::rename(work / "NEWS.TXT", work / "News.Txt");
    Outcome outcome = RunGen(work, {"NEWS.BAT"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadFile(work / "NEWS.SCR"), Expected("double"));
}

TEST_F(Generator, OnlyThePointsOfTheLastPartOfThePathCut) {
    // A folder with a point, as mktemp -d makes them, and a settings file of
    // its parent that the folder's name would cut to (MY.DAT).
    fs::create_directory(work / "MY.DIR");
    CopyFixture("double", work / "MY.DIR");
    CopyFixture("single", work);
    fs::rename(work / "NEWS.DAT", work / "MY.DAT");
    Outcome outcome = RunGen(work, {"MY.DIR/NEWS.BAT"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadFile(work / "NEWS.SCR"), Expected("double"));

    // Run inside the folder, the working directory's point does not count.
    fs::remove(work / "NEWS.SCR");
    outcome = RunGen(work / "MY.DIR", {"NEWS.BAT"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadFile(work / "MY.DIR" / "NEWS.SCR"), Expected("double"));
    EXPECT_FALSE(fs::exists(work / "NEWS.SCR"));
}

TEST_F(Generator, WithoutArgumentTheDatFileOfTheCurrentDirectoryIsReadWithoutBorder) {
    Outcome outcome = RunGen(work, {});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, " File named " + work.string() +
                               "/.DAT is not being found -- Program Halting! Error 1\a\n");
    EXPECT_TRUE(fs::is_empty(work));

    CopyFixture("noargument", work);
    outcome = RunGen(work, {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(ReadFile(work / "NEWS.SCR"), Expected("noargument"));
}

TEST_F(Generator, AMissingSettingsFileHaltsWithItsMessage) {
    CopyFixture("double", work);
    Outcome outcome = RunGen(work, {"OTHER.BAT"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, " File named " + work.string() +
                               "/OTHER.DAT is not being found -- Program Halting! Error 1\a\n");
    EXPECT_EQ(Names(work), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT"}));

    fs::create_directory(work / "DIR.DAT");  // a directory does not open as a settings file
    outcome = RunGen(work, {"DIR"});
    EXPECT_EQ(outcome.exitCode, 1);
}

TEST_F(Generator, FailuresOfTheInputAndScreenFilesEndWithTheirErrorNumber) {
    fs::create_directory(work / "adir");
    struct Case {
        std::string inputFile;
        std::string outputFile;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"MISSING.TXT", "NEWS.SCR", 2, "Runtime error 002 at 0003:0010.\n"},
        {"nodir/MISSING.TXT", "NEWS.SCR", 3, "Runtime error 003 at 0003:0010.\n"},
        {"adir", "NEWS.SCR", 5, "Runtime error 005 at 0003:0010.\n"},
        {"NEWS.TXT", "nodir/NEWS.SCR", 3, "Runtime error 003 at 0003:0018.\n"},
        {"NEWS.TXT", "adir", 5, "Runtime error 005 at 0003:0018.\n"},
        {"NEWS.TXT", "/dev/full", 101, "Runtime error 101 at 0003:0040.\n"},
        // Opens, but the first read fails: the new screen file is dropped.
        {"/proc/self/mem", "NEWS.SCR", 100, "Runtime error 100 at 0003:0020.\n"},
    };
    WriteFile(work / "NEWS.TXT", "some text\r\n");
    WriteFile(work / "NEWS.SCR", "the screen file of an earlier run\r\n");
    for (const Case& test : cases) {
        SCOPED_TRACE("input " + test.inputFile + ", output " + test.outputFile);
        WriteFile(work / "NEWS.DAT",
                  Settings({"/BD", "/N", "A", "/N", "A", test.inputFile, test.outputFile}));
        Outcome outcome = RunGen(work, {"NEWS"});
        EXPECT_EQ(outcome.exitCode, test.exitCode);
        EXPECT_EQ(outcome.err, test.message);
        EXPECT_EQ(ReadFile(work / "NEWS.SCR"), "the screen file of an earlier run\r\n");
        EXPECT_EQ(Names(work), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT", "NEWS.SCR", "adir"}));
        EXPECT_TRUE(fs::is_empty(work / "adir"));
    }
}

TEST_F(Generator, AFailedReadOfTheSettingsFileEndsTheRun) {
    fs::create_symlink("/proc/self/mem", work / "NEWS.DAT");  // opens, but cannot be read
    WriteFile(work / "NEWS.TXT", "text\r\n");
    Outcome outcome = RunGen(work, {"NEWS"});
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_EQ(outcome.err, "Runtime error 100 at 0002:0110.\n");
    EXPECT_EQ(Names(work), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT"}));
}

TEST_F(Generator, AMissingInputCreatesNoScreenFile) {
    WriteFile(work / "NEWS.DAT", Settings({"/BD", "/N", "A", "/N", "A", "MISSING.TXT", "NEW.SCR"}));
    Outcome outcome = RunGen(work, {"NEWS"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(Names(work), std::set<std::string>{"NEWS.DAT"});
}

TEST_F(Generator, AReadOnlyScreenFileOrDirectoryIsRefused) {
    fs::permissions(work, fs::perms::all);  // the unprivileged run must reach its files
    fs::create_directory(work / "locked");
    WriteFile(work / "NEWS.TXT", "text\r\n");
    WriteFile(work / "NEWS.SCR", "old\r\n");
    fs::permissions(work / "NEWS.SCR",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    for (const std::string output : {"NEWS.SCR", "locked/NEW.SCR"}) {
        SCOPED_TRACE("output " + output);
        WriteFile(work / "NEWS.DAT", Settings({"/BD", "/N", "A", "/N", "A", "NEWS.TXT", output}));
        Outcome outcome = RunGen(work, {"NEWS"}, "", true);
        EXPECT_EQ(outcome.exitCode, 5);
        EXPECT_EQ(outcome.err, "Runtime error 005 at 0003:0018.\n");
        EXPECT_EQ(ReadFile(work / "NEWS.SCR"), "old\r\n");
        EXPECT_TRUE(fs::is_empty(work / "locked"));
    }
}

TEST_F(Generator, TheInputTextCanBeReplacedByItsOwnScreenFile) {
    WriteFile(work / "NEWS.TXT", "first\r\nsecond\r\n");
    WriteFile(work / "NEWS.DAT", Settings({"/NN", "/N", "A", "/N", "A", "NEWS.TXT", "news.txt"}));
    Outcome outcome = RunGen(work, {"NEWS"});
    EXPECT_EQ(outcome.exitCode, 0);
    const std::string blanks(65, ' ');
    EXPECT_EQ(ReadFile(work / "NEWS.TXT"),
              "@CLS@\r\n    first" + blanks + "   \r\n    second" + blanks.substr(1) + "   \r\n");
    EXPECT_EQ(Names(work), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT"}));
}

TEST_F(Generator, AFullDiskKeepsTheEarlierScreenFileAndLeavesNoStrayFile) {
    fs::path disk = work / "disk";
    fs::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    }
    std::string text;
    for (int number = 0; number < 3000; ++number) text += "line " + std::to_string(number) + "\r\n";
    WriteFile(work / "NEWS.TXT", text);  // outside the small disk
    const std::string earlier = "the screen file of an earlier run\r\n";
    WriteFile(disk / "NEWS.SCR", earlier);
    WriteFile(disk / "NEWS.DAT", Settings({"/BD", "/C", "@1E@", "/C", "@1F@",
                                           (work / "NEWS.TXT").string(), "NEWS.SCR"}));
    Outcome outcome = RunGen(disk, {"NEWS"});
    std::set<std::string> names = Names(disk);
    std::string kept = ReadFile(disk / "NEWS.SCR");
    umount(disk.c_str());

    EXPECT_EQ(outcome.exitCode, 101);
    EXPECT_TRUE(
        std::regex_match(outcome.err, std::regex("Runtime error 101 at 0003:00[0-9A-F]{2}\\.\n")))
        << outcome.err;
    EXPECT_EQ(kept, earlier);
    EXPECT_EQ(names, (std::set<std::string>{"NEWS.DAT", "NEWS.SCR"}));
}

TEST_F(Generator, AnInterruptedRunKeepsTheEarlierScreenFileAndLeavesNoStrayFile) {
    const std::string earlier = "the screen file of an earlier run\r\n";
    WriteFile(work / "NEWS.SCR", earlier);
    WriteFile(work / "NEWS.DAT", Settings({"/BD", "/N", "A", "/N", "A", "", "NEWS.SCR"}));
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signalNumber));
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        std::string program = std::string(TACK_BIN_DIR) + "/tackgen";
        pid_t child = fork();
        if (child == 0) {
            if (chdir(work.c_str()) != 0) _exit(126);
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            execl(program.c_str(), program.c_str(), "NEWS", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        // Lines keep coming from the pipe; the new screen file exists beside the old one.
        std::string lines;
        for (int number = 0; number < 2000; ++number) lines += "a line of text\r\n";
        ASSERT_EQ(write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        bool started = false;
        for (int attempt = 0; attempt < 500 && !started; ++attempt) {
            started = Names(work).size() > 2;
            if (!started) usleep(10000);
        }
        EXPECT_TRUE(started) << "no new screen file appeared";
        kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        close(input[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
        EXPECT_EQ(ReadFile(work / "NEWS.SCR"), earlier);
        EXPECT_EQ(Names(work), (std::set<std::string>{"NEWS.DAT", "NEWS.SCR"}));
    }
}

// LF-only line ends (a file written on Linux) still read by the rules: the
// whole file is one line. Each such file gets one warning line on standard
// error; the screen file and the exit code are what they would be without it.
TEST_F(Generator, LfOnlyLineEndsGetOneWarningAFileAndChangeNothingElse) {
    const std::string warning =
        ": lines end with LF only; this system ends lines with CR LF (convert with unix2dos)\n";
    CopyFixture("linefeeds", work);
    Outcome text = RunGen(work, {"NEWS"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.err, "tackgen: NEWS.TXT" + warning);
    EXPECT_EQ(ReadFile(work / "NEWS.SCR"), Expected("linefeeds"));

    // A LF-only settings file is one comment line: no setting is left, so the
    // input is standard input and the screen file goes to standard output,
    // as for a settings file of comment lines only.
    fs::path unix = work / "unix";
    fs::path dos = work / "dos";
    fs::create_directory(unix);
    fs::create_directory(dos);
    CopyFixture("commentsonly", dos);
    std::string settings = ReadFile(dos / "COMMENTS.DAT");
    std::erase(settings, '\r');
    WriteFile(unix / "COMMENTS.DAT", settings);
    WriteFile(work / "typed.txt", "typed on a terminal\nsecond line\n");
    Outcome fromDos = RunGen(dos, {"COMMENTS"}, (work / "typed.txt").string());
    Outcome fromUnix = RunGen(unix, {"COMMENTS"}, (work / "typed.txt").string());
    EXPECT_EQ(fromUnix.exitCode, fromDos.exitCode);
    EXPECT_EQ(fromUnix.out, fromDos.out);
    EXPECT_EQ(fromDos.err, "tackgen: standard input" + warning);
    EXPECT_EQ(fromUnix.err, "tackgen: " + (unix / "COMMENTS.DAT").string() + warning +
                                "tackgen: standard input" + warning);
}

TEST_F(Generator, HelpAndVersion) {
    Outcome help = RunGen(work, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: tackgen NAME\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    Outcome version = RunGen(work, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tackgen (tack) " TACK_VERSION "\n", 0), 0u) << version.out;
    EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
