// Art from outside the project, which is never part of it: with
// TACK_ART_DIR naming a folder, every file in it is imported and its screen
// file checked as the fuzz target checks any bytes. Skipped without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "importcheck.h"
#include "support/requiredfile.h"

namespace tack {
namespace {

TEST(ArtFolder, EveryFileImportsWithinTheScreenFilesLimits) {
    const char* folder = std::getenv("TACK_ART_DIR");
    if (folder == nullptr || folder[0] == '\0')
        GTEST_SKIP() << "TACK_ART_DIR names no folder of art";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        std::string art = ReadRequiredFile(entry.path());
        auto imported = testing_import::Import(art);
        for (const std::string& line : imported->screen.lines)
            ASSERT_LE(line.size(), kMaxTextLength);
        ASSERT_TRUE(testing_import::SamePages(testing_import::ViewerPages(imported->screen.lines),
                                              testing_import::PagesOfRows(imported->screen.kept)));
        std::uint64_t notKept = 0;
        for (std::size_t row = 0; row < imported->screen.kept.size(); ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                Cell drawn = testing_import::CanvasCell(imported->canvas(), column,
                                                        static_cast<int>(row) + 1);
                if (!LookTheSame(drawn, imported->screen.kept[row][column - 1])) ++notKept;
            }
        }
        EXPECT_LE(notKept, imported->Count(ReportKind::kColumn80) +
                               EntryOf(imported->report, ReportKind::kMergedColours).cells +
                               imported->Count(ReportKind::kReservedCode));
        ++files;
    }
    EXPECT_GT(files, 0) << "no file in " << folder;
}

}  // namespace
}  // namespace tack
