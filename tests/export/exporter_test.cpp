#include "export/exporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/pngform.h"
#include "pagecheck.h"

namespace tack {
namespace {

namespace fs = std::filesystem;
using testing_export::FixturePath;
using testing_export::NumberedLines;
using testing_export::ReadBytes;
using testing_export::WriteScreenFile;

TEST(ReadExportArguments, OptionsAnywhereInBothForms) {
    struct ArgumentCase {
        std::vector<std::string> arguments;
        std::string problem;
        ExportFormat format = ExportFormat::kAnsi;
        int scale = 1;
        bool scroll = false;
    };
    const ArgumentCase cases[] = {
        {{"a.scr", "a.ans"}, "", ExportFormat::kAnsi},
        {{"a.scr", "A.TXT"}, "", ExportFormat::kUtf8},
        {{"a.scr", "dir.x/page.Html"}, "", ExportFormat::kHtml},
        {{"a.scr", "page.htm"}, "", ExportFormat::kHtml},
        {{"a.scr", "out.png"}, "", ExportFormat::kPng},
        {{"--format=utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},
        {{"--format", "utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},
        {{"a.scr", "--format", "html", "out.png"}, "", ExportFormat::kHtml},
        {{"a.scr", "out.png", "--format=html"}, "", ExportFormat::kHtml},
        {{"--form=utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},  // a word cut short
        {{"--sauce", "a.scr", "-", "--format=ansi"}, "", ExportFormat::kAnsi},
        {{"a.scr", "--sauce", "b.ans"}, "", ExportFormat::kAnsi},
        {{"-", "out.txt"}, "", ExportFormat::kUtf8},
        {{"--", "-odd.scr", "out.txt"}, "", ExportFormat::kUtf8},
        {{"a.scr", "out.png", "--scale=3"}, "", ExportFormat::kPng, 3},
        {{"--scale", "4", "a.scr", "out.png"}, "", ExportFormat::kPng, 4},
        {{"a.scr", "--scroll", "b.html"}, "", ExportFormat::kHtml, 1, true},
        {{"--scroll", "--sauce", "a.scr", "b.ans"}, "", ExportFormat::kAnsi, 1, true},
        {{"a.scr"}, "a screen file and an output file are needed"},
        {{"a.scr", "b", "c.ans"}, "a screen file and an output file are needed"},
        {{"a.scr", "-"}, "'-' as output needs --format"},
        {{"a.scr", "out.doc"},
         "the format of 'out.doc' is not known; name it .ans, .txt, .html or .png, or give "
         "--format"},
        {{"a.scr", "dir.ans/out"},
         "the format of 'dir.ans/out' is not known; name it .ans, .txt, .html or .png, or give "
         "--format"},
        {{"--format=pdf", "a.scr", "b.ans"}, "unknown format 'pdf'"},
        {{"a.scr", "b.ans", "--format"}, "'--format' needs a value"},
        {{"--format=png", "a.scr", "-"}, "PNG images cannot go to standard output"},
        {{"--sauce", "a.scr", "b.txt"}, "--sauce belongs to the ansi format"},
        {{"--sauce=yes", "a.scr", "b.ans"}, "--sauce takes no value"},
        {{"--scale=2", "a.scr", "b.html"}, "--scale belongs to the png format"},
        {{"--scale=5", "a.scr", "b.png"}, "--scale takes 1, 2, 3 or 4, not '5'"},
        {{"--scale=0", "a.scr", "b.png"}, "--scale takes 1, 2, 3 or 4, not '0'"},
        {{"--scale=22", "a.scr", "b.png"}, "--scale takes 1, 2, 3 or 4, not '22'"},
        {{"--scroll", "a.scr", "b.png"}, "--scroll belongs to the ansi, utf8 and html formats"},
        {{"--scroll", "--prompt", "a.scr", "b.txt"}, "--scroll shows no pause, so no prompt"},
        {{"-x", "a.scr", "b.txt"}, "unknown option '-x'"},
        {{"a.scr", "-yz", "b.txt"}, "unknown option '-y'"},
        {{"a.scr", "b.txt", "--bogus"}, "unknown option '--bogus'"},
        {{"--s", "a.scr", "b.txt"}, "unknown option '--s'"},  // --sauce, --scale or --scroll
        {{"a.scr", ""}, "a file name is empty"},
        // Names and words in messages show control bytes as glyphs.
        {{"--\x1b[2J", "a.scr", "b.txt"}, "unknown option '--\xE2\x86\x90[2J'"},
        {{"--format=\x07", "a.scr", "b.txt"}, "unknown format '\xE2\x80\xA2'"},
        {{"a.scr", "out\x0d.doc"},
         "the format of 'out\xE2\x99\xAA.doc' is not known; name it .ans, .txt, .html or .png, "
         "or give --format"},
    };
    for (const ArgumentCase& test : cases) {
        std::string line;
        for (const std::string& argument : test.arguments) line += "[" + argument + "]";
        SCOPED_TRACE(line);
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(test.arguments, options), test.problem);
        if (test.problem.empty()) {
            EXPECT_EQ(options.format, test.format);
            EXPECT_EQ(options.scale, test.scale);
            EXPECT_EQ(options.scroll, test.scroll);
            EXPECT_FALSE(options.help);
        }
    }
}

TEST(ReadExportArguments, HelpAndVersionAnywhere) {
    const std::vector<std::string> helps[] = {{"--help"}, {"a.scr", "--help"}, {"--he"}};
    for (const std::vector<std::string>& arguments : helps) {
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(arguments, options), "");
        EXPECT_TRUE(options.help);
    }
    ExportOptions options;
    EXPECT_EQ(ReadExportArguments({"x", "--version", "y", "z"}, options), "");
    EXPECT_TRUE(options.version);
}

TEST(PageFileName, NumberWithTheDigitsOfTheCountBeforeTheExtension) {
    struct NameCase {
        std::string name;
        int number;
        int digits;
        std::string page;
    };
    const NameCase cases[] = {
        {"news.png", 1, 1, "news-1.png"},
        {"news.png", 1, 2, "news-01.png"},
        {"news.png", 13, 2, "news-13.png"},
        {"news.png", 7, 4, "news-0007.png"},
        {"news.png", 100, 2, "news-100.png"},
        {"dir/news.page.png", 1, 1, "dir/news.page-1.png"},
        {"dir.d/news", 3, 3, "dir.d/news-003"},
        {"dir\\news.png", 2, 1, "dir\\news-2.png"},
        {".hidden", 1, 1, ".hidden-1"},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.name + " " + std::to_string(test.number));
        EXPECT_EQ(PageFileName(test.name, test.number, test.digits), test.page);
    }
}

class RunExportTest : public testing::Test {
  protected:
    void SetUp() override {
        directory = ProcessTempDir().path /
                    ("export_" +
                     std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }
    std::string In(const std::string& name) const { return (directory / name).string(); }

    int Run(std::vector<std::string> arguments, int threads = 0) {
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(arguments, options), "");
        options.drawingThreads = threads;
        report.clear();
        return RunExport(options, report);
    }

    // A bulletin of pages pages (24 lines each, the last one line).
    std::string Bulletin(int pages) {
        return WriteScreenFile(std::to_string(pages) + "pages.scr",
                               NumberedLines(kLinesPerPause * (pages - 1) + 1));
    }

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
            std::string png = ReadBytes(In(name));
            EXPECT_TRUE(HasExportMark(png)) << name;
            PngImage image;
            ASSERT_TRUE(ReadPngImage(png, image)) << name;
            EXPECT_EQ(image.width, 640);
            EXPECT_EQ(image.height, 400);
        }
    }
}

TEST_F(RunExportTest, PagesOfAnEarlierExportThatWereNotWrittenAgainAreRemoved) {
    ASSERT_EQ(Run({Bulletin(13), In("x.png")}), 0) << report;
    std::string marked = ReadBytes(In("x-01.png"));
    fs::create_directories(directory / "elsewhere");
    std::ofstream(In("elsewhere/kept.png"), std::ios::binary) << marked;
    // Names like pages that are not pages the export made, or not the user's to lose.
    std::vector<std::string> others = {"x-14.png", "x-15.png", "x-16.png", "x-17.png",
                                       "X-05.png", "x-05.PNG", "x-3a.png", "x-.png",
                                       "x-07.txt", "y-02.png"};
    std::ofstream(In("x-14.png"), std::ios::binary) << "the user's own picture";
    fs::create_symlink(In("elsewhere/kept.png"), In("x-15.png"));  // a link to a marked page
    fs::create_directory(In("x-17.png"));
    for (std::size_t i = 4; i < others.size(); ++i) {
        std::ofstream(In(others[i]), std::ios::binary) << marked;
    }
    std::ofstream(In("x-16.png"), std::ios::binary) << marked;
    if (geteuid() == 0) {
        // Another user's page-like image in a directory both may write.
        ASSERT_EQ(chown(In("x-16.png").c_str(), 65534, 65534), 0);
    } else {
        others.erase(std::find(others.begin(), others.end(), "x-16.png"));
        fs::remove(In("x-16.png"));
    }

    ASSERT_EQ(Run({FixturePath("news.scr"), In("x.png")}), 0) << report;
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"elsewhere", "x-1.png", "x-2.png"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(ReadBytes(In("elsewhere/kept.png")), marked);
    EXPECT_EQ(ReadBytes(In("x-14.png")), "the user's own picture");

    // The same export again: its own pages are replaced, nothing else goes.
    ASSERT_EQ(Run({FixturePath("news.scr"), In("x.png")}), 0) << report;
    EXPECT_EQ(Names(), expected);
}

// What killed runs left beside the pages is cleared once for all pages: the
// new files of page names whose lock nobody holds, also of a name so long
// that the new file's name keeps only its start; nothing that a live save
// holds (whatever process number its name has) and nothing beside other names.
TEST_F(RunExportTest, NewFilesThatKilledRunsLeftBesideThePagesAreRemoved) {
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string living = "999999999";  // a live save in another process namespace
    const std::string kLong(230, 'n');
    struct LeftoverCase {
        std::string name;
        bool removed;
    };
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
    int live = open(In(cases[4].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);  // the live save's lock
    ASSERT_EQ(Run({FixturePath("news.scr"), In("x.png")}), 0) << report;
    ASSERT_EQ(Run({FixturePath("news.scr"), In(kLong + ".png")}), 0) << report;
    std::vector<std::string> names = Names();
    for (const LeftoverCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(std::find(names.begin(), names.end(), test.name) == names.end(), test.removed);
    }
    close(live);
}

TEST_F(RunExportTest, PagesOnManyThreadsAreTheBytesOfOne) {
    std::string bulletin = Bulletin(30);
    ASSERT_EQ(Run({"--scale=2", bulletin, In("one.png")}, 1), 0) << report;
    ASSERT_EQ(Run({"--scale=2", bulletin, In("many.png")}, 4), 0) << report;
    for (int page = 1; page <= 30; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::string one = ReadBytes(In(PageFileName("one.png", page, 2)));
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(ReadBytes(In(PageFileName("many.png", page, 2))), one);
    }
}

TEST_F(RunExportTest, AFailurePartWayKeepsThePagesDoneAndNoHalfPage) {
    ASSERT_EQ(Run({Bulletin(9), In("p.png")}), 0) << report;
    fs::remove(In("p-3.png"));
    fs::create_directory(In("p-3.png"));  // page 3 cannot be written
    EXPECT_EQ(Run({Bulletin(5), In("p.png")}, 2), 5);
    EXPECT_EQ(report, "tackexport: " + In("p-3.png") +
                          ": Permission denied\nRuntime error 005 at 0008:0021.\n");
    // Pages 1 and 2 are new, the rest of the earlier export stays: the run
    // did not get to the end, so it removed nothing.
    std::vector<std::string> expected = {"p-1.png", "p-2.png", "p-3.png", "p-4.png", "p-5.png",
                                         "p-6.png", "p-7.png", "p-8.png", "p-9.png"};
    EXPECT_EQ(Names(), expected);
}

TEST_F(RunExportTest, ManyPagesUnderALowLimitOfOpenFiles) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 24;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    int exitCode = Run({Bulletin(1500), In("many.png")});
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_EQ(exitCode, 0) << report;
    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 1500u);
    EXPECT_EQ(names.front(), "many-0001.png");
    EXPECT_EQ(names.back(), "many-1500.png");
}

TEST_F(RunExportTest, SauceRecordCarriesTitleDateAndSize) {
    fs::copy_file(FixturePath("news.scr"), In("news.scr"));
    using namespace std::chrono;
    sys_days day = year{2026} / December / 24;
    fs::last_write_time(In("news.scr"), file_clock::from_sys(sys_seconds{day} + hours{12}));
    ASSERT_EQ(Run({"--sauce", In("news.scr"), In("news.ans")}), 0) << report;
    std::string art = ReadBytes(In("news.ans"));
    std::string plain = ReadBytes(FixturePath("news.ans"));
    ASSERT_EQ(art.size(), plain.size() + 129);
    EXPECT_EQ(art.substr(0, plain.size()), plain);
    EXPECT_EQ(art.substr(plain.size()),
              SauceRecord("Maple Street Community News", "20261224", plain.size(), 50));
}

TEST_F(RunExportTest, OutputReplacesAnOldFileWhole) {
    std::ofstream(In("out.txt")) << std::string(20000, 'x');
    ASSERT_EQ(Run({FixturePath("pagebreak.scr"), In("out.txt")}), 0) << report;
    EXPECT_EQ(ReadBytes(In("out.txt")), ReadBytes(FixturePath("pagebreak.txt")));
    EXPECT_EQ(report, "");
}

TEST_F(RunExportTest, FailuresNameTheFileAndTheReason) {
    struct FailureCase {
        std::vector<std::string> arguments;
        int exitCode;
        std::string report;
    };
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
             ": No such file or directory\nRuntime error 003 at 0008:0021.\n"},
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
    EXPECT_TRUE(fs::is_empty(directory));
}

}  // namespace
}  // namespace tack
