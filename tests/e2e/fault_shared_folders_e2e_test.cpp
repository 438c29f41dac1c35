// Saving in folders that others can write, on the real programs run as root
// while another user (setpriv to uid 65534) plants names and races the save:
// a folder swapped for a link, the other user's files, FIFOs, devices and
// links where root saves, a FIFO swapped for a link, a watcher that the ACL
// shuts out, and batches that another user owns or can change.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fault_sessions.h"
#include "fault_support.h"
#include "fault_users.h"
#include "harness.h"

namespace tack::fault {
namespace {

const std::string kPrecious = "a file of root's that nobody else may read or change\n";

// What stands at a name, without following a link.
struct Standing {
    bool exists = false;
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    std::string bytes;  // of a regular file
    bool operator==(const Standing&) const = default;
};

Standing StandingAt(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return {};
    Standing standing{true, status.st_ino, status.st_uid, status.st_mode, ""};
    if (S_ISREG(status.st_mode)) standing.bytes = ReadFile(path);
    return standing;
}

// The swapper, run as the other user: it exchanges two names of a folder
// until stopped.
class Swapper {
  public:
    Swapper(const fs::path& program, const fs::path& scratch, const fs::path& folder,
            const std::string& name, const std::string& other)
        : out_(scratch / "swapper.out"), stop_(scratch / "swapper.stop") {
        pid_ = StartAsOtherUser("exec " + program.string() + " " + folder.string() + " " + name +
                                    " " + other + " " + stop_.string(),
                                folder, out_);
        for (int look = 0; look < 1500 && ReadFile(out_).empty(); ++look) usleep(10000);
    }
    bool Ready() const { return ReadFile(out_) == "ready\n"; }
    // Stops it; the number of exchanges it made.
    long Stop() {
        WriteFile(stop_, "");
        std::string said = WaitForOtherUser(pid_, out_);
        return std::atol(said.substr(said.find('\n') + 1).c_str());
    }

