/*
 * Checks on a real directory how the program's own files are found by prefix and suffix and later
 * removed. Found lists them with the first bytes of each, and RemoveOwnFile takes such an entry
 * back, so that a name which has come to mean something else in between is left alone. The cases
 * work through a fixture that gives each test a fresh scratch folder.
 */
#include "platform/ownfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

class OwnFilesTest : public testing::Test {
  protected:
    void SetUp() override { fs::create_directories(directory / "sub"); }
    std::string In(const std::string& name) const { return (directory / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(In(name), std::ios::binary) << bytes;
    }
    // Directory order is unspecified, so the result is sorted by name to be compared. The head is
    // limited to 4 bytes: "first file" gives "firs", and "ab" is returned whole.
    std::vector<OwnFile> Found() const {
        std::vector<OwnFile> files = FindOwnFiles(directory.string() + "/", "page-", ".png", 4);
        std::sort(files.begin(), files.end(),
                  [](const OwnFile& a, const OwnFile& b) { return a.name < b.name; });
        return files;
    }
    ScopedTempDir scratch{"ownfiles"};  // a folder of its own: the cases run side by side
    // Must stay below scratch: members are initialized in the order they are declared, and this
    // one reads scratch.path.
    fs::path directory = scratch.path;
};

TEST_F(OwnFilesTest, FindsTheUsersRegularFilesByTheirNamesWithTheirHeads) {
    Write("page-1.png", "first file");
    Write("page-2.png", "ab");
    Write("page-.png", "");  // prefix and suffix may meet
    Write("page-3.PNG", "other suffix");
    Write("Page-4.png", "other prefix");
    Write("sub/page-5.png", "in a subdirectory");
    fs::create_symlink(In("page-1.png"), In("page-6.png"));
    fs::create_directory(In("page-7.png"));
    // A plain open of a FIFO for reading blocks until a writer comes, so a search that opened it
    // that way would hang here.
    ASSERT_EQ(mkfifo(In("page-8.png").c_str(), 0600), 0);
    Write("page-9.png", "another user's");
    // Giving a file to another user takes root. Without it page-9 remains the user's own and is
    // expected in the list.
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(In("page-9.png").c_str(), 65534, 65534), 0);
    }

    std::vector<std::string> names;
    std::vector<std::string> heads;
    for (const OwnFile& file : Found()) {
        names.push_back(file.name);
        heads.push_back(file.head);
    }
    std::vector<std::string> expected = {"page-.png", "page-1.png", "page-2.png"};
    std::vector<std::string> expectedHeads = {"", "firs", "ab"};
    if (!root) {
        expected.push_back("page-9.png");
        expectedHeads.push_back("anot");
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(heads, expectedHeads);
    EXPECT_TRUE(FindOwnFiles(In("missing"), "page-", ".png", 4).empty());
}

TEST_F(OwnFilesTest, RemovesOnlyTheFileThatWasFound) {
    Write("page-1.png", "one");
    Write("page-2.png", "two");
    Write("page-3.png", "three");
    Write("target", "not to lose");
    std::vector<OwnFile> files = Found();
    ASSERT_EQ(files.size(), 3u);
    // Since they were found: page-2 was replaced by another file, page-3 by a link.
    Write("new", "new two");
    // The new file was written while the old page-2 still existed, so the two cannot share an
    // inode number.
    fs::rename(In("new"), In("page-2.png"));
    fs::remove(In("page-3.png"));
    fs::create_symlink(In("target"), In("page-3.png"));
    for (const OwnFile& file : files) {
        SCOPED_TRACE(file.name);
        // Leaving a changed entry in place also returns 0, so the checks below look at the disk to
        // tell the outcomes apart.
        EXPECT_EQ(RemoveOwnFile(directory.string() + "/", file), 0);
    }
    EXPECT_FALSE(fs::exists(In("page-1.png")));
    EXPECT_TRUE(fs::exists(In("page-2.png")));
    EXPECT_TRUE(fs::is_symlink(In("page-3.png")));
    EXPECT_TRUE(fs::exists(In("target")));
    // Gone already: nothing to do.
    EXPECT_EQ(RemoveOwnFile(directory.string() + "/", files[0]), 0);
}

}  // namespace
}  // namespace tack
