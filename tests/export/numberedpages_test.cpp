/*
 * Checks against a table how a page number enters a file name: after a hyphen, before the last
 * extension, filled up with zeros.
 */
#include "export/numberedpages.h"

#include <gtest/gtest.h>

#include <string>

namespace tack {
namespace {

TEST(PageFileName, NumberWithTheDigitsOfTheCountBeforeTheExtension) {
    struct NameCase {
        std::string name;
        int number;
        int digits;
        std::string page;
    };
    // The digits are a minimum, so 100 in two digits stays 100. A dot in a folder's name or at the
    // start of the file's begins no extension.
    const NameCase cases[] = {
        {"news.png", 1, 1, "news-1.png"},       {"news.png", 1, 2, "news-01.png"},
        {"news.png", 13, 2, "news-13.png"},     {"news.png", 7, 4, "news-0007.png"},
        {"news.png", 100, 2, "news-100.png"},   {"dir/news.page.png", 1, 1, "dir/news.page-1.png"},
        {"dir.d/news", 3, 3, "dir.d/news-003"}, {"dir\\news.png", 2, 1, "dir\\news-2.png"},
        {".hidden", 1, 1, ".hidden-1"},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.name + " " + std::to_string(test.number));
        EXPECT_EQ(PageFileName(test.name, test.number, test.digits), test.page);
    }
}

}  // namespace
}  // namespace tack
