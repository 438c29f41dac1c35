// The web page as a browser draws it: headless Chromium takes screenshots, at
// a desktop's and at a phone's width and at two zooms; every cell of the
// first page is checked where the model has it, and the frame's strokes
// along their whole length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/htmlform.h"
#include "export/pngform.h"
#include "export/vga.h"
#include "pagecheck.h"
#include "platform/cp437.h"
#include "support/requiredfile.h"
#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;
using testing_export::FixturePath;
using testing_export::PagesOfFile;

constexpr std::uint32_t kBodyColour = 0x202020;

std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t colon = directories.find(':', start);
        if (colon == std::string::npos) colon = directories.size();
        for (const char* name : {"chromium", "chromium-browser"}) {
            fs::path candidate = fs::path(directories.substr(start, colon - start)) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = colon + 1;
    }
    return {};
}

// The requests that the page itself started, from the browser's network log:
// the browser's own requests have no origin as their initiator, the page's
// have the page's (a file's origin is "null").
std::vector<std::string> PageRequests(const std::string& netLog) {
    std::vector<std::string> requests;
    const std::string key = "\"initiator\":\"";
    for (std::size_t at = netLog.find(key); at != std::string::npos;
         at = netLog.find(key, at + 1)) {
        std::size_t start = at + key.size();
        std::string initiator = netLog.substr(start, netLog.find('"', start) - start);
        if (initiator == "not an origin") continue;
        std::size_t url = netLog.find("\"url\":\"", at);
        requests.push_back(initiator + " -> " +
                           netLog.substr(url, netLog.find('"', url + 7) - url));
    }
    return requests;
}

