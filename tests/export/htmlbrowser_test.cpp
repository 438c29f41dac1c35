// The web page as a browser draws it: headless Chromium takes a screenshot,
// and every cell of the first page is checked where the model has it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/htmlform.h"
#include "export/pngform.h"
#include "pagecheck.h"

namespace tack {
namespace {

namespace fs = std::filesystem;
using testing_export::CellOf;
using testing_export::FixturePath;
using testing_export::PagesOfFile;
using testing_export::ReadBytes;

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

int RunProgram(const std::vector<std::string>& arguments, const std::string& logPath) {
    pid_t child = fork();
    if (child == 0) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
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

TEST(HtmlInBrowser, FirstPageOfTheExampleBulletinShowsEveryCellWhereTheModelHasIt) {
    std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";

    fs::path work = fs::path(testing::TempDir()) / "export_browser";
    fs::remove_all(work);
    fs::create_directories(work / "profile");
    Pages pages = PagesOfFile(FixturePath("news.scr"));
    std::ofstream(work / "news.html", std::ios::binary) << HtmlForm(pages, "News");

    std::vector<std::string> arguments = {
        chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + (work / "profile").string(), "--force-device-scale-factor=1",
        "--hide-scrollbars", "--window-size=1100,700",
        // Nothing leaves the machine: every request goes to a closed port.
        "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
        "--log-net-log=" + (work / "net.json").string(),
        "--screenshot=" + (work / "shot.png").string(), "file://" + (work / "news.html").string()};
    if (geteuid() == 0) arguments.insert(arguments.begin() + 1, "--no-sandbox");
    ASSERT_EQ(RunProgram(arguments, (work / "chromium.log").string()), 0)
        << ReadBytes((work / "chromium.log").string());
    std::string netLog = ReadBytes((work / "net.json").string());
    ASSERT_NE(netLog.find("URL_REQUEST_START_JOB"), std::string::npos);
    EXPECT_EQ(PageRequests(netLog), std::vector<std::string>{})
        << "the page made a network request";

    PngImage shot;
    ASSERT_TRUE(ReadPngImage(ReadBytes((work / "shot.png").string()), shot));
    Box box = FindFirstPage(shot);
    ASSERT_GT(box.cellWidth, 5.0);
    ASSERT_GT(box.cellHeight, 10.0);
    ASSERT_LE(box.top + 25 * box.cellHeight, shot.height);

    const ScreenCells& page = pages.front();
    std::vector<int> backgroundsSeen;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const Cell& cell = CellOf(page, column, row);
            std::uint32_t background = VgaColour((cell.attribute >> 4) & 7);
            // Inside the cell, clear of a neighbour's smoothed edge.
            int x0 = int(box.left + (column - 1) * box.cellWidth) + 2;
            int x1 = int(box.left + column * box.cellWidth) - 2;
            int y0 = int(box.top + (row - 1) * box.cellHeight) + 2;
            int y1 = int(box.top + row * box.cellHeight) - 2;
            int differing = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) differing += PixelAt(shot, x, y) != background;
            }
            std::string place = "column " + std::to_string(column) + ", row " + std::to_string(row);
            if (cell.character == ' ') {
                ASSERT_EQ(differing, 0) << place << ": a blank shows only its background";
                backgroundsSeen.push_back((cell.attribute >> 4) & 7);
            } else {
                ASSERT_GT(differing, 0)
                    << place << ": the glyph " << int(cell.character) << " is missing";
            }
        }
    }
    std::sort(backgroundsSeen.begin(), backgroundsSeen.end());
    backgroundsSeen.erase(std::unique(backgroundsSeen.begin(), backgroundsSeen.end()),
                          backgroundsSeen.end());
    EXPECT_EQ(backgroundsSeen, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace tack
