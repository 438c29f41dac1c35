/*
 * Checks the DOS side of file names against a real file system: masks, full paths, lookup that
 * ignores case, and directory listings. The first two tests need no files of their own, while the
 * others create some in a scratch directory through a fixture. Lookups are given paths in the
 * wrong case and must return the spelling found on disk.
 */
#include "platform/paths.h"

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

TEST(MatchesMask, DosWildcardsIgnoringCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // A final ".*" also matches a name without a dot, as in README and NEWS. A "?" needs a
    // character to stand for: NEWS?.DAT takes NEWS1.DAT but not NEWS.DAT.
    const Case cases[] = {
        {"NEWS.SCR", "*.*", true},
        {"README", "*.*", true},
        {"news.scr", "*.SCR", true},
        {"news.txt", "*.SCR", false},
        {"NEWS.DAT", "NEWS.*", true},
        {"NEWS", "NEWS.*", true},
        {"NEWS1.DAT", "NEWS?.DAT", true},
        {"NEWS.DAT", "NEWS?.DAT", false},
        {"a.b.c", "*.c", true},
        {"abc", "a*c", true},
        {"abd", "a*c", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " ~ " + test.mask);
        EXPECT_EQ(MatchesMask(test.name, test.mask), test.matches);
    }
}

TEST(ExpandPath, PutsTheCurrentDirectoryInFrontAndResolvesDots) {
    std::string current = fs::current_path().string();
    EXPECT_EQ(ExpandPath(ToFsPath("news.dat")).bytes, current + "/news.dat");
    EXPECT_EQ(ExpandPath(ToFsPath("a\\b\\..\\C.DAT")).bytes, current + "/a/C.DAT");
    EXPECT_EQ(ExpandPath(ToFsPath("/x/./y/../Z.BAT")).bytes, "/x/Z.BAT");
    // The root has no parent, so ".." stops there and the slash remains.
    EXPECT_EQ(ExpandPath(ToFsPath("/..")).bytes, "/");
}

class PathsOnDisk : public ::testing::Test {
  protected:
    void Put(const std::string& name) const { std::ofstream(path + "/" + name) << "x"; }
    ScopedTempDir scratch{"tack-paths"};
    // Declared after scratch because its initializer reads scratch.path.
    std::string path = scratch.path.string();
};

TEST_F(PathsOnDisk, CaseBlindLookupTakesTheOneEntryThatDiffersInCase) {
    fs::create_directory(path + "/Dir");
    Put("Dir/News.Dat");
    Put("Dir/twin");
    Put("Dir/TWIN");
    // Each part of the path is looked up in turn: DIR becomes Dir, then NEWS.DAT becomes News.Dat
    // inside it.
    EXPECT_EQ(FindCaseBlind(FsPath{path + "/DIR/NEWS.DAT"}).bytes, path + "/Dir/News.Dat");
    EXPECT_EQ(FindCaseBlind(FsPath{path + "/Dir/News.Dat"}).bytes, path + "/Dir/News.Dat");
    // Two entries differ only in case: neither is taken.
    EXPECT_EQ(FindCaseBlind(FsPath{path + "/dir/Twin"}).bytes, path + "/Dir/Twin");
    // A missing file keeps its name as given, in the directory that was found.
    EXPECT_EQ(FindCaseBlind(FsPath{path + "/DIR/new.scr"}).bytes, path + "/Dir/new.scr");
}

// The mask would also fit the hidden file and the directory d.scr, yet both are left out. A link
// to a regular file and a read-only file are listed.
TEST_F(PathsOnDisk, ListsOrdinaryFilesOnly) {
    Put("a.scr");
    Put("B.SCR");
    Put(".hidden.scr");
    Put("c.txt");
    fs::create_directory(path + "/d.scr");
    fs::create_symlink("a.scr", path + "/link.scr");
    Put("ro.scr");
    chmod((path + "/ro.scr").c_str(), 0444);
    std::vector<std::string> names = ListOrdinaryFiles(path, "*.SCR");
    // Sorting is by byte value, so the capital B comes before the small a.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.SCR", "a.scr", "link.scr", "ro.scr"}));
    EXPECT_TRUE(ListOrdinaryFiles(path + "/missing", "*.*").empty());
}

// Each character becomes one byte: the two bytes of é turn into 0x82, and the three of the snowman
// into a single question mark.
TEST_F(PathsOnDisk, NamesTheCodePageCannotSpellShowAQuestionMark) {
    Put("caf\xc3\xa9.txt");       // é is 130
    Put("snow\xe2\x98\x83.txt");  // a snowman is not in the code page
    Put("bad\xff.txt");           // not UTF-8 at all
    std::vector<std::string> names = ListOrdinaryFiles(path, "*.*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad?.txt", "caf\x82.txt", "snow?.txt"}));
}

}  // namespace
}  // namespace tack