// Runs a program to its end, its standard output to outPath (to logPath when
// empty) and its errors to logPath.
int RunProgram(const std::vector<std::string>& arguments, const std::string& logPath,
               const std::string& outPath = "") {
    pid_t child = fork();
    if (child == 0) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = outPath.empty() ? log : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(log, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Box {
    double left = 0;
    double top = 0;
    double cellWidth = 0;
    double cellHeight = 0;
};

std::uint32_t PixelAt(const PngImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// The first page's place in the screenshot: the first block that is not the
// page's surround, 80 cells wide and 25 high.
Box FindFirstPage(const PngImage& image) {
    int middle = image.width / 2;
    int top = 0;
    while (top < image.height && PixelAt(image, middle, top) == kBodyColour) ++top;
    int probe = top + 2;
    int left = 0;
    while (left < image.width && PixelAt(image, left, probe) == kBodyColour) ++left;
    int right = image.width - 1;
    while (right > left && PixelAt(image, right, probe) == kBodyColour) --right;
    int bottom = top;
    while (bottom < image.height && PixelAt(image, left + 2, bottom) != kBodyColour) ++bottom;
    return Box{double(left), double(top), (right + 1 - left) / 80.0, (bottom - top) / 25.0};
}

// A screenshot of the page by headless Chromium in a window of width x height
// CSS pixels, each drawn as zoom x zoom device pixels; the network log in
// netLog. The browser's files go to work, a directory of this test's own.
// Fails the test when the browser does not run.
// Whether this process could give the browser its sandbox: a user namespace of
// its own (the sandbox's way for an ordinary user).
bool BrowserSandboxAvailable() {
    static const bool available = [] {
        pid_t child = fork();
        if (child == 0) _exit(unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return available;
}

// The browser's command line for the page in work, with its files in work.
std::vector<std::string> BrowserArguments(const std::string& chromium, const fs::path& work) {
    fs::remove_all(work / "profile");
    fs::create_directories(work / "profile");
    std::vector<std::string> arguments = {
        chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + (work / "profile").string(),
        // Nothing leaves the machine: every request goes to a closed port.
        "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=<-loopback>"};
    // Root gets no sandbox, and an ordinary user in a chroot or a container may
    // have none either (no user namespaces there): without one the browser
    // refuses to start, and it is not what the test is about.
    if (geteuid() == 0 || !BrowserSandboxAvailable()) {
        arguments.insert(arguments.begin() + 1, "--no-sandbox");
    }
    return arguments;
}

bool Screenshot(const std::string& chromium, const fs::path& work, const std::string& html,
                int width, int height, int zoom, PngImage& shot, std::string& netLog) {
    std::vector<std::string> arguments = BrowserArguments(chromium, work);
    std::ofstream(work / "page.html", std::ios::binary) << html;
    arguments.insert(arguments.end(),
                     {"--force-device-scale-factor=" + std::to_string(zoom), "--hide-scrollbars",
                      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                      "--log-net-log=" + (work / "net.json").string(),
                      "--screenshot=" + (work / "shot.png").string(),
                      "file://" + (work / "page.html").string()});
    int exitCode = RunProgram(arguments, (work / "chromium.log").string());
    EXPECT_EQ(exitCode, 0) << ReadRequiredFile((work / "chromium.log").string());
    netLog = ReadRequiredFile((work / "net.json").string());
    bool read = ReadPngImage(ReadRequiredFile((work / "shot.png").string()), shot);
    EXPECT_TRUE(read);
    return exitCode == 0 && read;
}

struct Sample {
    int x0, x1, y0, y1;  // device pixels, x1 and y1 excluded
};

// A cell's pixels in the screenshot, inset so that a neighbour's smoothed
// edge stays out.
Sample CellInside(const Box& box, int column, int row, int inset) {
    return Sample{int(box.left + (column - 1) * box.cellWidth) + inset,
                  int(box.left + column * box.cellWidth) - inset,
                  int(box.top + (row - 1) * box.cellHeight) + inset,
                  int(box.top + row * box.cellHeight) - inset};
}

// Every blank cell shows exactly its background, every other cell some ink;
// returns the backgrounds seen.
std::vector<int> ExpectCellsAsTheModelHasThem(const PngImage& shot, const Box& box,
                                              const ScreenCells& page, int inset) {
    std::vector<int> backgroundsSeen;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const Cell& cell = CellAt(page, column, row);
            std::uint32_t background = VgaColour((cell.attribute >> 4) & 7);
            Sample inside = CellInside(box, column, row, inset);
            int differing = 0;
            for (int y = inside.y0; y < inside.y1; ++y) {
                for (int x = inside.x0; x < inside.x1; ++x) {
                    differing += PixelAt(shot, x, y) != background;
                }
            }
            std::string place = "column " + std::to_string(column) + ", row " + std::to_string(row);
            if (cell.character == ' ') {
                EXPECT_EQ(differing, 0) << place << ": a blank shows only its background";
                if (differing != 0) return {};
                backgroundsSeen.push_back((cell.attribute >> 4) & 7);
            } else {
                EXPECT_GT(differing, 0)
                    << place << ": the glyph " << int(cell.character) << " is missing";
                if (differing == 0) return {};
            }
        }
    }
    std::sort(backgroundsSeen.begin(), backgroundsSeen.end());
    backgroundsSeen.erase(std::unique(backgroundsSeen.begin(), backgroundsSeen.end()),
                          backgroundsSeen.end());
    return backgroundsSeen;
}

// What the browser gives for a selection of the block with the id: the page
// as exported, with a script added at its end (and the policy that forbids
// it taken out) that selects the block and keeps the selection's text,
// which --dump-dom then prints.
bool SelectedText(const std::string& chromium, const fs::path& work, std::string html,
                  const std::string& id, std::string& text) {
    std::size_t policy = html.find("<meta http-equiv=\"Content-Security-Policy\"");
    EXPECT_NE(policy, std::string::npos);
    if (policy == std::string::npos) return false;
    html.erase(policy, html.find('\n', policy) + 1 - policy);
    std::size_t end = html.rfind("</body>");
    // clang-format off
    html.insert(end,
                "<script>\n"
                "const range = document.createRange();\n"
                "range.selectNodeContents(document.getElementById('" + id + "'));\n"
                "const selection = window.getSelection();\n"
                "selection.removeAllRanges();\n"
                "selection.addRange(range);\n"
                "document.body.setAttribute('data-selected', "
                "encodeURIComponent(selection.toString()));\n"
                "</script>\n");
    // clang-format on
    std::ofstream(work / "select.html", std::ios::binary) << html;
    std::vector<std::string> arguments = BrowserArguments(chromium, work);
    arguments.insert(arguments.end(), {"--window-size=1100,700", "--dump-dom",
                                       "file://" + (work / "select.html").string()});
    int exitCode =
        RunProgram(arguments, (work / "chromium.log").string(), (work / "dom.html").string());
    EXPECT_EQ(exitCode, 0) << ReadRequiredFile((work / "chromium.log").string());
    std::string dom = ReadRequiredFile((work / "dom.html").string());
    const std::string key = "data-selected=\"";
    std::size_t start = dom.find(key);
    EXPECT_NE(start, std::string::npos) << dom.substr(0, 2000);
    if (exitCode != 0 || start == std::string::npos) return false;
    start += key.size();
    std::string encoded = dom.substr(start, dom.find('"', start) - start);
    text.clear();
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] == '%' && at + 2 < encoded.size()) {
            text += static_cast<char>(std::stoi(encoded.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            text += encoded[at];
        }
    }
    return true;
}

// A page's rows as a reader copies them: the glyphs of each row in UTF-8,
// trailing blanks left out, one line each.
std::vector<std::string> RowsAsText(const ScreenCells& page) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string text;
        for (int column = 1; column <= kScreenColumns; ++column) {
            AppendUtf8(text, Cp437Glyph(CellAt(page, column, row).character));
        }
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return rows;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    for (std::string& line : lines) line = line.substr(0, line.find_last_not_of(' ') + 1);
    return lines;
}

class HtmlInBrowser : public testing::Test {
  protected:
    void SetUp() override {
        chromium = FindChromium();
        if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
        ASSERT_FALSE(scratch.path.empty()) << std::strerror(errno);
        work = scratch.path;
        pages = PagesOfFile(FixturePath("news.scr"));
        html = HtmlForm(pages, "News");
    }
    std::string chromium;
    ScopedTempDir scratch{"export_browser"};  // each test its own: they may run at the same time
    fs::path work;
    Pages pages;
    std::string html;
};

TEST_F(HtmlInBrowser, FirstPageOfTheExampleBulletinShowsEveryCellWhereTheModelHasIt) {
    PngImage shot;
    std::string netLog;
    ASSERT_TRUE(Screenshot(chromium, work, html, 1100, 700, 1, shot, netLog));
    ASSERT_NE(netLog.find("URL_REQUEST_START_JOB"), std::string::npos);
    EXPECT_EQ(PageRequests(netLog), std::vector<std::string>{})
        << "the page made a network request";

    Box box = FindFirstPage(shot);
    ASSERT_GT(box.cellWidth, 5.0);
    ASSERT_GT(box.cellHeight, 10.0);
    ASSERT_LE(box.top + 25 * box.cellHeight, shot.height);
    EXPECT_EQ(ExpectCellsAsTheModelHasThem(shot, box, pages.front(), 2), (std::vector<int>{0, 1}));
}

TEST_F(HtmlInBrowser, OnAPhoneThePageFitsTheWidth) {
    // A phone of 390 CSS pixels, three device pixels to one.
    PngImage shot;
    std::string netLog;
    ASSERT_TRUE(Screenshot(chromium, work, html, 390, 844, 3, shot, netLog));
    Box box = FindFirstPage(shot);
    double right = box.left + 80 * box.cellWidth;
    // The surround shows on both sides: nothing was cut off at the right.
    EXPECT_GT(box.left, 0.0);
    EXPECT_LT(right, shot.width - 1.0);
    EXPECT_EQ(PixelAt(shot, shot.width - 1, int(box.top) + 2), kBodyColour);
    ASSERT_GT(box.cellWidth, 5.0);
    ASSERT_LE(box.top + 25 * box.cellHeight, shot.height);
    EXPECT_EQ(ExpectCellsAsTheModelHasThem(shot, box, pages.front(), 2), (std::vector<int>{0, 1}));
}

// The device pixels of a stroke: where the cell's middle line crosses it in
// the foreground colour exactly.
std::vector<int> StrokeAt(const PngImage& shot, const Sample& cell, bool vertical,
                          std::uint32_t ink) {
    std::vector<int> stroke;
    int middle = vertical ? (cell.y0 + cell.y1) / 2 : (cell.x0 + cell.x1) / 2;
    for (int at = vertical ? cell.x0 : cell.y0; at < (vertical ? cell.x1 : cell.y1); ++at) {
        if (PixelAt(shot, vertical ? at : middle, vertical ? middle : at) == ink) {
            stroke.push_back(at);
        }
    }
    return stroke;
}

TEST_F(HtmlInBrowser, FramesJoinWithoutSeamsAtTwoZooms) {
    // The example's frame on the first page: ═ on row 5 from column 4 to 77,
    // ║ in columns 3 and 78 from row 6 to 24, yellow.
    const ScreenCells& page = pages.front();
    ASSERT_EQ(CellAt(page, 4, 5).character, 205);
    ASSERT_EQ(CellAt(page, 77, 5).character, 205);
    for (int row = 6; row <= 24; ++row) {
        ASSERT_EQ(CellAt(page, 3, row).character, 186);
        ASSERT_EQ(CellAt(page, 78, row).character, 186);
    }
    const std::uint32_t ink = VgaColour(14);
    for (int zoom : {1, 2}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom * 100) + " %");
        PngImage shot;
        std::string netLog;
        ASSERT_TRUE(Screenshot(chromium, work, html, 1100, 700, zoom, shot, netLog));
        Box box = FindFirstPage(shot);
        for (int column : {3, 78}) {
            SCOPED_TRACE("the column of ║ in column " + std::to_string(column));
            std::vector<int> strokes = StrokeAt(shot, CellInside(box, column, 6, 0), true, ink);
            ASSERT_GE(strokes.size(), 2u) << "no stroke in the cell's own colour";
            int top = CellInside(box, column, 6, 1).y0;
            int bottom = CellInside(box, column, 24, 1).y1;
            for (int x : strokes) {
                for (int y = top; y < bottom; ++y) {
                    ASSERT_EQ(PixelAt(shot, x, y), ink) << "x " << x << ", y " << y;
                }
            }
        }
        SCOPED_TRACE("the row of ═");
        std::vector<int> strokes = StrokeAt(shot, CellInside(box, 4, 5, 0), false, ink);
        ASSERT_GE(strokes.size(), 2u) << "no stroke in the cell's own colour";
        int left = CellInside(box, 4, 5, 1).x0;
        int right = CellInside(box, 77, 5, 1).x1;
        for (int y : strokes) {
            for (int x = left; x < right; ++x) {
                ASSERT_EQ(PixelAt(shot, x, y), ink) << "x " << x << ", y " << y;
            }
        }
    }
}