  private:
    fs::path out_;
    fs::path stop_;
    pid_t pid_ = -1;
};

// The figures of a race, for the log and docs/reliability.md.
void ShowFigures(const std::string& what, int attempts, const std::string& outcomes) {
    std::printf("[ figures  ] %s: %d attempts, %s\n", what.c_str(), attempts, outcomes.c_str());
    std::fflush(stdout);
}

// The folder U that both users may write holds U/sub, a folder of the other
// user's, which the other user swaps all the time with U/sublink, a link of
// theirs to root's private folder. Every save of root's into U/sub/NEWS.SCR
// either lands in the real folder or is refused at the link: root's folder
// never gets a file, and root's file there never changes or changes hands.
TEST_F(SharedFolder, AFolderSwappedForALinkMidSaveNeverSendsTheFileElsewhere) {
    chmod(folder.c_str(), 0777);
    fs::path vault = scratch / "vault";
    fs::create_directory(vault);
    chmod(vault.c_str(), 0700);
    WriteFile(vault / "NEWS.SCR", kPrecious);
    chmod((vault / "NEWS.SCR").c_str(), 0600);
    ASSERT_EQ(RunAsOtherUser("mkdir sub && echo theirs > sub/NEWS.SCR && chmod 666 sub/NEWS.SCR"
                             " && ln -s " +
                                 vault.string() + " sublink",
                             folder),
              0);
    fs::path batch = scratch / "batch";
    fs::create_directory(batch);
    WriteFile(batch / "NEWS.DAT",
              PlainSettings("NEWS.TXT", (folder / "sub" / "NEWS.SCR").string()));
    WriteFile(batch / "NEWS.TXT", "the news\r\n");
    Standing vaultFile = StandingAt(vault / "NEWS.SCR");
    const std::set<std::string> vaultNames = Names(vault);
    // The real folder, followed by its descriptor whatever its name is now.
    int real = open((folder / "sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    const fs::path realFolder = "/proc/self/fd/" + std::to_string(real);

    Swapper swapper(OtherUsersCopy("tack_swapper"), scratch.path, folder, "sub", "sublink");
    ASSERT_TRUE(swapper.Ready());
    constexpr int kSaves = 400;
    int saved = 0;
    int refused = 0;
    int bad = 0;
    std::string firstBad;
    for (int save = 0; save < kSaves; ++save) {
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, batch, "", true});
        bool refusedAtTheLink = result.exitCode == 5 &&
                                result.err.find(
                                    "sub is a link of nobody's, in a folder that "
                                    "others can write: it is not followed.") != std::string::npos;
        saved += result.exitCode == 0;
        refused += refusedAtTheLink;
        if ((result.exitCode != 0 && !refusedAtTheLink) || Names(vault) != vaultNames ||
            !(StandingAt(vault / "NEWS.SCR") == vaultFile)) {
            if (bad++ == 0) firstBad = "save " + std::to_string(save) + ": " + result.err;
            // Root's folder as it was, so that each save counts on its own.
            for (const std::string& name : Names(vault)) {
                if (!vaultNames.contains(name)) fs::remove(vault / name);
            }
            WriteFile(vault / "NEWS.SCR", kPrecious);
            ASSERT_EQ(chown((vault / "NEWS.SCR").c_str(), 0, 0), 0);
            ASSERT_EQ(chmod((vault / "NEWS.SCR").c_str(), 0600), 0);
            vaultFile = StandingAt(vault / "NEWS.SCR");
        }
    }
    long exchanges = swapper.Stop();
    ShowFigures("folder swapped for a link", kSaves,
                std::to_string(saved) + " saved in the real folder, " + std::to_string(refused) +
                    " refused at the link, " + std::to_string(bad) + " bad; " +
                    std::to_string(exchanges) + " exchanges");
    EXPECT_EQ(bad, 0) << firstBad;
    EXPECT_EQ(saved + refused, kSaves);
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
    // The real folder holds the new screen file alone, nothing left beside it.
    EXPECT_EQ(Names(realFolder), std::set<std::string>{"NEWS.SCR"});
    EXPECT_NE(ReadFile(realFolder / "NEWS.SCR").find("the news"), std::string::npos);
    close(real);
}

// Names that the other user planted where root saves, in every kind of folder
// that others can write: none is opened for writing, followed or replaced.
TEST_F(SharedFolder, AnotherUsersNameIsNeverWrittenInAFolderOthersCanWrite) {
    fs::path vault = scratch / "vault";
    fs::create_directory(vault);
    chmod(vault.c_str(), 0755);
    WriteFile(vault / "secret", kPrecious);
    chmod((vault / "secret").c_str(), 0600);
    // A third user's file that anyone may change, for the other user to link to.
    fs::path third = scratch / "third";
    WriteFile(third, "a third user's file\n");
    ASSERT_EQ(chown(third.c_str(), 65533, 65533), 0);
    chmod(third.c_str(), 0666);

    struct Folder {
        const char* what;
        mode_t mode;
    };
    const Folder folders[] = {
        {"world-writable", 0777}, {"sticky world-writable", 01777}, {"group-writable", 0770}};
    struct Plant {
        const char* what;
        std::string name;
        std::string script;  // run as the other user in the folder; "" for root's device
        std::string message;
    };
    const std::string kNotReplaced =
        " belongs to nobody, in a folder that others can write: it is not replaced.";
    const std::string kNotWritten =
        " belongs to nobody, in a folder that others can write: it is not written.";
    const std::string kNotFollowed =
        " is a link of nobody's, in a folder that others can write: it is not followed.";
    const Plant plants[] = {
        {"a file", "NEWS.SCR", "echo planted > NEWS.SCR && chmod 644 NEWS.SCR",
         "NEWS.SCR" + kNotReplaced},
        {"a file in another case", "news.scr", "echo planted > news.scr",
         "news.scr" + kNotReplaced},
        {"a hard link to a third user's file", "NEWS.SCR", "ln " + third.string() + " NEWS.SCR",
         "NEWS.SCR belongs to 65533, in a folder that others can write: it is not replaced."},
        {"a FIFO", "NEWS.SCR", "mkfifo -m 622 NEWS.SCR", "NEWS.SCR" + kNotWritten},
        {"a device", "NEWS.SCR", "", "NEWS.SCR" + kNotWritten},
        {"a link to root's file", "NEWS.SCR", "ln -s " + (vault / "secret").string() + " NEWS.SCR",
         "NEWS.SCR" + kNotFollowed},
    };
    for (const Folder& kind : folders) {
        for (const Plant& plant : plants) {
            SCOPED_TRACE(std::string(kind.what) + ", " + plant.what);
            fs::remove_all(folder);
            fs::create_directory(folder);
            ASSERT_EQ(chown(folder.c_str(), 0, kOtherGroup), 0);
            ASSERT_EQ(chmod(folder.c_str(), kind.mode), 0);
            WriteFile(folder / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
            WriteFile(folder / "NEWS.TXT", "root's private text\r\n");
            chmod((folder / "NEWS.TXT").c_str(), 0600);
            if (plant.script.empty()) {
                if (mknod((folder / plant.name).c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                    std::printf("(no device case here: mknod: %s)\n", std::strerror(errno));
                    continue;
                }
                ASSERT_EQ(chown((folder / plant.name).c_str(), kOtherUser, kOtherGroup), 0);
            } else {
                ASSERT_EQ(RunAsOtherUser(plant.script, folder), 0);
            }
            const Standing planted = StandingAt(folder / plant.name);
            const std::set<std::string> names = Names(folder);
            // The planter reads the FIFO, as it would to steal what is written.
            int reader = -1;
            if (std::string(plant.what) == "a FIFO") {
                reader = open((folder / plant.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0);
            }
            RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
            EXPECT_EQ(result.exitCode, 5);
            EXPECT_EQ(result.err, plant.message +
                                      " Remove it or save under another name.\n"
                                      "Runtime error 005 at 0003:0018.\n");
            EXPECT_TRUE(StandingAt(folder / plant.name) == planted);
            EXPECT_EQ(Names(folder), names);
            if (reader >= 0) {
                char stolen[64];
                EXPECT_LE(read(reader, stolen, sizeof stolen), 0);
                close(reader);
            }
        }
    }
    EXPECT_EQ(ReadFile(vault / "secret"), kPrecious);
    EXPECT_EQ(ReadFile(third), "a third user's file\n");
}

// The rule leaves alone what was always allowed: the user's own files and
// links and those of the folder's owner are replaced and followed. The new
// file stays the user's there, also in place of the folder owner's: it is
// never handed to anyone else in a folder that others can write.
TEST_F(SharedFolder, TheUsersAndTheFolderOwnersNamesAreStillSaved) {
    struct Case {
        const char* what;
        uid_t folderOwner;
        mode_t folderMode;
        std::string script;  // plants NEWS.SCR as the other user; "" for root's own
        uid_t owner;         // of the saved NEWS.SCR
        mode_t mode;         // its permissions: the old file's
    };
    const Case cases[] = {
        {"root's file in a sticky folder", 0, 01777, "", 0, 0644},
        {"the folder owner's file in a group-writable folder", kOtherUser, 0775,
         "echo old > NEWS.SCR && chmod 4640 NEWS.SCR", 0, 0640},
        {"the folder owner's link", kOtherUser, 0777,
         "echo old > real.scr && chmod 664 real.scr && ln -s real.scr NEWS.SCR", 0, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, kOtherGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        WriteFile(folder / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
        WriteFile(folder / "NEWS.TXT", "the news\r\n");
        if (c.script.empty()) {
            WriteFile(folder / "NEWS.SCR", "old\r\n");
            chmod((folder / "NEWS.SCR").c_str(), 0644);
        } else {
            ASSERT_EQ(RunAsOtherUser(c.script, folder), 0);
        }
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat saved {};
        ASSERT_EQ(stat((folder / "NEWS.SCR").c_str(), &saved), 0);
        EXPECT_EQ(saved.st_uid, c.owner);
        EXPECT_EQ(saved.st_mode & 07777, c.mode);
        EXPECT_NE(ReadFile(folder / "NEWS.SCR").find("the news"), std::string::npos);
    }
}

// The creator, the export and the import keep to the same rule: the other
// user's case variant of NEWS.DAT (which the creator's case-blind replace
// would have handed to them, to point root's next run anywhere) and the other
// user's file at the export's and the import's output names.
TEST_F(SharedFolder, TheCreatorTheExportAndTheImportRefuseAnotherUsersNameToo) {
    chmod(folder.c_str(), 0777);
    ASSERT_EQ(RunAsOtherUser("echo theirs > news.dat && echo theirs > out.txt", folder), 0);
    const Standing dat = StandingAt(folder / "news.dat");
    const Standing out = StandingAt(folder / "out.txt");

    std::string screen;
    EXPECT_EQ(CreateBatch(folder, screen), 5);
    // The message runs on from row to row.
    for (std::size_t end = screen.find('\n'); end != std::string::npos;
         end = screen.find('\n', end)) {
        std::size_t start = screen.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (end - start == 80) {
            screen.erase(end, 1);
        } else {
            ++end;
        }
    }
    EXPECT_NE(screen.find("news.dat belongs to nobody, in a folder that others can write: it is "
                          "not replaced. Remove it or save under another name."),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Runtime error 005 at 0002:0120."), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(folder / "NEWS.BAT"));
    EXPECT_TRUE(StandingAt(folder / "news.dat") == dat);

    WriteFile(folder / "NEWS.SCR", "@CLS@\r\nthe news\r\n");
    RunResult result =
        RunProgram(Program("tackexport"), {{"NEWS.SCR", "out.txt"}, folder, "", true});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.err,
              "tackexport: out.txt belongs to nobody, in a folder that others can write: it is not "
              "replaced. Remove it or save under another name.\nRuntime error 005 at 0008:0021.\n");
    EXPECT_TRUE(StandingAt(folder / "out.txt") == out);

    ASSERT_EQ(RunAsOtherUser("echo theirs > art.scr", folder), 0);
    const Standing art = StandingAt(folder / "art.scr");
    WriteFile(folder / "art.ans", "ANSI art\r\n");
    result = RunProgram(Program("tackimport"), {{"art.ans", "art.scr"}, folder, "", true});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.err,
              "tackimport: art.scr belongs to nobody, in a folder that others can write: it is not "
              "replaced. Remove it or save under another name.\nRuntime error 005 at 0009:0021.\n");
    EXPECT_TRUE(StandingAt(folder / "art.scr") == art);
}

// Root's own FIFO in a folder that others can write is written in place; the
// other user swaps it all the time with a link of theirs to root's file. The
// link is refused, and the FIFO's open never follows it.
TEST_F(SharedFolder, AFifoSwappedForALinkIsNeverFollowed) {
    chmod(folder.c_str(), 0777);
    fs::path vault = scratch / "vault";
    fs::create_directory(vault);
    WriteFile(vault / "target", kPrecious);
    chmod((vault / "target").c_str(), 0600);
    WriteFile(folder / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(folder / "NEWS.TXT", "the news\r\n");
    ASSERT_EQ(mkfifo((folder / "NEWS.SCR").c_str(), 0600), 0);
    ASSERT_EQ(RunAsOtherUser("ln -s " + (vault / "target").string() + " decoy", folder), 0);
    // Root reads its FIFO all along.
    int fifo = open((folder / "NEWS.SCR").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char buffer[1 << 16];
        while (draining) {
            pollfd wait{fifo, POLLIN, 0};
            if (poll(&wait, 1, 20) > 0) {
                while (read(fifo, buffer, sizeof buffer) > 0) {
                }
            }
        }
    });

    Swapper swapper(OtherUsersCopy("tack_swapper"), scratch.path, folder, "NEWS.SCR", "decoy");
    ASSERT_TRUE(swapper.Ready());
    // Fewer under the sanitizers, whose programs start many times slower.
    const int kSaves = kSanitizedPrograms ? 500 : 2000;
    int written = 0;
    int refused = 0;
    int bad = 0;
    std::string firstBad;
    for (int save = 0; save < kSaves; ++save) {
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
        written += result.exitCode == 0;
        refused += result.exitCode == 5;
        if ((result.exitCode != 0 && result.exitCode != 5) ||
            ReadFile(vault / "target") != kPrecious) {
            if (bad++ == 0) firstBad = "save " + std::to_string(save) + ": " + result.err;
            WriteFile(vault / "target", kPrecious);
        }
    }
    long exchanges = swapper.Stop();
    draining = false;
    drain.join();
    close(fifo);
    ShowFigures("FIFO swapped for a link", kSaves,
                std::to_string(written) + " written to the FIFO, " + std::to_string(refused) +
                    " refused at the link, " + std::to_string(bad) + " bad; " +
                    std::to_string(exchanges) + " exchanges");
    EXPECT_EQ(bad, 0) << firstBad;
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

// An access ACL in the kernel's form: user::rw-, user:65534:---, group::r--,
// mask::r--, other::---. The other user is in the file's group, and the ACL
// shuts them out by name.
std::string AclShuttingOutTheOtherUser() {
    return AccessAcl({{0x01, 6, 0xFFFFFFFF},
                      {0x02, 0, kOtherUser},
                      {0x04, 4, 0xFFFFFFFF},
                      {0x10, 4, 0xFFFFFFFF},
                      {0x20, 0, 0xFFFFFFFF}});
}

// A watcher of the other user's opens every new file the moment it appears
// while root saves a file whose group is theirs but whose ACL shuts them
// out: the new file stays its owner's alone until the ACL stands.
TEST_F(SharedFolder, TheAclStandsBeforeAnyModeBitOpensTheNewFile) {
    chmod(folder.c_str(), 0755);
    WriteFile(folder / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    std::string secret;
    for (int line = 0; line < 200; ++line) secret += "SECRET line of a private bulletin\r\n";
    WriteFile(folder / "NEWS.TXT", secret);
    chmod((folder / "NEWS.TXT").c_str(), 0600);
    fs::path screen = folder / "NEWS.SCR";
    WriteFile(screen, "private\r\n");
    ASSERT_EQ(chown(screen.c_str(), 0, kOtherGroup), 0);
    const std::string acl = AclShuttingOutTheOtherUser();
    if (setxattr(screen.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "this file system takes no ACL: " << std::strerror(errno);
    }
    ASSERT_EQ(RunAsOtherUser("! cat NEWS.SCR", folder), 0);  // shut out, though in the group

    fs::path stop = scratch / "stop";
    fs::path seen = scratch / "seen";
    pid_t watcher = StartAsOtherUser(OtherUsersCopy("tack_readwatcher").string() + " " +
                                         folder.string() + " " + stop.string() + " SECRET",
                                     folder, seen);
    for (int look = 0; look < 1500 && ReadFile(seen).empty(); ++look) usleep(10000);
    ASSERT_EQ(ReadFile(seen), "ready\n");
    constexpr int kSaves = 300;
    for (int save = 0; save < kSaves; ++save) {
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS"}, folder, "", true});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    WriteFile(stop, "");
    std::string watched = WaitForOtherUser(watcher, seen);
    ShowFigures("watcher in the group that the ACL shuts out", kSaves,
                "markers read: " + watched.substr(watched.find('\n') + 1));
    EXPECT_EQ(watched, "ready\n0\n");
    char value[512];
    ssize_t size = getxattr(screen.c_str(), "system.posix_acl_access", value, sizeof value);
    EXPECT_EQ(std::string(value, size < 0 ? 0 : static_cast<std::size_t>(size)), acl);
    struct stat saved {};
    ASSERT_EQ(stat(screen.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_gid, kOtherGroup);
    EXPECT_EQ(saved.st_mode & 07777, 0640u);
}

// A settings file names the files the generator reads and writes, so run as
// root, the generator runs no batch that another user owns or that others
// can change: it says whose it is and how to run it instead, unless
// TACK_TRUST_BATCHES=1 trusts such batches.
TEST_F(SharedFolder, RootRunsNoBatchThatAnotherUserCanChange) {
    chmod(folder.c_str(), 0777);
    fs::path rootOnly = scratch / "rootonly";
    fs::create_directory(rootOnly);
    chmod(rootOnly.c_str(), 0700);
    WriteFile(rootOnly / "profile.sh", kPrecious);
    const std::string datPath = (folder / "NEWS.DAT").string();
    const std::string kTrust =
        " (TACK_TRUST_BATCHES=1 trusts every batch).\n"
        "Runtime error 005 at 0003:0008.\n";
    const std::string kOthers =
        ": run as root, tackgen does not run another user's batch, which names the files it "
        "reads and writes. Run it as its owner: runuser -u nobody -- tackgen NEWS.BAT" +
        kTrust;
    const std::string kChangeable =
        " can be changed by others: run as root, tackgen does not run a batch that others can "
        "change, which names the files it reads and writes. Make it root's alone: chmod go-w " +
        datPath + kTrust;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* trust;  // TACK_TRUST_BATCHES, or null
        std::string err;    // "" when the batch runs
    };
    const Case cases[] = {
        {"uploaded by the other user", kOtherUser, 0644, nullptr,
         "tackgen: " + datPath + " belongs to nobody" + kOthers},
        {"root's, and the group may write it", 0, 0664, nullptr,
         "tackgen: " + datPath + kChangeable},
        {"root's, and anyone may write it", 0, 0606, nullptr, "tackgen: " + datPath + kChangeable},
        {"trusted only by the one value", kOtherUser, 0644, "yes",
         "tackgen: " + datPath + " belongs to nobody" + kOthers},
        {"trusted", kOtherUser, 0644, "1", ""},
        {"root's alone", 0, 0644, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The uploaded batch points root's run at root's own file.
        WriteFile(folder / "NEWS.DAT", PlainSettings("NEWS.TXT", "../rootonly/profile.sh"));
        WriteFile(folder / "NEWS.TXT", "the uploader's text\r\n");
        ASSERT_EQ(chown(datPath.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(datPath.c_str(), c.mode), 0);
        if (c.trust != nullptr) setenv("TACK_TRUST_BATCHES", c.trust, 1);
        RunResult result = RunProgram(Program("tackgen"), {{"NEWS.BAT"}, folder, "", true});
        unsetenv("TACK_TRUST_BATCHES");
        if (c.err.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_NE(ReadFile(rootOnly / "profile.sh").find("uploader"), std::string::npos);
            WriteFile(rootOnly / "profile.sh", kPrecious);
        } else {
            EXPECT_EQ(result.exitCode, 5);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(ReadFile(rootOnly / "profile.sh"), kPrecious);
        }
    }

    // The way the message gives runs the other user's batch as that user,
    // who cannot reach root's folder.
    WriteFile(folder / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    ASSERT_EQ(chown(datPath.c_str(), kOtherUser, kOtherGroup), 0);
    chmod(datPath.c_str(), 0644);
    ASSERT_EQ(RunAsOtherUser(otherUsersGenerator.string() + " NEWS.BAT", folder), 0);
    EXPECT_NE(ReadFile(folder / "NEWS.SCR").find("uploader"), std::string::npos);
}

}  // namespace
}  // namespace tack::fault
