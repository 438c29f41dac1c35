#include "export/exporter.h"

#include <gtest/gtest.h>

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
using testing_export::ReadBytes;

TEST(ReadExportArguments, FormatFromOptionOrExtension) {
    struct ArgumentCase {
        std::vector<std::string> arguments;
        std::string problem;
        ExportFormat format = ExportFormat::kAnsi;
    };
    const ArgumentCase cases[] = {
        {{"a.scr", "a.ans"}, "", ExportFormat::kAnsi},
        {{"a.scr", "A.TXT"}, "", ExportFormat::kUtf8},
        {{"a.scr", "dir.x/page.Html"}, "", ExportFormat::kHtml},
        {{"a.scr", "page.htm"}, "", ExportFormat::kHtml},
        {{"a.scr", "out.png"}, "", ExportFormat::kPng},
        {{"--format=utf8", "a.scr", "-"}, "", ExportFormat::kUtf8},
        {{"a.scr", "out.png", "--format=html"}, "", ExportFormat::kHtml},
        {{"--sauce", "a.scr", "-", "--format=ansi"}, "", ExportFormat::kAnsi},
        {{"-", "out.txt"}, "", ExportFormat::kUtf8},
        {{"--", "-odd.scr", "out.txt"}, "", ExportFormat::kUtf8},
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
        {{"--format=png", "a.scr", "-"}, "PNG images cannot go to standard output"},
        {{"--sauce", "a.scr", "b.txt"}, "--sauce belongs to the ansi format"},
        {{"-x", "a.scr", "b.txt"}, "unknown option '-x'"},
        {{"a.scr", ""}, "a file name is empty"},
    };
    for (const ArgumentCase& test : cases) {
        std::string line;
        for (const std::string& argument : test.arguments) line += "[" + argument + "]";
        SCOPED_TRACE(line);
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(test.arguments, options), test.problem);
        if (test.problem.empty()) {
            EXPECT_EQ(options.format, test.format);
        }
    }
}

TEST(PageFileName, NumberBeforeTheExtension) {
    struct NameCase {
        std::string name;
        std::string first;
    };
    const NameCase cases[] = {
        {"news.png", "news-1.png"},
        {"dir/news.page.png", "dir/news.page-1.png"},
        {"dir.d/news", "dir.d/news-1"},
        {".hidden", ".hidden-1"},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(PageFileName(test.name, 1, 1), test.first);
    }
    EXPECT_EQ(PageFileName("news.png", 12, 1), "news-12.png");
}

class RunExportTest : public testing::Test {
  protected:
    void SetUp() override {
        directory = fs::path(testing::TempDir()) /
                    ("export_" +
                     std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    std::string In(const std::string& name) const { return (directory / name).string(); }

    int Run(std::vector<std::string> arguments) {
        ExportOptions options;
        EXPECT_EQ(ReadExportArguments(arguments, options), "");
        report.clear();
        return RunExport(options, report);
    }

    fs::path directory;
    std::string report;
};

TEST_F(RunExportTest, PngPagesGetNumberedNames) {
    ASSERT_EQ(Run({FixturePath("news.scr"), In("news.png")}), 0) << report;
    EXPECT_FALSE(fs::exists(In("news.png")));
    for (const char* name : {"news-1.png", "news-2.png"}) {
        SCOPED_TRACE(name);
        PngImage image;
        ASSERT_TRUE(ReadPngImage(ReadBytes(In(name)), image));
        EXPECT_EQ(image.width, 640);
        EXPECT_EQ(image.height, 400);
    }
    EXPECT_FALSE(fs::exists(In("news-3.png")));

    ASSERT_EQ(Run({FixturePath("clear80.scr"), In("one.png")}), 0) << report;
    EXPECT_TRUE(fs::exists(In("one.png")));
    EXPECT_FALSE(fs::exists(In("one-1.png")));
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

TEST_F(RunExportTest, FailuresReportedWithTheirExitCodes) {
    struct FailureCase {
        std::vector<std::string> arguments;
        int exitCode;
        std::string report;
    };
    const FailureCase cases[] = {
        {{In("missing.scr"), In("out.ans")},
         1,
         "tackexport: cannot read the screen file " + In("missing.scr") + "\n"},
        {{In("."), In("out.ans")}, 1, "tackexport: cannot read the screen file " + In(".") + "\n"},
        {{FixturePath("news.scr"), In("no/such/out.ans")}, 3, "Runtime error 003 at 0008:0021.\n"},
        {{FixturePath("news.scr"), In("no/such/out.png")}, 3, "Runtime error 003 at 0008:0021.\n"},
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
