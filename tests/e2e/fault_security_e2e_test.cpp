// Saving in a folder that another user can write or read, on the real
// programs run as root: links planted where the new file will be made lead
// nowhere, the new content of a private file is never readable by anyone
// else, and a replaced file keeps its owner, group, mode, ACL and extended
// attributes. The other user is played with setpriv.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <string>
#include <vector>

#include "fault_support.h"
#include "fault_users.h"

namespace tack::fault {
namespace {

const std::string kSettings =
    "; a batch of a security case\r\n;\r\n/BD\r\n/N\r\nA\r\n/N\r\nA\r\nNEWS.TXT\r\nNEWS.SCR\r\n"
    "/L\r\n \r\n \r\nN\r\n";

pid_t LastProcessId() {
    std::ifstream last("/proc/sys/kernel/ns_last_pid");
    pid_t pid = 0;
    last >> pid;
    return pid;
}

TEST_F(SharedFolder, LinksPlantedAtAThousandLikelyNamesLeaveEveryTargetUntouched) {
    chmod(folder.c_str(), 0777);  // the attacker may write the folder
    fs::path vault = scratch / "vault";
    fs::create_directory(vault);
    const std::string kPrecious = "a file of root's that nobody else may change\n";
    std::vector<fs::path> targets;
    for (const char* name : {"passwd", "shadow", "sudoers"}) {
        targets.push_back(vault / name);
        WriteFile(targets.back(), kPrecious);
        chmod(targets.back().c_str(), 0600);
    }
    WriteFile(folder / "NEWS.DAT", kSettings);
    WriteFile(folder / "NEWS.TXT", "the news\r\n");
    WriteFile(folder / "NEWS.SCR", "the old screen file\r\n");
    chmod((folder / "NEWS.SCR").c_str(), 04777);

    // Links at the new file's likely names for the next thousand process ids
    // (the old pattern, and the new one with a guessed random part), planted
    // by one ln as the other user, so that the ids are still to come. Each
    // leads on to a target through a link of root's own.
    fs::path relays = scratch / "relays";
    fs::create_directory(relays);
    pid_t next = LastProcessId() + 2;
    std::string script = "exec ln -s -t " + folder.string();
    for (pid_t pid = next; pid < next + 1000; ++pid) {
        for (const std::string& name :
             {".NEWS.SCR.tack~" + std::to_string(pid),
              ".NEWS.SCR.tack~" + std::to_string(pid) + ".aaaaaaaaaaaa"}) {
            fs::create_symlink(targets[pid % targets.size()], relays / name);
            script.append(1, ' ').append((relays / name).string());
        }
    }
    ASSERT_EQ(RunAsOtherUser(script, folder), 0);
    std::set<std::string> planted = Names(folder);
    ASSERT_EQ(planted.size(), 2003u);

    for (int run = 0; run < 5; ++run) {
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        EXPECT_EQ(ReadFile(target), kPrecious);
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
    struct stat screen {};
    ASSERT_EQ(lstat((folder / "NEWS.SCR").c_str(), &screen), 0);
    EXPECT_TRUE(S_ISREG(screen.st_mode));
    EXPECT_NE(ReadFile(folder / "NEWS.SCR").find("the news"), std::string::npos);
    // The planted links are the other user's: they stay, and nothing was added.
    EXPECT_EQ(Names(folder), planted);
}

TEST_F(SharedFolder, LeftoversOfOthersAndLinksAreNeverRemoved) {
    chmod(folder.c_str(), 01777);
    WriteFile(folder / "NEWS.DAT", kSettings);
    WriteFile(folder / "NEWS.TXT", "the news\r\n");
    WriteFile(scratch / "kept", "kept\n");
    // Names of leftovers whose process is gone: one a file of the other user,
    // one a link of root's own to a file that must stay.
    const std::string gone = "999999999";
    ASSERT_EQ(RunAsOtherUser("echo theirs > .NEWS.SCR.tack~" + gone + ".abcdefghijkl", folder), 0);
    fs::create_symlink(scratch / "kept", folder / (".NEWS.SCR.tack~" + gone));
    // A leftover of root's own, which goes.
    WriteFile(folder / (".NEWS.SCR.tack~" + gone + ".mnopqrstuvwx"), "half\r\n");

    RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Names(folder), (std::set<std::string>{".NEWS.SCR.tack~" + gone,
                                                    ".NEWS.SCR.tack~" + gone + ".abcdefghijkl",
                                                    "NEWS.DAT", "NEWS.SCR", "NEWS.TXT"}));
    EXPECT_EQ(ReadFile(scratch / "kept"), "kept\n");
}

TEST_F(SharedFolder, ThePrivateFilesNewContentIsNeverReadableByAWatcher) {
    // Others may look into the folder; the screen file is its owner's alone.
    chmod(folder.c_str(), 0755);
    WriteFile(folder / "NEWS.DAT", kSettings);
    std::string secret;
    for (int line = 0; line < 2000; ++line) secret += "SECRET line of a private bulletin\r\n";
    WriteFile(folder / "NEWS.TXT", secret);
    chmod((folder / "NEWS.TXT").c_str(), 0600);
    WriteFile(folder / "NEWS.SCR", "private\r\n");
    chmod((folder / "NEWS.SCR").c_str(), 0600);

    // The watcher opens every file the moment it appears in the folder and
    // reads what is written into it, until the writer is done (a stop file).
    fs::path stop = scratch / "stop";
    fs::path seen = scratch / "seen";
    fs::path watcherProgram = OtherUsersCopy("tack_readwatcher");
    pid_t watcher = StartAsOtherUser(
        "exec " + watcherProgram.string() + " " + folder.string() + " " + stop.string() + " SECRET",
        folder, seen);
    // The writer starts once the watcher watches (it says "ready").
    for (int look = 0; look < 1500 && ReadFile(seen).empty(); ++look) usleep(10000);
    ASSERT_EQ(ReadFile(seen), "ready\n");
    for (int run = 0; run < 200; ++run) {
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    WriteFile(stop, "");
    int status = 0;
    waitpid(watcher, &status, 0);
    EXPECT_EQ(ReadFile(seen), "ready\n0\n");
    struct stat screen {};
    ASSERT_EQ(stat((folder / "NEWS.SCR").c_str(), &screen), 0);
    EXPECT_EQ(screen.st_mode & 07777, 0600u);
}

// An access ACL in the kernel's form: user::rw-, user:1234:rw-, group::r--,
// mask::rw-, other::r--.
std::string SampleAcl() {
    return AccessAcl({{0x01, 6, 0xFFFFFFFF},
                      {0x02, 6, 1234},
                      {0x04, 4, 0xFFFFFFFF},
                      {0x10, 6, 0xFFFFFFFF},
                      {0x20, 4, 0xFFFFFFFF}});
}

std::string Attribute(const fs::path& path, const char* name) {
    char value[512];
    ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

TEST_F(SharedFolder, AReplacedFileKeepsItsOwnerGroupModeAclAndAttributes) {
    WriteFile(folder / "NEWS.DAT", kSettings);
    WriteFile(folder / "NEWS.TXT", "the news\r\n");
    fs::path screen = folder / "NEWS.SCR";
    WriteFile(screen, "the old screen file\r\n");
    ASSERT_EQ(chown(screen.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod(screen.c_str(), 04764), 0);
    const std::string acl = SampleAcl();
    if (setxattr(screen.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(screen.c_str(), "user.origin", "the board", 9, 0) != 0) {
        GTEST_SKIP() << "this file system takes no ACL or attribute: " << std::strerror(errno);
    }
    struct stat before {};
    ASSERT_EQ(stat(screen.c_str(), &before), 0);

    RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    struct stat after {};
    ASSERT_EQ(stat(screen.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_gid, kOtherGroup);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(Attribute(screen, "system.posix_acl_access"), acl);  // group::r-- stays r--
    EXPECT_EQ(Attribute(screen, "user.origin"), "the board");

    // The other user replaces a file of root's that it may write: it cannot
    // keep root as the owner, so the set-id bits go.
    chmod(folder.c_str(), 0777);
    WriteFile(screen, "root's screen file\r\n");
    ASSERT_EQ(chown(screen.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(screen.c_str(), 06666), 0);
    std::string script = otherUsersGenerator.string() + " NEWS";
    ASSERT_EQ(RunAsOtherUser(script, folder), 0);
    ASSERT_EQ(stat(screen.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_NE(ReadFile(screen).find("the news"), std::string::npos);
}

}  // namespace
}  // namespace tack::fault
