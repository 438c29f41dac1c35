#include "platform/saving.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/signals.h"
#include "platform/textfile.h"
#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

class Saving : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return scratch.File(name); }
    void Put(const std::string& name, const std::string& bytes) const { scratch.Put(name, bytes); }
    std::string Get(const std::string& name) const { return scratch.Get(name); }
    std::vector<std::string> NamesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(File(folder))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    ScopedTempDir scratch{"tack-saving"};
};

// Every step of a save happens in the folder that was opened at its start: a
// folder renamed away and replaced by a link to another one mid-save still
// gets the new file, and the other folder gets nothing.
TEST_F(Saving, EveryStepHappensInTheFolderOpenedAtTheStart) {
    fs::create_directories(File("u/sub"));
    fs::create_directory(File("elsewhere"));
    Put("u/sub/out.scr", "old\r\n");
    Put("elsewhere/out.scr", "not to be touched\r\n");
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, File("u/sub/out.scr")), 0);
    ASSERT_EQ(WriteTextLine(writer, "new"), 0);
    fs::rename(File("u/sub"), File("u/moved"));
    fs::create_directory_symlink(File("elsewhere"), File("u/sub"));
    ASSERT_EQ(CommitTextWriter(writer), 0);
    EXPECT_EQ(Get("u/moved/out.scr"), "new\r\n");
    EXPECT_EQ(NamesIn("u/moved"), std::vector<std::string>{"out.scr"});
    EXPECT_EQ(Get("elsewhere/out.scr"), "not to be touched\r\n");
    EXPECT_EQ(NamesIn("elsewhere"), std::vector<std::string>{"out.scr"});
}

// A save ended by a signal removes its new file from the folder it was made
// in, wherever that folder went meanwhile.
TEST_F(Saving, ASignalRemovesTheNewFileFromTheFolderItWasMadeIn) {
    fs::create_directories(File("u/sub"));
    Put("u/sub/out.scr", "old\r\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        InstallSignalHandlers();
        TextWriter writer;
        if (CreateTextWriter(writer, File("u/sub/out.scr")) != 0) _exit(1);
        WriteTextLine(writer, "half");
        if (write(ready[1], "r", 1) != 1) _exit(1);
        pause();
        _exit(2);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    fs::rename(File("u/sub"), File("u/moved"));
    fs::create_directory(File("u/sub"));
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(NamesIn("u/moved"), std::vector<std::string>{"out.scr"});
    EXPECT_EQ(Get("u/moved/out.scr"), "old\r\n");
    EXPECT_TRUE(NamesIn("u/sub").empty());
}

// Leftovers are known by their lock, not by the process number in their name:
// a live save in another process namespace (its number means nothing here)
// keeps its new file; once it is gone, the next save removes the file.
TEST_F(Saving, ALeftoverGoesOnlyOnceNoLiveSaveHoldsItsLock) {
    const std::string leftover = ".out.scr.tack~999999999.abcdefghijkl";
    Put("out.scr", "old\r\n");
    Put(leftover, "a live save's new file");
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(File(leftover).c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], "r", 1) != 1) _exit(1);
        char byte = 0;
        if (read(release[0], &byte, 1) < 0) _exit(1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
        ASSERT_EQ(CommitTextWriter(writer), 0);
    }
    EXPECT_EQ(Get(leftover), "a live save's new file");
    ASSERT_EQ(write(release[1], "g", 1), 1);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    close(ready[0]);
    close(release[1]);
    {
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
        ASSERT_EQ(CommitTextWriter(writer), 0);
    }
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"out.scr"});
}

// A new file holds its lock from the moment it has a name until it stands in
// place, so no other save's removal of leftovers can take it.
TEST_F(Saving, TheNewFileIsLockedWhileTheSaveLives) {
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
    std::vector<std::string> names = scratch.Names();
    ASSERT_EQ(names.size(), 1u);
    int other = open(File(names.front()).c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(CommitTextWriter(writer), 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // the save is over
    close(other);
}

// The way from a name to the file saved: folders, links and ".." as the
// system resolves them, letter case as the DOS rules say, and the DOS errors.
TEST_F(Saving, NamesLeadWhereTheSystemWouldTakeThem) {
    struct Case {
        const char* name;
        int error;
        const char* written;  // the file holding the new text, when no error
    };
    const Case cases[] = {
        {"real/out.scr", 0, "real/out.scr"},
        {"tofolder/out.scr", 0, "real/out.scr"},     // a link to a folder on the way
        {"tonested/../out.scr", 0, "real/out.scr"},  // ".." from where the link leads
        {"REAL/Case.Scr", 0, "real/case.scr"},       // an existing file in another case
        {"real/../real/./out.scr", 0, "real/out.scr"},
        {"toout", 0, "real/out.scr"},  // a link to a file in another folder
        {"missing/out.scr", kErrorPathNotFound, ""},
        {"plain.txt/out.scr", kErrorPathNotFound, ""},  // a file where a folder was wanted
        {"real", kErrorAccessDenied, ""},               // a folder where a file was wanted
        {"real/", kErrorAccessDenied, ""},
        {"real/..", kErrorAccessDenied, ""},
        {"tofolder", kErrorAccessDenied, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch.path);
        fs::create_directories(File("real/nested"));
        Put("plain.txt", "plain\r\n");
        Put("real/case.scr", "old\r\n");
        fs::create_directory_symlink("real", File("tofolder"));
        fs::create_directory_symlink("real/nested", File("tonested"));
        fs::create_symlink("real/out.scr", File("toout"));
        const std::vector<std::string> before = scratch.Names();
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, File(c.name)), c.error);
        if (c.error != 0) {
            EXPECT_EQ(scratch.Names(), before);
            EXPECT_EQ(NamesIn("real"), (std::vector<std::string>{"case.scr", "nested"}));
            continue;
        }
        ASSERT_EQ(WriteTextLine(writer, "new"), 0);
        ASSERT_EQ(CommitTextWriter(writer), 0);
        EXPECT_EQ(Get(c.written), "new\r\n");
        EXPECT_EQ(scratch.Names(), before);  // no file beside the links
    }
}

}  // namespace
}  // namespace tack
