// The way back from the export: a bulletin exported as one long page (ANSI
// art or UTF-8 text) and imported again shows the same pages in the viewer,
// and importing what an import wrote changes nothing. Pages and cells are
// compared, never the bytes of a form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/exporter.h"
#include "importcheck.h"
#include "randomart.h"
#include "support/files.h"
#include "support/text.h"

namespace tack {
namespace {

using testing_import::Import;
using testing_import::PagesOfFile;
using testing_import::RandomArt;
using testing_import::RandomScreenFile;
using testing_import::SamePages;

constexpr int kSeeds = 40;

int ExportFile(const std::vector<std::string>& arguments) {
    ExportOptions options;
    EXPECT_EQ(ReadExportArguments(arguments, options), "");
    std::string report;
    int exitCode = RunExport(options, report);
    EXPECT_EQ(report, "");
    return exitCode;
}

int ImportFile(const std::vector<std::string>& arguments, std::string& messages) {
    ImportOptions options;
    EXPECT_EQ(ReadImportArguments(arguments, options), "");
    messages.clear();
    return RunImport(options, messages);
}

// The glyphs the ANSI form writes in place of codes an ANSI reader acts on
// (its documented substitutions: 9 as "o", 27 as 17).
Pages AsTheAnsiFormWritesThem(Pages pages) {
    for (ScreenCells& page : pages) {
        for (Cell& cell : page) {
            if (cell.character == 9) cell.character = 'o';
            if (cell.character == 27) cell.character = 17;
        }
    }
    return pages;
}

struct Form {
    const char* name;
    const char* exportFormat;
    std::vector<std::string>
        importOptions;  // UTF-8 text of ASCII alone would read as code page 437
    bool ansi;
};
const Form kForms[] = {
    {"ANSI art", "ansi", {}, true},
    {"UTF-8 text", "utf8", {"--from=utf8"}, false},
};

TEST(RoundTrip, AScreenFileExportedAsOneLongPageComesBackAsItsPages) {
    ScopedTempDir folder("tack-roundtrip");
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::vector<std::string> lines = RandomScreenFile(seed);
        std::string original = folder.File("original.scr");
        WriteFile(original, CrLfLines(lines));
        Pages pages = PagesOfFile(original);
        for (const Form& form : kForms) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + form.name);
            std::string art = folder.File("art");
            std::string imported = folder.File("imported.scr");
            ASSERT_EQ(ExportFile({"--format", form.exportFormat, "--scroll", original, art}), 0);
            std::vector<std::string> arguments = form.importOptions;
            arguments.insert(arguments.end(), {art, imported});
            std::string messages;
            ASSERT_EQ(ImportFile(arguments, messages), 0);
            EXPECT_EQ(messages.find("not kept"), std::string::npos) << messages;
            EXPECT_EQ(messages.find("merged"), std::string::npos) << messages;
            Pages expected = form.ansi ? AsTheAnsiFormWritesThem(pages) : pages;
            ASSERT_TRUE(SamePages(PagesOfFile(imported), expected, true));
        }
    }
}

TEST(RoundTrip, ImportingWhatAnImportWroteGivesItsPagesAgain) {
    ScopedTempDir folder("tack-roundtrip");
    testing_import::ArtDialect dialect;
    dialect.rows = 60;
    dialect.lineErases = true;
    dialect.allColours = true;
    dialect.rowMoves = true;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        folder.Put("art.ans", RandomArt(seed, dialect));
        std::string first = folder.File("first.scr");
        std::string messages;
        ASSERT_EQ(ImportFile({folder.File("art.ans"), first}, messages), 0);
        Pages pages = PagesOfFile(first);
        for (const Form& form : kForms) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + form.name);
            std::string exported = folder.File("exported");
            std::string second = folder.File("second.scr");
            ASSERT_EQ(ExportFile({"--format", form.exportFormat, "--scroll", first, exported}), 0);
            std::vector<std::string> arguments = form.importOptions;
            arguments.insert(arguments.end(), {exported, second});
            ASSERT_EQ(ImportFile(arguments, messages), 0);
            EXPECT_EQ(messages.find("not kept"), std::string::npos) << messages;
            ASSERT_TRUE(SamePages(PagesOfFile(second), pages, true));
        }
    }
}

}  // namespace
}  // namespace tack