// Selecting a page and copying it gives its rows, one line each, frames and
// colour runs within their rows; also a page of every glyph, and the second
// page of the example.
TEST_F(HtmlInBrowser, ACopiedPageGivesItsRowsOneLineEach) {
    Pages everyGlyph(1);
    for (std::size_t i = 0; i < everyGlyph[0].size(); ++i) {
        auto character = static_cast<std::uint8_t>(i % 256);
        // Glyphs that a browser takes for a line's end or drops are not
        // what this is about: the whole row is compared.
        if (character == 0 || character == 9 || character == 10 || character == 13 ||
            character == 255 || character == ' ') {
            character = 250;
        }
        everyGlyph[0][i] = Cell{character, static_cast<std::uint8_t>((i / 3) % 256)};
    }
    struct CopyCase {
        const char* name;
        std::string html;
        std::string id;
        ScreenCells page;
    };
    const CopyCase cases[] = {
        {"the example's first page", html, "page-1", pages[0]},
        {"the example's second page", html, "page-2", pages[1]},
        {"every glyph in every colour", HtmlForm(everyGlyph, "Glyphs"), "page-1", everyGlyph[0]},
    };
    for (const CopyCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::string text;
        ASSERT_TRUE(SelectedText(chromium, work, test.html, test.id, text));
        EXPECT_EQ(LinesOf(text), RowsAsText(test.page));
    }
}

}  // namespace
}  // namespace tack
