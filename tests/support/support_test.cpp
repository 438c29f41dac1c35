// The shared test helpers where a fault would let other tests pass unseen:
// a missing file told from an empty one (ReadRequiredFile rests on it), a
// write that fails said so (the fuzz targets end on it), bytes kept exactly,
// and lines cut at CR LF with an unended last line kept and told apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack {
namespace {

TEST(SupportFiles, BytesGoThroughExactlyAndAFailureIsSaid) {
    ScopedTempDir folder("tack-support");
    ASSERT_FALSE(folder.path.empty());
    const std::string bytes("a\r\nb\0c\x1a\xff\n", 10);
    ASSERT_TRUE(WriteFile(folder.path / "f", bytes));
    EXPECT_EQ(ReadFile(folder.path / "f"), bytes);
    ASSERT_TRUE(WriteFile(folder.path / "f", "short"));  // nothing of the longer bytes is left
    EXPECT_EQ(ReadFile(folder.path / "f"), "short");

    std::string read = "left over";
    EXPECT_FALSE(ReadFile(folder.path / "missing", read));
    EXPECT_EQ(read, "");
    ASSERT_TRUE(WriteFile(folder.path / "empty", ""));
    EXPECT_TRUE(ReadFile(folder.path / "empty", read));
    EXPECT_EQ(read, "");
    EXPECT_FALSE(WriteFile(folder.path / "no folder" / "f", "x"));

    std::filesystem::create_directory(folder.path / "sub");
    ASSERT_TRUE(WriteFile(folder.path / "sub" / "below", "x"));
    ASSERT_TRUE(WriteFile(folder.path / ".hidden", "x"));
    EXPECT_EQ(Names(folder.path), (std::set<std::string>{".hidden", "empty", "f", "sub"}));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{".hidden", "empty", "f", "sub"}));
}

TEST(SupportText, LinesAreCutAtCrLf) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        bool ended;
    };
    const Case cases[] = {
        {"", {}, true},
        {"\r\n", {""}, true},
        {"one\r\ntwo\r\n", {"one", "two"}, true},
        {"one\r\n\r\nthree\r\n", {"one", "", "three"}, true},
        {"one\r\ntwo", {"one", "two"}, false},
        {"a\rb\nc\r\n", {"a\rb\nc"}, true},  // a lone CR or LF ends no line
        {"a\r", {"a\r"}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(Shown(test.bytes));
        EXPECT_EQ(SplitLines(test.bytes), test.lines);
        EXPECT_EQ(EndsWithLineEnd(test.bytes), test.ended);
        if (test.ended) {
            EXPECT_EQ(CrLfLines(test.lines), test.bytes);
        }
    }
}

}  // namespace
}  // namespace tack
