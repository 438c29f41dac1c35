#include "view/door.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

struct DropFileFixture : ::testing::Test {
    ScopedTempDir scratch{"tack-door"};
    fs::path directory = scratch.path;
    void SetUp() override { ASSERT_FALSE(directory.empty()); }
    FsPath Write(const std::string& text) {
        fs::path path = directory / "DOOR32.SYS";
        std::ofstream(path, std::ios::binary) << text;
        return FsPath{path.string()};
    }
};

// The lines as a board writes them: kind, handle, baud, board name, user
// number, real name, alias, level, minutes left, emulation, node.
std::string Door32(const std::string& kind, const std::string& handle,
                   const std::string& minutes, const std::string& emulation,
                   const std::string& end = "\r\n") {
    return kind + end + handle + end + "38400" + end + "Our Board 1.0" + end + "17" + end +
           "Ann Caller" + end + "ann" + end + "30" + end + minutes + end + emulation + end + "3" +
           end;
}

TEST_F(DropFileFixture, GoodFilesInEveryLineEnd) {
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        DropFile dropFile;
        std::string reason;
        ASSERT_TRUE(ReadDropFile(Write(Door32("2", "7", "42", "1", end)), dropFile, reason))
            << reason;
        EXPECT_EQ(dropFile.kind, ConnectionKind::kTelnet);
        EXPECT_EQ(dropFile.handle, 7);
        EXPECT_EQ(dropFile.minutesLeft, 42);
        EXPECT_EQ(dropFile.emulation, 1);
        EXPECT_EQ(dropFile.node, 3);
    }
    // The last line may lack its end, and lines after the eleventh are the board's own.
    DropFile dropFile;
    std::string reason;
    std::string text = Door32("0", "0", "5", "2");
    text.erase(text.size() - 2);
    EXPECT_TRUE(ReadDropFile(Write(text), dropFile, reason)) << reason;
    EXPECT_TRUE(ReadDropFile(Write(Door32(" 0", "0 ", "5", "2") + "extra\r\n"), dropFile, reason))
        << reason;
    EXPECT_EQ(dropFile.kind, ConnectionKind::kLocal);
}

TEST_F(DropFileFixture, EachBadFormHasItsReason) {
    struct Case {
        const char* what;
        std::string text;
        std::string reason;  // a part of it
    } cases[] = {
        {"empty", "", "has 0 lines"},
        {"ten lines", Door32("2", "7", "42", "1").substr(0, Door32("2", "7", "42", "1").rfind("3")),
         "has 10 lines"},
        {"kind not a number", Door32("telnet", "7", "42", "1"), "line 1"},
        {"kind 3", Door32("3", "7", "42", "1"), "no connection kind"},
        {"handle not a number", Door32("2", "x7", "42", "1"), "line 2"},
        {"minutes not a number", Door32("2", "7", "", "1"), "line 9"},
        {"emulation not a number", Door32("2", "7", "42", "ANSI"), "line 10"},
        {"a number too large", Door32("2", "99999999999", "42", "1"), "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropFile dropFile;
        std::string reason;
        EXPECT_FALSE(ReadDropFile(Write(c.text), dropFile, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
    DropFile dropFile;
    std::string reason;
    EXPECT_FALSE(ReadDropFile(FsPath{(directory / "MISSING.SYS").string()}, dropFile, reason));
    EXPECT_NE(reason.find("cannot read"), std::string::npos) << reason;
    EXPECT_FALSE(ReadDropFile(FsPath{directory.string()}, dropFile, reason));
}

}  // namespace
}  // namespace tack
