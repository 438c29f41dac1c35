/*
 * Checks the text reader and writer against real files in a temporary directory that the fixture
 * makes for each test. The reading tests write exact bytes, open them and read until the status is
 * no longer kLine, comparing the lines, the end state, the lone line feed note and the error
 * numbers. The copying reader and the view reader are held to the same results. The writing tests
 * go through create, write and commit, and look at the directory before and after: the old file
 * must stand until the commit, and afterwards no extra file may remain. Links, file modes, letter
 * case, leftovers and open descriptors are covered as well.
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

// A fresh directory that the test works in, removed afterwards.
class TempDir : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return scratch.File(name); }
    void Put(const std::string& name, const std::string& bytes) const { scratch.Put(name, bytes); }
    std::string Get(const std::string& name) const { return scratch.Get(name); }
    ScopedTempDir scratch{"tack-textfile"};
    // Must stay declared after scratch: members are initialised in the order of declaration, and
    // this one reads scratch.path.
    std::string path = scratch.path.string();
};

using TextFileReading = TempDir;

// Every line of a file, read as views.
std::vector<std::string> LinesAsViews(const std::string& name) {
    TextReader reader;
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and so work only in
    // functions returning void.
    EXPECT_EQ(OpenTextReader(reader, name), 0);
    std::vector<std::string> lines;
    std::string_view line;
    // A view may point into the read buffer or into this string, and the next read may reuse
    // either, so the loop copies each line before it reads again.
    std::string spill;
    while (ReadTextLineView(reader, line, spill) == ReadStatus::kLine) lines.emplace_back(line);
    EXPECT_TRUE(AtEndOfText(reader));
    return lines;
}

TEST_F(TextFileReading, SplitsLinesAsTheTextRulesSay) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string longLine(300, 'x');
    // Where a Ctrl-Z comes before a letter such as c, the literal is split in two: a hex escape
    // takes in all hex digits that follow, so \x1ac would be one character.
    const std::vector<Case> cases = {
        {"", {}},
        {"abc", {"abc"}},
        {"abc\r\n", {"abc"}},
        {"abc\r\n\r\n", {"abc", ""}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\r\nc", {"a\nb", "c"}},  // a lone LF is an ordinary character
        {"a\r\n\nb", {"a", "\nb"}},    // only the LF right after the CR belongs to it
        {"a\r\nb\x1a"
         "c\r\nd",
         {"a", "b"}},  // Ctrl-Z ends the file
        {"\x1a"
         "abc",
         {}},
        {"a\r\n\x1a", {"a"}},
        {longLine + "\r\nnext", {std::string(255, 'x'), "next"}},
        {std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
    };
    for (const Case& test : cases) {
        // PrintToString shows CR, LF and Ctrl-Z as escapes, and the cut at 40 bytes keeps the
        // 300-character cases from filling the message.
        SCOPED_TRACE(::testing::PrintToString(test.bytes.substr(0, 40)));
        Put("in.txt", test.bytes);
        TextReader reader;
        ASSERT_EQ(OpenTextReader(reader, File("in.txt")), 0);
        std::vector<std::string> lines;
        std::string line;
        while (ReadTextLine(reader, line) == ReadStatus::kLine) lines.push_back(line);
        EXPECT_EQ(lines, test.lines);
        // Holds too when Ctrl-Z ended the text with bytes still behind it, as in the case where c,
        // CR, LF and d follow.
        EXPECT_TRUE(AtEndOfText(reader));
        EXPECT_EQ(LinesAsViews(File("in.txt")), test.lines);
    }
}

// Lines read as views (into the read buffer where they lie whole there) are
// the lines read as copies, wherever the buffer's edges fall: after a CR,
// between CR and LF, before a Ctrl-Z, inside a long line.
TEST_F(TextFileReading, LinesAsViewsAreTheLinesReadAcrossEveryBufferEdge) {
    const std::size_t edge = TextReader::kCapacity;
    std::vector<std::string> texts;
    for (std::size_t length : {0, 1, 2, 3, 50, 254, 255, 256, 300}) {
        std::string text;
        // Each text runs past two buffer lengths. Every third line ends in a lone CR and the
        // others in CR LF, so three lines of length 3 take 4 + 5 + 5 = 14 bytes, and the different
        // lengths bring different parts of a line to the buffer's edges.
        for (int n = 0; text.size() < 2 * edge + 600; ++n) {
            text += std::string(length, static_cast<char>('a' + n % 26)) + (n % 3 ? "\r\n" : "\r");
        }
        texts.push_back(text);
    }
    // With edge - 1 bytes ahead of it, a tail starting with CR LF has the CR as the last byte of
    // one buffer and the LF as the first of the next. The tail x CR LF moves that by one: the CR
    // then opens the second buffer.
    const std::string filler(edge - 1, 'f');  // the next byte is the buffer's last
                                              // clang-format off
    for (std::string tail : {"\r\nb\r\n", "\r\x1a" "b", "x\r\nb", "x\r\x1a" "b", "\x1a" "b",
                             "xy\r\nb", "\r\r\n\nb"}) {
        // clang-format on
        texts.push_back("a\r\n" + filler.substr(3) + tail);
        // Here the long line starts at the first byte of the file. The text added just before has
        // a short line first, and drops three filler bytes for it so that the tail still begins at
        // the same offset.
        texts.push_back(filler + tail);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("text " + std::to_string(i));
        Put("in.txt", texts[i]);
        TextReader reader;
        ASSERT_EQ(OpenTextReader(reader, File("in.txt")), 0);
        // The copying reader gives the expected lines here; its own splitting is checked against
        // written-out results in the test above.
        std::vector<std::string> copies;
        std::string line;
        while (ReadTextLine(reader, line) == ReadStatus::kLine) copies.push_back(line);
        EXPECT_EQ(LinesAsViews(File("in.txt")), copies);
    }
}

TEST_F(TextFileReading, LongLineAcrossBufferRefillsIsCutAt255) {
    std::string bytes(200000, 'z');
    bytes += "\r\nend\r\n";
    Put("long.txt", bytes);
    TextReader reader;
    ASSERT_EQ(OpenTextReader(reader, File("long.txt")), 0);
    std::string line;
    ASSERT_EQ(ReadTextLine(reader, line), ReadStatus::kLine);
    // The other 199745 characters are skipped up to the CR, not handed out as further lines, so
    // the next read must give "end".
    EXPECT_EQ(line, std::string(255, 'z'));
    ASSERT_EQ(ReadTextLine(reader, line), ReadStatus::kLine);
    EXPECT_EQ(line, "end");
    EXPECT_EQ(ReadTextLine(reader, line), ReadStatus::kEnd);
}

TEST_F(TextFileReading, NotesALineFeedThatNoCarriageReturnPrecedes) {
    struct Case {
        std::string bytes;
        bool loneLineFeed;
    };
    // In the cases of about 65536 bytes the length decides: 65535 letters put the CR at offset
    // 65535 and its LF at 65536, so the reader has to remember the CR from one read to the next.
    // With 65536 letters the LF has the same offset but no CR before it.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n\r\n", false},
        {"a\rb\r\r\n", false},
        {"a\nb\n", true},
        {"\nabc\r\n", true},
        {"a\r\n\nb\r\n", true},                                // the second LF stands alone
        {std::string(300, 'x') + "\nnext\r\n", true},          // in the skipped rest of a line
        {std::string((1 << 16) - 1, 'y') + "\r\nend", false},  // CR and LF in two reads
        {std::string(1 << 16, 'y') + "\nend", true},           // a lone LF first in a read
        {"a\r\n\x1a\n", false},  // after the Ctrl-Z that ends the file
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.bytes.substr(0, 40)));
        Put("in.txt", test.bytes);
        TextReader reader;
        ASSERT_EQ(OpenTextReader(reader, File("in.txt")), 0);
        std::string line;
        // The lines themselves don't matter here. The note is looked at after the last one, so it
        // must stay set once a lone LF has been met.
        while (ReadTextLine(reader, line) == ReadStatus::kLine) {
        }
        EXPECT_EQ(reader.loneLineFeed, test.loneLineFeed);
        // The same reader is opened again: after the cases that set the note, this shows that
        // opening clears it.
        ASSERT_EQ(OpenTextReader(reader, File("in.txt")), 0);
        EXPECT_FALSE(reader.loneLineFeed);  // each file anew
    }
}

// The note comes with the line that holds the LF, not before it: the
// generator warns once that line is read, so a run that ends earlier says
// nothing of it.
TEST_F(TextFileReading, NotesTheLoneLineFeedWithTheLineThatHoldsIt) {
    // The third line is 300 x, the LF and "third". The LF lies beyond the 255 characters that are
    // kept, so it can be noted only while the rest of the line is skipped.
    const std::string bytes = "first\r\nsecond\r\n" + std::string(300, 'x') + "\nthird\r\nlast\r\n";
    Put("in.txt", bytes);
    for (bool asViews : {false, true}) {
        SCOPED_TRACE(asViews ? "as views" : "as strings");
        TextReader reader;
        ASSERT_EQ(OpenTextReader(reader, File("in.txt")), 0);
        std::vector<bool> noted;
        std::string line;
        std::string spill;
        std::string_view view;
        while ((asViews ? ReadTextLineView(reader, view, spill) : ReadTextLine(reader, line)) ==
               ReadStatus::kLine) {
            noted.push_back(reader.loneLineFeed);
        }
        // Four lines are read. The third holds the LF, and the fourth is true as well because the
        // note stays set for the rest of the file.
        EXPECT_EQ(noted, (std::vector<bool>{false, false, true, true}));
    }
}

TEST_F(TextFileReading, OpenFailuresGiveDosNumbers) {
    TextReader reader;
    // A missing file in a folder that exists and a missing folder have different numbers, though
    // the system reports both with the same ENOENT.
    EXPECT_EQ(OpenTextReader(reader, File("missing.txt")), kErrorFileNotFound);
    EXPECT_EQ(OpenTextReader(reader, File("nodir/missing.txt")), kErrorPathNotFound);
    EXPECT_EQ(OpenTextReader(reader, path), kErrorAccessDenied);  // a directory
}

TEST_F(TextFileReading, FindsAFileWhoseNameDiffersInCase) {
    fs::create_directory(File("Bulletins"));
    Put("Bulletins/News.Txt", "hello\r\n");
    TextReader reader;
    // The folder and the file both differ in case from what is on disk, and the backslash has to
    // be taken as a separator.
    ASSERT_EQ(OpenTextReader(reader, File("BULLETINS\\NEWS.TXT")), 0);
    std::string line;
    ASSERT_EQ(ReadTextLine(reader, line), ReadStatus::kLine);
    EXPECT_EQ(line, "hello");
}

TEST_F(TextFileReading, ReadFailureAfterOpenIsADiskReadError) {
    // Reading this process's memory at offset 0 fails with an I/O error.
    TextReader reader;
    ASSERT_EQ(OpenTextReader(reader, "/proc/self/mem"), 0);
    std::string line;
    // A failed read must not look like the end of the file: the status is kFailed, and the number
    // for the cause is left in reader.error.
    EXPECT_EQ(ReadTextLine(reader, line), ReadStatus::kFailed);
    EXPECT_EQ(reader.error, kErrorDiskRead);
}

using TextFileWriting = TempDir;

TEST_F(TextFileWriting, WritesLinesWithCrLfOnlyAtCommit) {
    Put("out.scr", "old\r\n");
    {
        // The inner block destroys the writer before the directory is counted, so the count also
        // covers what its destructor leaves behind.
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
        ASSERT_EQ(WriteTextLine(writer, "one"), 0);
        ASSERT_EQ(WriteTextLine(writer, ""), 0);
        EXPECT_EQ(Get("out.scr"), "old\r\n");  // nothing replaced before the commit
        ASSERT_EQ(CommitTextWriter(writer), 0);
    }
    EXPECT_EQ(Get("out.scr"), "one\r\n\r\n");
    // Counts the directory's entries: one means that the new file took the old one's place and no
    // working file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path), fs::directory_iterator{}), 1);
}

TEST_F(TextFileWriting, AnUnfinishedFileLeavesTheOldOneAndNoStrayFile) {
    Put("out.scr", "old\r\n");
    {
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
        // No commit follows. Leaving the block destroys the writer, which has to remove the
        // unfinished file and leave out.scr alone.
        ASSERT_EQ(WriteTextLine(writer, std::string(200000, 'n')), 0);
    }
    EXPECT_EQ(Get("out.scr"), "old\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(path), fs::directory_iterator{}), 1);
}

TEST_F(TextFileWriting, ReplacesTheFileWhoseNameDiffersInCaseKeepingItsMode) {
    Put("News.Dat", "old\r\n");
    chmod(File("News.Dat").c_str(), 0640);
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, File("NEWS.DAT")), 0);
    ASSERT_EQ(WriteTextLine(writer, "new"), 0);
    ASSERT_EQ(CommitTextWriter(writer), 0);
    EXPECT_EQ(Get("News.Dat"), "new\r\n");
    // On a file system that ignores case, NEWS.DAT exists as another name for News.Dat, which is
    // fine. The check fails only when a second, separate file was made.
    EXPECT_FALSE(fs::exists(File("NEWS.DAT")) &&
                 !fs::equivalent(File("NEWS.DAT"), File("News.Dat")));
    struct stat status {};
    ASSERT_EQ(stat(File("News.Dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(TextFileWriting, ASymbolicLinkKeepsPointingAtTheReplacedTarget) {
    Put("real.scr", "old\r\n");
    fs::create_symlink("real.scr", File("link.scr"));
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, File("link.scr")), 0);
    ASSERT_EQ(WriteTextLine(writer, "new"), 0);
    ASSERT_EQ(CommitTextWriter(writer), 0);
    // A rename onto link.scr itself would have put a plain file in place of the link, so the
    // writer has to find the target first and replace that.
    EXPECT_TRUE(fs::is_symlink(File("link.scr")));
    EXPECT_EQ(Get("real.scr"), "new\r\n");
}

TEST_F(TextFileWriting, AFullDeviceIsADiskWriteError) {
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, "/dev/full"), 0);
    // The result is ignored on purpose: the line may still be buffered, so the failure may show
    // only at the commit, which has to report it in either case.
    WriteTextLine(writer, "x");
    EXPECT_EQ(CommitTextWriter(writer), kErrorDiskWrite);
}

TEST_F(TextFileWriting, CreateFailuresGiveDosNumbers) {
    TextWriter writer;
    EXPECT_EQ(CreateTextWriter(writer, File("nodir/out.scr")), kErrorPathNotFound);
    EXPECT_EQ(CreateTextWriter(writer, path), kErrorAccessDenied);
}

TEST_F(TextFileWriting, RemovesANewFileLeftByAKilledRun) {
    Put("out.scr", "old\r\n");
    Put(".out.scr.tack~999999", "half");  // no process has this number
    Put(".out.scr.tack~999999.abcdefghijkl", "half");
    // Shares the prefix and the process number with the names above, but its ending has a hyphen
    // and 10 characters where the removed one has 12 letters. A cleanup that went by the prefix
    // alone would delete it.
    Put(".out.scr.tack~999999.not-random", "a file of the user's");
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
    EXPECT_FALSE(fs::exists(File(".out.scr.tack~999999")));
    EXPECT_FALSE(fs::exists(File(".out.scr.tack~999999.abcdefghijkl")));
    EXPECT_TRUE(fs::exists(File(".out.scr.tack~999999.not-random")));
    // Comes after the checks, which shows that the leftovers are removed by CreateTextWriter and
    // not when the writing ends.
    AbandonTextWriter(writer);
}

TEST_F(TextFileWriting, LinksLeadToTheFileWrittenAndStay) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
        int error;
        const char* written;  // the file that holds the new text, when no error
    };
    // The error cases give an empty name as written. It differs from real.scr, so the last check
    // of the loop also makes sure that a failed create left the old text alone.
    const Case cases[] = {
        {"a chain of two", {{"a.scr", "b.scr"}, {"b.scr", "real.scr"}}, 0, "real.scr"},
        {"dangling", {{"a.scr", "new.scr"}}, 0, "new.scr"},
        {"dangling into a missing folder", {{"a.scr", "gone/new.scr"}}, kErrorPathNotFound, ""},
        {"a loop", {{"a.scr", "b.scr"}, {"b.scr", "a.scr"}}, kErrorPathNotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse the names a.scr and b.scr, and create_symlink throws when a name is
        // taken, so each case starts with an empty directory.
        fs::remove_all(path);
        fs::create_directory(path);
        Put("real.scr", "old\r\n");
        for (const auto& [name, target] : c.links) fs::create_symlink(target, File(name));
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, File("a.scr")), c.error);
        if (c.error == 0) {
            ASSERT_EQ(WriteTextLine(writer, "new"), 0);
            ASSERT_EQ(CommitTextWriter(writer), 0);
            EXPECT_EQ(Get(c.written), "new\r\n");
        }
        for (const auto& [name, target] : c.links) {
            // read_symlink gives the link's own text without following it, so this holds for
            // dangling and looping links too, and it is checked after failed creates as well.
            EXPECT_EQ(fs::read_symlink(File(name)), target) << name;
        }
        if (std::string(c.written) != "real.scr") {
            EXPECT_EQ(Get("real.scr"), "old\r\n");
        }
    }
}

TEST_F(TextFileWriting, TheNameOfAnOpenDescriptorWritesThroughIt) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Both names stand for the same write end. The second round works only if the first commit
    // left ends[1] open.
    for (const std::string& name :
         {"/dev/fd/" + std::to_string(ends[1]), "/proc/self/fd/" + std::to_string(ends[1])}) {
        SCOPED_TRACE(name);
        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, name), 0);
        // A pipe can't be replaced by renaming a new file over it, so the bytes have to go
        // straight to the descriptor.
        EXPECT_TRUE(writer.direct);
        ASSERT_EQ(WriteTextLine(writer, "through"), 0);
        ASSERT_EQ(CommitTextWriter(writer), 0);
        char got[16] = {};
        // Seven letters and CR LF make 9 bytes; the larger buffer would let extra bytes show. The
        // write end is still open here, so a read from an empty pipe would wait and not return 0.
        ASSERT_EQ(read(ends[0], got, sizeof got), 9);
        EXPECT_EQ(std::string(got, 9), "through\r\n");
    }
    close(ends[0]);
    close(ends[1]);
    // A descriptor that is not open is no file.
    TextWriter writer;
    EXPECT_NE(CreateTextWriter(writer, "/dev/fd/999"), 0);
}

TEST_F(TextFileWriting, AnExactNameNeverReplacesAFileThatDiffersInCase) {
    Put("NEWS.TXT", "the input text\r\n");
    TextWriter writer;
    // Without kExact the name would be matched regardless of case and NEWS.TXT replaced, as in the
    // News.Dat test. This test needs a file system that tells the two names apart.
    ASSERT_EQ(CreateTextWriter(writer, FsPath{File("news.txt")}, CreatedName::kExact), 0);
    ASSERT_EQ(WriteTextLine(writer, "exported"), 0);
    ASSERT_EQ(CommitTextWriter(writer), 0);
    EXPECT_EQ(Get("NEWS.TXT"), "the input text\r\n");
    EXPECT_EQ(Get("news.txt"), "exported\r\n");
}

TEST_F(TextFileWriting, TheNewFileIsPrivateUntilItIsWhole) {
    Put("out.scr", "old\r\n");
    chmod(File("out.scr").c_str(), 0644);
    TextWriter writer;
    ASSERT_EQ(CreateTextWriter(writer, File("out.scr")), 0);
    struct stat status {};
    // Asks through the writer's descriptor, which is the new file; the name out.scr still leads to
    // the old one with mode 0644 at this point.
    ASSERT_EQ(fstat(writer.fd, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(CommitTextWriter(writer), 0);
    // After the commit the name leads to the new file, which must have taken over the old mode
    // 0644 in place of its private 0600.
    ASSERT_EQ(stat(File("out.scr").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace tack
