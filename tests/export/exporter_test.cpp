/*
 * Runs complete exports into a directory of the test's own and checks the files, the report and
 * the exit code. Tests go through Run, which reads the words with ReadExportArguments and passes
 * the options on to RunExport. Much of the code concerns numbered pages: their names, the removal
 * of pages from earlier exports, drawing on several threads, and failures part of the way through.
 * The rest covers the SAUCE record, outputs that are the input itself, and messages. Several tests
 * export repeatedly into the same directory, and there the order of the runs is part of the check.
 */
#include "export/exporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/numberedpages.h"
#include "export/pngform.h"
#include "pagecheck.h"
#include "support/requiredfile.h"

namespace tack {
namespace {

namespace fs = std::filesystem;
using testing_export::FixturePath;
using testing_export::NumberedLines;
using testing_export::WriteScreenFile;

// The helpers share two members with the tests. directory is where the outputs go, and report
// holds the text of the latest Run alone, so it has to be checked before the next one.
class RunExportTest : public testing::Test {
  protected:
    // The test's name is part of the path, so tests of this class do not share files. What an
    // interrupted run left there is removed first, because several tests compare the complete list
    // of names.
    void SetUp() override {
        directory = ProcessTempDir().path /
                    ("export_" +
                     std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure to delete instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    std::string In(const std::string& name) const { return (directory / name).string(); }

    // Returns the exit code of the export and leaves its messages in report. The thread count is
    // set on the options directly, for tests whose result depends on it. The arguments must be
    // acceptable to the reader; this is an EXPECT because an ASSERT can stand just in functions
    // that return void.
    int Run(std::vector<std::string> arguments, int threads = 0) {
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(arguments, options), "");
        options.drawingThreads = threads;
        report.clear();
        return RunExport(options, report);
    }

    // A bulletin of pages pages (24 lines each, the last one line).
    std::string Bulletin(int pages) {
        // One line past a full page opens the next page: 13 pages take 24 * 12 + 1 = 289 lines.
        // pages must be at least 1. The file lies outside directory, so it does not turn up in
        // Names.
        return WriteScreenFile(std::to_string(pages) + "pages.scr",
                               NumberedLines(kLinesPerPause * (pages - 1) + 1));
    }

    // A directory iterator promises no order, so the names are sorted before they are compared.
    // Subdirectories and links are listed too, but not what lies inside them.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path directory;
    std::string report;
};

TEST_F(RunExportTest, PngPagesNumberedWithTheDigitsOfTheCount) {
    struct CountCase {
        std::string screenFile;
        std::vector<std::string> names;
    };
    // The counts rise from 1 to 2 to 13 under the same output name. The step to 13 widens the
    // numbers to two digits, so one-1.png and one-2.png are then left over and have to go.
    const CountCase cases[] = {
        {FixturePath("clear80.scr"), {"one-1.png"}},
        {FixturePath("news.scr"), {"one-1.png", "one-2.png"}},
        {Bulletin(13),
         {"one-01.png", "one-02.png", "one-03.png", "one-04.png", "one-05.png", "one-06.png",
          "one-07.png", "one-08.png", "one-09.png", "one-10.png", "one-11.png", "one-12.png",
          "one-13.png"}},
    };
    for (const CountCase& test : cases) {
        SCOPED_TRACE(test.screenFile);
        ASSERT_EQ(Run({test.screenFile, In("one.png")}), 0) << report;
        EXPECT_EQ(Names(), test.names);  // the pages of the run before are gone
        for (const std::string& name : test.names) {
            std::string png = ReadRequiredFile(In(name));
            // The mark inside the image is what tells a later export that a page is its own; the
            // next test depends on it.
            EXPECT_TRUE(HasExportMark(png)) << name;
            PngImage image;
            ASSERT_TRUE(ReadPngImage(png, image)) << name;
            // A screen of 80 by 25 characters in cells of 8 by 16 dots gives 640 by 400 at scale
            // 1.
            EXPECT_EQ(image.width, 640);
            EXPECT_EQ(image.height, 400);
        }
    }
}

TEST_F(RunExportTest, PagesOfAnEarlierExportThatWereNotWrittenAgainAreRemoved) {
    // Thirteen pages are named x-01 to x-13. The two-page export further down writes x-1 and x-2,
    // so none of the thirteen is written again and they all have to go.
    ASSERT_EQ(Run({Bulletin(13), In("x.png")}), 0) << report;
    // The bytes of a real page. Files filled with them carry the export's mark, so they can be
    // spared just for their name, kind or owner.
    std::string marked = ReadRequiredFile(In("x-01.png"));
    fs::create_directories(directory / "elsewhere");
    std::ofstream(In("elsewhere/kept.png"), std::ios::binary) << marked;
    // Names like pages that are not pages the export made, or not the user's to lose.
    std::vector<std::string> others = {"x-14.png", "x-15.png", "x-16.png", "x-17.png", "X-05.png",
                                       "x-05.PNG", "x-3a.png", "x-.png",   "x-07.txt", "y-02.png"};
    // The opposite case: the name fits a page, but the content has no mark.
    std::ofstream(In("x-14.png"), std::ios::binary) << "the user's own picture";
    fs::create_symlink(In("elsewhere/kept.png"), In("x-15.png"));  // a link to a marked page
    fs::create_directory(In("x-17.png"));
    // From X-05.png on, the names differ from a page's in one point: the case of the base name or
    // the extension, a letter in the number, no number, another extension, or another base name.
    for (std::size_t i = 4; i < others.size(); ++i) {
        std::ofstream(In(others[i]), std::ios::binary) << marked;
    }
    std::ofstream(In("x-16.png"), std::ios::binary) << marked;
    // Giving a file to another owner takes root. For other users the file would remain their own
    // marked page and be removed by the export, so it is taken out of the list and the directory.
    if (geteuid() == 0) {
        // Another user's page-like image in a directory both may write.
        ASSERT_EQ(chown(In("x-16.png").c_str(), 65534, 65534), 0);
    } else {
        others.erase(std::find(others.begin(), others.end(), "x-16.png"));
        fs::remove(In("x-16.png"));
    }

    ASSERT_EQ(Run({FixturePath("news.scr"), In("x.png")}), 0) << report;
    std::vector<std::string> expected = others;
    // The directory elsewhere is listed because it lies beside the pages. None of the names with
    // two digits from the first export is added.
    expected.insert(expected.end(), {"elsewhere", "x-1.png", "x-2.png"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    // Neither the link nor the page it points to may be removed.
    EXPECT_EQ(ReadRequiredFile(In("elsewhere/kept.png")), marked);
    EXPECT_EQ(ReadRequiredFile(In("x-14.png")), "the user's own picture");

    // The same export again: its own pages are replaced, nothing else goes.
    ASSERT_EQ(Run({FixturePath("news.scr"), In("x.png")}), 0) << report;
    EXPECT_EQ(Names(), expected);
}

// What killed runs left beside the pages is cleared once for all pages: the
// new files of page names whose lock nobody holds, also of a name so long
// that the new file's name keeps only its start; nothing that a live save
// holds (whatever process number its name has) and nothing beside other names.
TEST_F(RunExportTest, NewFilesThatKilledRunsLeftBesideThePagesAreRemoved) {
    // The child ends at once and is waited for, which gives a process number whose process is
    // gone.
    pid_t child = fork();
    // _exit skips the exit handlers and stream flushing that the child has inherited from the test
    // program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string living = "999999999";  // a live save in another process namespace
    // File names are limited to 255 bytes on the usual Linux file systems. Of a cut name, 1 byte
    // goes to the dot, 225 to the page's name, 6 to ".tack~" and 13 to the ending, which leaves 10
    // for the process number.
    const std::string kLong(230, 'n');
    struct LeftoverCase {
        std::string name;
        bool removed;
    };
    // A leftover is a dot, a page's file name, ".tack~" and a process number, with or without a
    // dot and twelve letters after it. An ending of three letters does not fit, and neither does a
    // name without a proper page number.
    const LeftoverCase cases[] = {
        {".x-1.png.tack~" + dead + ".abcdefghijkl", true},
        {".x-07.png.tack~" + dead + ".abcdefghijkl", true},  // a page of an earlier count
        {".x-2.png.tack~" + dead, true},
        {"." + kLong.substr(0, 225) + ".tack~" + dead + ".abcdefghijkl", true},  // cut
        {".x-1.png.tack~" + living + ".abcdefghijkl", false},
        {".notes.txt.tack~" + dead + ".abcdefghijkl", false},
        {".x-1a.png.tack~" + dead + ".abcdefghijkl", false},
        {".x-.png.tack~" + dead + ".abcdefghijkl", false},
        {".x-1.png.tack~" + dead + ".abc", false},
    };
    for (const LeftoverCase& test : cases) std::ofstream(In(test.name)) << "left over";
    // Picks the live save by its position in the table, so new cases must not be put in front of
    // it.
    int live = open(In(cases[4].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // A flock lock belongs to this opening of the file, so an attempt to lock it through another
    // opening fails even within the same process. The descriptor stays open until the names have
    // been checked, because closing it gives up the lock.
    ASSERT_EQ(flock(live, LOCK_EX), 0);  // the live save's lock
    ASSERT_EQ(Run({FixturePath("news.scr"), In("x.png")}), 0) << report;
    // The cut name belongs to the pages of this second export; the pages named x of the first one
    // do not match it.
    ASSERT_EQ(Run({FixturePath("news.scr"), In(kLong + ".png")}), 0) << report;
    std::vector<std::string> names = Names();
    for (const LeftoverCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(std::find(names.begin(), names.end(), test.name) == names.end(), test.removed);
    }
    close(live);
}

TEST_F(RunExportTest, PagesOnManyThreadsAreTheBytesOfOne) {
    // Thirty pages give four threads plenty of chances to finish out of order, and the page
    // numbers two digits.
    std::string bulletin = Bulletin(30);
    ASSERT_EQ(Run({"--scale=2", bulletin, In("one.png")}, 1), 0) << report;
    ASSERT_EQ(Run({"--scale=2", bulletin, In("many.png")}, 4), 0) << report;
    for (int page = 1; page <= 30; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::string one = ReadRequiredFile(In(PageFileName("one.png", page, 2)));
        // Two empty files would compare as equal, so the reference page has to hold something.
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(ReadRequiredFile(In(PageFileName("many.png", page, 2))), one);
    }
}

// The first failure in page order is reported, and then which pages are
// missing: the failed ones, and those the run no longer took once it knew.
// Pages 1 to 4 are taken at once into the window of two workers (two pages
// each), page 5 when page 1 is reported on, and nothing after page 3 fails.
TEST_F(RunExportTest, AFailurePartWaySaysWhichPagesAreMissing) {
    auto page = [this](int number) { return In("p-" + std::to_string(number) + ".png"); };
    struct FailureCase {
        // In rising order, because the first entry is the page the report must name.
        std::vector<int> unwritable;
        std::string missing;
        std::vector<int> written;
    };
    // When page 3 fails, page 5 was taken after page 1 and page 6 after page 2, so 7 to 9 are
    // missing. When page 2 fails, just page 5 was added, so 6 to 9 are missing and the directories
    // at 6 and 9 are not reached. Neighbouring missing pages are joined with "to", even when there
    // are two of them.
    const FailureCase cases[] = {
        {{3},
         "5 of 9 pages written; not written: " + page(3) + ", " + page(7) + " to " + page(9),
         {1, 2, 4, 5, 6}},
        {{3, 4},
         "4 of 9 pages written; not written: " + page(3) + " to " + page(4) + ", " + page(7) +
             " to " + page(9),
         {1, 2, 5, 6}},
        {{2, 6, 9},
         "4 of 9 pages written; not written: " + page(2) + ", " + page(6) + " to " + page(9),
         {1, 3, 4, 5}},
    };
    std::string bulletin = Bulletin(9);
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.missing);
        // Starts empty again, or pages written in the case before would pass for pages of this
        // one.
        fs::remove_all(directory);
        fs::create_directories(directory);
        // A directory in the place of a page makes saving that page fail, also for root, whom file
        // permissions would not stop.
        for (int number : test.unwritable) fs::create_directory(page(number));
        // Two threads are fixed here, since the list of pages written depends on how many are
        // taken in advance.
        EXPECT_EQ(Run({bulletin, In("p.png")}, 2), 5);
        EXPECT_EQ(report, "tackexport: " + page(test.unwritable[0]) + ": Permission denied\n" +
                              "tackexport: " + test.missing + "\n" +
                              "Runtime error 005 at 0008:0021.\n");
        for (int number = 1; number <= 9; ++number) {
            SCOPED_TRACE(number);
            bool written =
                std::find(test.written.begin(), test.written.end(), number) != test.written.end();
            // Tells a written page from the directory that blocks its name.
            ASSERT_EQ(fs::is_regular_file(page(number)), written);
            if (written) {
                EXPECT_TRUE(HasExportMark(ReadRequiredFile(page(number))));
            }
        }
    }
}

TEST_F(RunExportTest, AFailurePartWayKeepsTheEarlierPages) {
    // Both bulletins have fewer than ten pages, so the second export uses the same names and would
    // replace pages 1 to 5.
    ASSERT_EQ(Run({Bulletin(9), In("p.png")}), 0) << report;
    fs::remove(In("p-3.png"));
    fs::create_directory(In("p-3.png"));  // page 3 cannot be written
    // One worker has a window of two pages: 1 and 2 are taken at once, 3 after page 1 and 4 after
    // page 2. Page 3 then fails, so 5 is not taken, and three of five pages are written.
    EXPECT_EQ(Run({Bulletin(5), In("p.png")}, 1), 5);
    EXPECT_EQ(report, "tackexport: " + In("p-3.png") +
                          ": Permission denied\n"
                          "tackexport: 3 of 5 pages written; not written: " +
                          In("p-3.png") + ", " + In("p-5.png") +
                          "\nRuntime error 005 at 0008:0021.\n");
    // The run did not get to the end, so it removed nothing of the earlier
    // export, and no half page stands anywhere.
    std::vector<std::string> expected = {"p-1.png", "p-2.png", "p-3.png", "p-4.png", "p-5.png",
                                         "p-6.png", "p-7.png", "p-8.png", "p-9.png"};
    // p-5.png to p-9.png are still those of the first export. The exact list also shows that no
    // temporary file was left behind.
    EXPECT_EQ(Names(), expected);
}

TEST_F(RunExportTest, ManyPagesUnderALowLimitOfOpenFiles) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // Just the soft limit is lowered, so it can be raised again without special rights. With 1500
    // pages, files kept open would soon use up 24 descriptors.
    low.rlim_cur = 24;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    int exitCode = Run({Bulletin(1500), In("many.png")});
    // Restored before the assertions, since a failing ASSERT leaves the test and later tests would
    // run under the low limit.
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_EQ(exitCode, 0) << report;
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 1500u);
    EXPECT_EQ(names.front(), "many-0001.png");
    EXPECT_EQ(names.back(), "many-1500.png");
}

TEST_F(RunExportTest, SauceRecordCarriesTitleDateAndSize) {
    // Works on a copy, because the date in the record comes from the file's modification time,
    // which is set below.
    fs::copy_file(FixturePath("news.scr"), In("news.scr"));
    using namespace std::chrono;
    sys_days day = year{2026} / December / 24;
    // Noon UTC falls on 24 December in time zones less than twelve hours from UTC, so the expected
    // date does not depend on the machine's zone there.
    fs::last_write_time(In("news.scr"), file_clock::from_sys(sys_seconds{day} + hours{12}));
    ASSERT_EQ(Run({"--sauce", In("news.scr"), In("news.ans")}), 0) << report;
    std::string art = ReadRequiredFile(In("news.ans"));
    std::string plain = ReadRequiredFile(FixturePath("news.ans"));
    // The record has 128 bytes and follows a single end-of-file character, 129 bytes in all.
    ASSERT_EQ(art.size(), plain.size() + 129);
    EXPECT_EQ(art.substr(0, plain.size()), plain);
    EXPECT_EQ(art.substr(plain.size()),
              SauceRecord(SauceFields{"Maple Street Community News", "", "", "20261224"},
                          plain.size(), 50));

    ASSERT_EQ(Run({"--sauce", "--title=Wei\xC3\x9F", "--author=Ann", "--group=Maple Street",
                   In("news.scr"), In("news.ans")}),
              0)
        << report;
    // The title arrives as UTF-8 and is stored in code page 437, where the two bytes C3 9F become
    // the single byte E1. Options given on the command line take the place of the title found
    // without them.
    EXPECT_EQ(
        ReadRequiredFile(In("news.ans")).substr(plain.size()),
        SauceRecord(SauceFields{"Wei\xE1", "Ann", "Maple Street", "20261224"}, plain.size(), 50));
}

// The screen file changed at 05:14 UTC on 26 December: that is the 25th on
// the west coast of America, and SAUCE dates are local.
TEST_F(RunExportTest, SauceDateIsTheLocalDateOfTheScreenFile) {
    fs::copy_file(FixturePath("news.scr"), In("news.scr"));
    using namespace std::chrono;
    sys_days day = year{2026} / December / 26;
    fs::last_write_time(In("news.scr"),
                        file_clock::from_sys(sys_seconds{day} + hours{5} + minutes{14}));
    const char* old = std::getenv("TZ");
    // Copied because setenv may overwrite or free the text that old points to. Afterwards old
    // serves just to tell whether TZ was set at all.
    std::string kept = old != nullptr ? old : "";
    std::vector<std::string> dates;
    // PST8 is eight hours behind UTC, so 05:14 on the 26th is 21:14 on the 25th. UTC0 shows that
    // the same file gives the 26th elsewhere.
    for (const char* zone : {"PST8", "UTC0"}) {
        setenv("TZ", zone, 1);
        tzset();
        // An EXPECT, so that a failure does not leave the test before TZ is put back.
        EXPECT_EQ(Run({"--sauce", In("news.scr"), In("news.ans")}), 0) << report;
        std::string art = ReadRequiredFile(In("news.ans"));
        // The record is the last 128 bytes of the file. Its date follows 5 bytes of identifier, 2
        // of version, 35 of title, 20 of author and 20 of group, at offset 82.
        dates.push_back(art.substr(art.size() - 128 + 82, 8));
    }
    // A variable that was not set is removed again, because an empty TZ is not the same as none.
    old != nullptr ? setenv("TZ", kept.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(dates, (std::vector<std::string>{"20261225", "20261226"}));
}

// An output that is the screen file itself, under any name, is refused
// before anything is written, and the screen file stays as it was.
TEST_F(RunExportTest, OutputThatIsItsOwnInputIsRefused) {
    fs::copy_file(FixturePath("news.scr"), In("news.scr"));
    // The symbolic and the hard link reach the screen file under other names, so comparing paths
    // as text would not find them.
    fs::create_symlink(In("news.scr"), In("link.ans"));
    fs::create_hard_link(In("news.scr"), In("hard.txt"));
    fs::create_directories(directory / "sub");
    // A screen file despite its name. The bulletin has two pages, so an export to page.png would
    // write its second page over its own input; split-1.html does the same for --split.
    fs::copy_file(FixturePath("news.scr"), In("page-2.png"));
    fs::copy_file(FixturePath("news.scr"), In("split-1.html"));
    struct SelfCase {
        std::vector<std::string> arguments;
        // The path the message must name: the output as it was given, or the numbered page that is
        // the input.
        std::string shown;
    };
    const SelfCase cases[] = {
        {{"--format=ansi", In("news.scr"), In("news.scr")}, In("news.scr")},
        {{In("news.scr"), In("link.ans")}, In("link.ans")},
        {{In("news.scr"), In("hard.txt")}, In("hard.txt")},
        {{"--format=html", In("news.scr"), In("sub/../news.scr")}, In("sub/../news.scr")},
        {{In("page-2.png"), In("page.png")}, In("page-2.png")},
        {{"--split", In("split-1.html"), In("split.html")}, In("split-1.html")},
        {{"--split", In("news.scr"), In("link.html")}, In("link.html")},
    };
    // The table above holds just this path as text, so it is enough to create the link before the
    // loop runs.
    fs::create_symlink(In("news.scr"), In("link.html"));
    for (const SelfCase& test : cases) {
        SCOPED_TRACE(test.arguments[test.arguments.size() - 1]);
        EXPECT_EQ(Run(test.arguments), 1);
        EXPECT_EQ(report, "tackexport: " + test.shown +
                              ": is the screen file itself; name another output\n");
    }
    EXPECT_EQ(ReadRequiredFile(In("news.scr")), ReadRequiredFile(FixturePath("news.scr")));
    EXPECT_EQ(ReadRequiredFile(In("page-2.png")), ReadRequiredFile(FixturePath("news.scr")));
    // The clash is with page 2, so the names of later pages must be checked before page 1 is
    // written.
    EXPECT_FALSE(fs::exists(In("page-1.png")));
    EXPECT_FALSE(fs::exists(In("split.html")));
}

// Silent when all went well; --verbose says what was written in one line.
TEST_F(RunExportTest, VerboseSaysWhatWasWritten) {
    std::string news = FixturePath("news.scr");
    struct VerboseCase {
        std::vector<std::string> arguments;
        // The report without its "tackexport: " prefix and line end. Empty stands for an empty
        // report.
        std::string line;
    };
    // Numbered pages are reported by their first and last name, or by one name if there is a
    // single page. With --scroll the two pages become one, so its rows are counted instead.
    const VerboseCase cases[] = {
        {{news, In("a.ans")}, ""},
        {{news, In("a.png")}, ""},
        {{"--verbose", news, In("a.ans")}, "2 pages written to " + In("a.ans")},
        {{"--verbose", FixturePath("clear80.scr"), In("a.txt")},
         "1 page written to " + In("a.txt")},
        {{"--verbose", "--scroll", news, In("a.html")},
         "1 page of 41 rows written to " + In("a.html")},
        {{"--verbose", news, In("a.png")},
         "2 pages written: " + In("a-1.png") + " to " + In("a-2.png")},
        {{"--verbose", "--digits=3", FixturePath("clear80.scr"), In("b.png")},
         "1 page written: " + In("b-001.png")},
        {{"--verbose", "--split", news, In("s.html")},
         "2 pages written: " + In("s-1.html") + " to " + In("s-2.html") + ", and the index " +
             In("s.html")},
    };
    for (const VerboseCase& test : cases) {
        SCOPED_TRACE(test.line);
        EXPECT_EQ(Run(test.arguments), 0);
        EXPECT_EQ(report, test.line.empty() ? "" : "tackexport: " + test.line + "\n");
    }
}

// --digits keeps the names of a bulletin that grows past 9 pages.
TEST_F(RunExportTest, DigitsFixTheWidthOfPageNumbers) {
    ASSERT_EQ(Run({"--digits=2", Bulletin(9), In("d.png")}), 0) << report;
    ASSERT_EQ(Run({"--digits=2", Bulletin(10), In("e.png")}), 0) << report;
    ASSERT_EQ(Run({"--digits=1", Bulletin(10), In("f.png")}), 0) << report;  // the count wins
    std::vector<std::string> names = Names();
    for (const char* name : {"d-01.png", "d-09.png", "e-01.png", "e-10.png", "f-01.png"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_EQ(std::find(names.begin(), names.end(), "d-1.png"), names.end());
    // 9 + 10 + 10 pages: the three exports use different base names, so none removes the pages of
    // another.
    EXPECT_EQ(names.size(), 29u);
}

TEST_F(RunExportTest, OutputReplacesAnOldFileWhole) {
    // A long run of x, so a remainder of the old text after the new one would spoil the
    // comparison.
    std::ofstream(In("out.txt")) << std::string(20000, 'x');
    ASSERT_EQ(Run({FixturePath("pagebreak.scr"), In("out.txt")}), 0) << report;
    EXPECT_EQ(ReadRequiredFile(In("out.txt")), ReadRequiredFile(FixturePath("pagebreak.txt")));
    EXPECT_EQ(report, "");
}

TEST_F(RunExportTest, FailuresNameTheFileAndTheReason) {
    struct FailureCase {
        std::vector<std::string> arguments;
        int exitCode;
        std::string report;
    };
    // A screen file that cannot be read ends with code 1 and one line. A failed output adds a
    // runtime error line that repeats the exit code, such as 003 for 3. For PNG the message names
    // the first numbered page, not the name given on the command line.
    const FailureCase cases[] = {
        {{In("missing.scr"), In("out.ans")},
         1,
         "tackexport: " + In("missing.scr") + ": No such file or directory\n"},
        {{In("."), In("out.ans")}, 1, "tackexport: " + In(".") + ": Permission denied\n"},
        {{FixturePath("news.scr"), In("no/such/out.ans")},
         3,
         "tackexport: " + In("no/such/out.ans") +
             ": No such file or directory\nRuntime error 003 at 0008:0021.\n"},
        {{FixturePath("news.scr"), In("no/such/out.png")},
         3,
         "tackexport: " + In("no/such/out-1.png") +
             ": No such file or directory\n"
             "tackexport: 0 of 2 pages written; not written: " +
             In("no/such/out-1.png") + " to " + In("no/such/out-2.png") +
             "\nRuntime error 003 at 0008:0021.\n"},
        {{"--format=utf8", FixturePath("news.scr"), "/dev/full"},
         101,
         "tackexport: /dev/full: Disk write error, or no space left on the device\n"
         "Runtime error 101 at 0008:0023.\n"},  // written out when saved
    };
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.arguments[0] + " " + test.arguments[1]);
        EXPECT_EQ(Run(test.arguments), test.exitCode);
        EXPECT_EQ(report, test.report);
    }
    // The failed exports may leave neither an output nor a temporary file; the one output that
    // could be opened lies outside this directory.
    EXPECT_TRUE(fs::is_empty(directory));
}

}  // namespace
}  // namespace tack
