/*
 * Checks how a settings file becomes batch settings and back. File lines pass through
 * AddSettingsLine or ReadDataLines into numbered data lines D1 to D11. ParseGeneratorSettings and
 * ParseEditorSettings then turn the same lines into two readings that differ in many details.
 * SettingsFileLines and WriteSettingsFile go the other way, and their output is fed back through
 * the collecting step to show what survives. Because a setting is known by its position alone,
 * many cases here guard the count and order of the data lines. The tables of cases record where
 * the two readings part, so a changed row means changed behaviour for existing files.
 */
#include "bulletin/settingsfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bulletin/settingslines.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

// Puts the lines through the same step that a real file's lines take, one after another and in
// order, so comments are dropped and values cut without touching the disk.
DataLines Collect(const std::vector<std::string>& fileLines) {
    DataLines dataLines;
    for (const std::string& line : fileLines) AddSettingsLine(dataLines, line);
    return dataLines;
}

// Data lines D1.. given directly; slots not given stay empty.
DataLines WithSlot(int number, const std::string& value) {
    // number is the D number, counted from 1, so D8 lands in values[7]; it must lie between 1 and
    // kDataLineCount, as nothing checks it here.
    DataLines dataLines;
    dataLines.values[number - 1] = value;
    // The count is set to the full number as if all lines had been read, so a parse sees one
    // filled slot among empty ones rather than a short file.
    dataLines.count = kDataLineCount;
    return dataLines;
}

// Gives the null character a visible name, so that a failed comparison of "no letter" against a
// letter can be read in the test output.
std::string Shown(char character) {
    return character == '\0' ? std::string("(none)") : std::string(1, character);
}

// ---- from a batch name to its settings file

// In a working directory whose own name holds points (as mktemp -d makes
// them), only the points of the name's last part cut it.
TEST(SettingsPaths, OnlyThePointsOfTheLastPartCut) {
    // The folder becomes the working directory for this test, and its name has points of its own:
    // cutting the full path at its first point, rather than the last part's, would give a wrong
    // result in every case below.
    const ScopedWorkingDir scratch("tack.v1.0");
    ASSERT_FALSE(scratch.folder.path.empty());
    const std::string here = fs::current_path().string();
    struct Case {
        std::string argument;
        std::string generator;  // relative to here
        std::string editor;
    };
    // The last part is cut at its first point, not its last: "news.tar.gz" gives "news.DAT". A
    // backslash separates parts just as a slash does, and a name with an empty last part still
    // gets ".DAT".
    const Case cases[] = {
        {"NEWS.BAT", "/NEWS.DAT", "/NEWS.DAT"},
        {"NEWS", "/NEWS.DAT", "/NEWS.DAT"},
        {"news.tar.gz", "/news.DAT", "/news.DAT"},
        {"MY.DIR/NEWS.BAT", "/MY.DIR/NEWS.DAT", "/MY.DIR/NEWS.DAT"},
        {"MY.DIR\\NEWS", "/MY.DIR/NEWS.DAT", "/MY.DIR/NEWS.DAT"},
        {"MY.DIR/", "/MY.DIR/.DAT", "/MY.DIR/.DAT"},
        {"", "/.DAT", "/.DAT"},
        {"../x.y/NEWS.BAT", "/../x.y/NEWS.DAT", "/../x.y/NEWS.DAT"},
    };
    const std::string parent = fs::path(here).parent_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        auto full = [&](const std::string& relative) {
            // An expected path that climbs out is joined to the parent: "/../x.y/NEWS.DAT" loses
            // its first three characters and becomes the parent followed by "/x.y/NEWS.DAT".
            return relative.starts_with("/../") ? parent + relative.substr(3) : here + relative;
        };
        EXPECT_EQ(GeneratorSettingsPath(c.argument).bytes, full(c.generator));
        // The empty name is tried on the generator's function only; the editor column of that row
        // is not used.
        if (!c.argument.empty()) {
            EXPECT_EQ(EditorSettingsPath(ToFsPath(c.argument)).bytes, full(c.editor));
        }
    }
}

// ---- collecting the data lines

TEST(SettingsDataLines, SkipsCommentsAndCutsValuesBeforeTheFirstSemicolon) {
    // Of these nine lines three begin with a semicolon and are skipped, which leaves six. An empty
    // line is kept as an empty value, and " ; No Title..." is kept as a single blank because its
    // semicolon is not the first character.
    DataLines dataLines = Collect({
        "; a comment",
        ";",
        "/BD;  Yes We have a Border",
        "  spaced  ; the blanks before the semicolon stay",
        "",
        "no semicolon at all",
        "a;b;c",
        " ; No Title Header for this File.",
        ";x;y",
    });
    EXPECT_EQ(dataLines.count, 6);
    EXPECT_EQ(dataLines.values[0], "/BD");
    EXPECT_EQ(dataLines.values[1], "  spaced  ");
    EXPECT_EQ(dataLines.values[2], "");
    EXPECT_EQ(dataLines.values[3], "no semicolon at all");
    EXPECT_EQ(dataLines.values[4], "a");
    EXPECT_EQ(dataLines.values[5], " ");
    // The slots past the last collected line must stay empty, since the parsers read by slot and
    // would otherwise take stale text for a setting.
    for (int slot = 6; slot < kDataLineCount; ++slot) EXPECT_EQ(dataLines.values[slot], "");
}

TEST(SettingsDataLines, LinesAfterTheEleventhAreCountedAndIgnored) {
    std::vector<std::string> fileLines;
    for (int number = 1; number <= 14; ++number)
        fileLines.push_back(std::string(1, 'v').append(std::to_string(number)));
    // count goes on to 14 while only eleven slots exist, so count must not be used as a bound for
    // indexing values.
    DataLines dataLines = Collect(fileLines);
    EXPECT_EQ(dataLines.count, 14);
    EXPECT_EQ(dataLines.values[0], "v1");
    EXPECT_EQ(dataLines.values[10], "v11");
}

class SettingsFileOnDisk : public ::testing::Test {
  protected:
    std::string File(const std::string& name) const { return scratch.File(name); }
    void Put(const std::string& name, const std::string& bytes) const { scratch.Put(name, bytes); }
    std::string Get(const std::string& name) const { return scratch.Get(name); }
    // scratch has to be declared before directory: members are initialised in order of
    // declaration, and directory copies its path out of scratch.
    ScopedTempDir scratch{"tack-settings"};
    std::string directory = scratch.path.string();
};

TEST_F(SettingsFileOnDisk, ReadsTheDataLinesOfAFileUnderTheTextRules) {
    // One file that meets several text rules at once: a comment, a cut value, an empty line, a
    // line of 300 characters and a 0x1A byte in the last line. Five data lines come out of it.
    Put("NEWS.DAT",
        "; comment\r\n/BS;x\r\n\r\n/C\r\n" + std::string(300, 'z') + "\r\nlast\x1aignored\r\n");
    TextReader reader;
    ASSERT_EQ(OpenTextReader(reader, File("NEWS.DAT")), 0);
    DataLines dataLines;
    // Planted in a slot that the file does not reach, to prove that ReadDataLines clears the slots
    // before it fills them.
    dataLines.values[9] = "left over";
    // A Failure tests false when nothing went wrong, so EXPECT_FALSE here means that the read
    // succeeded.
    EXPECT_FALSE(ReadDataLines(reader, dataLines));
    CloseTextReader(reader);
    EXPECT_EQ(dataLines.count, 5);
    EXPECT_EQ(dataLines.values[0], "/BS");
    EXPECT_EQ(dataLines.values[1], "");
    EXPECT_EQ(dataLines.values[2], "/C");
    // The line is cut to 255 characters and the other 45 are dropped; they do not become a data
    // line of their own, or "last" would not be found in the next slot.
    EXPECT_EQ(dataLines.values[3], std::string(255, 'z'));
    // The 0x1A byte ends the text, so "ignored" and whatever follows it are never seen.
    EXPECT_EQ(dataLines.values[4], "last");
    EXPECT_EQ(dataLines.values[9], "");  // every slot starts empty
}

TEST_F(SettingsFileOnDisk, AReadFailureComesBackAsItsErrorNumber) {
    // A directory can be opened for reading on POSIX systems, but read then fails, which gives a
    // dependable read error without special permissions.
    int fd = open(directory.c_str(), O_RDONLY);  // opens, but cannot be read
    ASSERT_GE(fd, 0);
    TextReader reader;
    AttachTextReader(reader, fd);
    DataLines dataLines;
    Failure failure = ReadDataLines(reader, dataLines);
    // The descriptor was opened by the test, so it is closed here, ahead of the expectations and
    // after the last use of the reader.
    close(fd);
    EXPECT_EQ(failure.code, kErrorAccessDenied);
    EXPECT_EQ(failure.place.segment, 0x0002);
}

// ---- the two readings, slot by slot

TEST(SettingsReadings, Border) {
    struct Case {
        std::string d1;
        bool generatorBorder;
        char generatorStyle;
        bool editorBorder;
        char editorStyle;
    };
    // The generator accepts an optional single "/" and then a B of either case at the very front.
    // The editor drops everything up to the first "/" and then wants a capital B. So "x/BD" is a
    // border only for the editor and "/bD" only for the generator, while "//BD" fails in both: one
    // slash is dropped and the next character is "/", not B.
    const std::vector<Case> cases = {
        {"/BD", true, 'D', true, 'D'},
        {"/BS", true, 'S', true, 'S'},
        {"/BL", true, 'L', true, 'L'},
        {"/BP", true, 'P', true, 'P'},
        {"/BB", true, 'B', true, 'B'},
        {"/B*", true, '*', true, '*'},
        {"/BC", true, 'C', true, 'C'},
        {"/Bx", true, 'X', true, 'x'},  // the generator upper-cases the style
        {"/B\x82", true, '\x82', true, '\x82'},
        {"/bD", true, 'D', false, '\0'},
        {"/bd", true, 'D', false, '\0'},
        {"BD", true, 'D', true, 'D'},
        {"bD", true, 'D', false, '\0'},
        {"x/BD", false, '\0', true, 'D'},  // the editor drops everything up to the "/"
        {"//BD", false, '\0', false, '\0'},
        {"/NN", false, '\0', false, '\0'},
        {"/N", false, '\0', false, '\0'},
        {"", false, '\0', false, '\0'},
        {"/", false, '\0', false, '\0'},
        {" /BD", false, '\0', true, 'D'},
        {"/B", true, ';', true, ';'},  // cut at a ";" special character
        {"B", true, ';', true, ';'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("D1 \"" + test.d1 + "\"");
        BatchSettings generator = ParseGeneratorSettings(WithSlot(1, test.d1));
        BatchSettings editor = ParseEditorSettings(WithSlot(1, test.d1));
        EXPECT_EQ(generator.hasBorder, test.generatorBorder);
        // The generator's style is compared only where it has a border; the editor's is compared
        // in every case, so without a border it must be the null character.
        if (test.generatorBorder) {
            EXPECT_EQ(Shown(generator.borderStyle), Shown(test.generatorStyle));
        }
        EXPECT_EQ(editor.hasBorder, test.editorBorder);
        EXPECT_EQ(Shown(editor.borderStyle), Shown(test.editorStyle));
    }
}

TEST(SettingsReadings, ColoursForBorderAndText) {
    struct Case {
        std::string switchValue;
        std::string colourValue;
        bool generatorOn;
        std::string generatorColour;
        bool editorOn;
        std::string editorColour;
    };
    // The generator compares the whole switch with "/C" in either case, so "/C " is off. The
    // editor looks for a capital C as the second character, so "/C " and even "xC" are on but "/c"
    // is off. The editor also keeps only four characters of the colour: "@1E@ and more" becomes
    // "@1E@", while the generator keeps it all.
    const std::vector<Case> cases = {
        {"/C", "@1E@", true, "@1E@", true, "@1E@"},
        {"/c", "@1E@", true, "@1E@", false, ""},
        {"/N", "A", false, "", false, ""},
        {"/C", "@1E@ and more", true, "@1E@ and more", true, "@1E@"},
        {"/C", "@1", true, "@1", true, "@1"},
        {"/C", "", true, "", true, ""},
        {"/C ", "@1E@", false, "", true, "@1E@"},  // the generator wants "/C" exactly
        {"xC", "@1E@", false, "", true, "@1E@"},
        {"C", "@1E@", false, "", false, ""},
        {"", "@1E@", false, "", false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("switch \"" + test.switchValue + "\", colour \"" + test.colourValue + "\"");
        // The same pair of values goes once into D2 and D3 for the border and once into D4 and D5
        // for the text. Each time the other pair is left empty and must read as off, which shows
        // that the two do not mix.
        DataLines border = WithSlot(2, test.switchValue);
        border.values[2] = test.colourValue;
        DataLines text = WithSlot(4, test.switchValue);
        text.values[4] = test.colourValue;

        BatchSettings generator = ParseGeneratorSettings(border);
        EXPECT_EQ(generator.borderColorOn, test.generatorOn);
        EXPECT_EQ(generator.borderColor, test.generatorColour);
        EXPECT_FALSE(generator.textColorOn);
        BatchSettings editor = ParseEditorSettings(border);
        EXPECT_EQ(editor.borderColorOn, test.editorOn);
        EXPECT_EQ(editor.borderColor, test.editorColour);
        EXPECT_FALSE(editor.textColorOn);

        generator = ParseGeneratorSettings(text);
        EXPECT_EQ(generator.textColorOn, test.generatorOn);
        EXPECT_EQ(generator.textColor, test.generatorColour);
        EXPECT_FALSE(generator.borderColorOn);
        editor = ParseEditorSettings(text);
        EXPECT_EQ(editor.textColorOn, test.editorOn);
        EXPECT_EQ(editor.textColor, test.editorColour);
        EXPECT_FALSE(editor.borderColorOn);
    }
}

TEST(SettingsReadings, FileNamesAsTheyStand) {
    // D6 is the input name and D7, at index 6, the output name. Outer blanks, the drive letter and
    // backslashes must come through both readings untouched; turning the name into a path is not
    // the parser's work.
    DataLines dataLines = WithSlot(6, " news.txt ");
    dataLines.values[6] = "C:\\BUL\\NEWS.SCR";
    for (const BatchSettings& settings :
         {ParseGeneratorSettings(dataLines), ParseEditorSettings(dataLines)}) {
        EXPECT_EQ(settings.inputFile, " news.txt ");
        EXPECT_EQ(settings.outputFile, "C:\\BUL\\NEWS.SCR");
    }
}

TEST(SettingsReadings, Justification) {
    struct Case {
        std::string d8;
        char generator;  // '\0': left alignment, justifyOn clear
        bool editorOn;
        char editorLetter;
    };
    // The generator knows only C and R after a leading "/", in either case, and ignores the rest,
    // so "/Centre" is C. The editor is on as soon as there is a "/" anywhere, and its letter is
    // simply the second character: "x/R" gives "/", and a lone "/" gives no letter at all.
    const std::vector<Case> cases = {
        {"/C", 'C', true, 'C'},
        {"/c", 'C', true, 'c'},
        {"/R", 'R', true, 'R'},
        {"/r", 'R', true, 'r'},
        {"/L", '\0', true, 'L'},  // the default line: left for both, a
                                  // chosen L for the editor
        {"/X", '\0', true, 'X'},
        {"/Centre", 'C', true, 'C'},
        {"/", '\0', true, '\0'},
        {"R", '\0', false, '\0'},
        {"C", '\0', false, '\0'},
        {"xC", '\0', false, '\0'},
        {"x/R", '\0', true, '/'},
        {"", '\0', false, '\0'},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("D8 \"" + test.d8 + "\"");
        BatchSettings generator = ParseGeneratorSettings(WithSlot(8, test.d8));
        // The one generator column serves for both fields: a null character stands for justifyOn
        // clear as well as for no letter.
        EXPECT_EQ(generator.justifyOn, test.generator != '\0');
        EXPECT_EQ(Shown(generator.justification), Shown(test.generator));
        BatchSettings editor = ParseEditorSettings(WithSlot(8, test.d8));
        EXPECT_EQ(editor.justifyOn, test.editorOn);
        EXPECT_EQ(Shown(editor.justification), Shown(test.editorLetter));
    }
}

TEST(SettingsReadings, Title) {
    struct Case {
        std::string d9;
        bool generatorBox;
        std::string generatorTitle;
        bool editorTitle;
        std::string editorText;
    };
    // For the generator two characters of any kind make a title, and the text is what follows
    // them, so two blanks give an empty title box. The editor needs "/T" or "/t" somewhere, yet it
    // too cuts off just the first two characters and not everything up to the mark: "ab/Tc" gives
    // "/Tc", not "c".
    const std::vector<Case> cases = {
        {"/TNews of the week", true, "News of the week", true, "News of the week"},
        {"/tNews", true, "News", true, "News"},
        {"/T", true, "", true, ""},   // a box whose middle line is all blanks
        {" ", false, "", false, ""},  // what a batch without title holds
        {"x", false, "", false, ""},
        {"", false, "", false, ""},
        {"XXNews", true, "News", false, ""},  // the generator drops any two characters
        {"ab/Tc", true, "/Tc", true, "/Tc"},  // the editor finds "/T" anywhere
        {"  ", true, "", false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("D9 \"" + test.d9 + "\"");
        BatchSettings generator = ParseGeneratorSettings(WithSlot(9, test.d9));
        EXPECT_EQ(generator.hasTitle, test.generatorBox);
        EXPECT_EQ(generator.title, test.generatorTitle);
        BatchSettings editor = ParseEditorSettings(WithSlot(9, test.d9));
        EXPECT_EQ(editor.hasTitle, test.editorTitle);
        EXPECT_EQ(editor.title, test.editorText);
    }
}

TEST(SettingsReadings, FooterAndQuestionnaire) {
    struct FooterCase {
        std::string d10;
        std::string generator;
        std::string editor;
    };
    // A single blank is what the writers put for a missing footer, and only the editor turns it
    // back into an empty one. Two blanks are a real footer in both readings.
    const std::vector<FooterCase> footers = {
        {"The end", "The end", "The end"},
        {" ", " ", ""},  // the generator holds it but draws no box for it
        {"  ", "  ", "  "},
        {"x", "x", "x"},
        {"", "", ""},
    };
    for (const FooterCase& test : footers) {
        SCOPED_TRACE("D10 \"" + test.d10 + "\"");
        EXPECT_EQ(ParseGeneratorSettings(WithSlot(10, test.d10)).footer, test.generator);
        EXPECT_EQ(ParseEditorSettings(WithSlot(10, test.d10)).footer, test.editor);
    }

    // Only the exact value "Y" counts as yes; a lower-case letter or a blank on either side makes
    // it no.
    const std::vector<std::pair<std::string, bool>> answers = {
        {"Y", true},  {"y", false}, {"Y ", false},  {" Y", false},
        {"N", false}, {"", false},  {"Yes", false},
    };
    for (const auto& [d11, expected] : answers) {
        SCOPED_TRACE("D11 \"" + d11 + "\"");
        EXPECT_EQ(ParseGeneratorSettings(WithSlot(11, d11)).isQuestionnaire, expected);
        EXPECT_EQ(ParseEditorSettings(WithSlot(11, d11)).isQuestionnaire, expected);
    }
}

TEST(SettingsReadings, EmptyDataLinesMeanEverythingOff) {
    // Here count is 0 and every slot is empty, as after reading an empty file; both parsers must
    // cope with that and not lean on count.
    for (const BatchSettings& settings :
         {ParseGeneratorSettings(DataLines{}), ParseEditorSettings(DataLines{})}) {
        EXPECT_FALSE(settings.hasBorder);
        EXPECT_FALSE(settings.borderColorOn);
        EXPECT_FALSE(settings.textColorOn);
        EXPECT_FALSE(settings.justifyOn);
        EXPECT_FALSE(settings.hasTitle);
        EXPECT_FALSE(settings.isQuestionnaire);
        EXPECT_EQ(settings.inputFile, "");
        EXPECT_EQ(settings.outputFile, "");
        EXPECT_EQ(settings.footer, "");
    }
}

// ---- files as a whole

const std::vector<std::string> kCreatorNewsFile =
    testing::CreatorNewsFile("City News", "Thanks for reading", true);

// Built from the same title, footer and answer as kCreatorNewsFile, so the two are the settings
// and the text of one batch; a change to one must be made in the other.
BatchSettings NewsSettings() { return testing::NewsBatch("City News", "Thanks for reading", true); }

TEST(SettingsWriters, CreatorAndEditorTextsToTheByte) {
    EXPECT_EQ(SettingsFileLines(NewsSettings(), SettingsWriter::kCreator), kCreatorNewsFile);

    std::vector<std::string> editorFile = kCreatorNewsFile;
    editorFile[14] = "Y; Yes this is a Questionaire";
    EXPECT_EQ(SettingsFileLines(NewsSettings(), SettingsWriter::kEditor), editorFile);

    BatchSettings off;
    off.inputFile = "in.txt";
    off.outputFile = "out.scr";
    // With everything off the colour lines still hold a placeholder, and the title and footer
    // lines a blank, because each of the eleven data lines must be there for the later ones to
    // keep their numbers.
    const std::vector<std::string> creatorOff = {
        kCreatorNewsFile[0],
        kCreatorNewsFile[1],
        kCreatorNewsFile[2],
        ";",
        "/NN; No Border",
        "/N; No Color to Be added for Border",
        "A; Do not care what is here Just Something",
        "/N; No Color to Be added for Text",
        "A; Do not care what is here Just Something",
        "in.txt; File to read in",
        "out.scr; File to create",
        "/L; Using Default Left Justify",
        " ; No Title Header for this File.",
        " ; No Ending For the Bulletin",
        "N; No This is Not a Questionaire",
    };
    EXPECT_EQ(SettingsFileLines(off, SettingsWriter::kCreator), creatorOff);
    std::vector<std::string> editorOff = creatorOff;
    // With the title, footer and questionnaire off, the writers differ in the remarks of these
    // three lines. The values before the semicolon are the same, so both files read alike.
    editorOff[12] = " ; No Header for this File";
    editorOff[13] = " ; An Ending For the Bulletin";
    editorOff[14] = "N; This is Not a Questionaire";
    EXPECT_EQ(SettingsFileLines(off, SettingsWriter::kEditor), editorOff);
}

TEST(SettingsWriters, EachDataLineFollowsItsOwnField) {
    // The settings are deliberately at odds with one another, to show that each line is written
    // from its own flag and that no flag is held back by another.
    BatchSettings settings;
    settings.borderColorOn = true;  // a colour without a border is still written
    settings.borderColor = "@20@";
    settings.hasTitle = true;  // an empty title is still a title
    settings.justifyOn = true;
    settings.justification = 'R';
    std::vector<std::string> lines = SettingsFileLines(settings, SettingsWriter::kEditor);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[4], "/NN; No Border");
    EXPECT_EQ(lines[5], "/C; yes we want color");
    EXPECT_EQ(lines[6], "@20@; This is the color for border");
    EXPECT_EQ(lines[11], "/R; Special Handling of Lines Chosen");
    EXPECT_EQ(lines[12], "/T; Yes we want a title");
}

TEST(SettingsWriters, WhatEitherWriterWritesReadsBack) {
    BatchSettings special = NewsSettings();
    special.borderStyle = '*';
    special.justification = 'R';
    special.isQuestionnaire = false;
    BatchSettings semicolonBorder = NewsSettings();
    // A semicolon as the style is itself where the value gets cut, leaving "/B". Both readings
    // take a bare "/B" as the semicolon style, so the setting still survives the trip.
    semicolonBorder.borderStyle = ';';
    BatchSettings plain;
    plain.inputFile = "a";
    plain.outputFile = "b";
    // Two blanks rather than one, as the editor reads a single blank back as no footer.
    plain.footer = "  ";

    for (const BatchSettings& written : {NewsSettings(), special, semicolonBorder, plain}) {
        for (SettingsWriter writer : {SettingsWriter::kCreator, SettingsWriter::kEditor}) {
            SCOPED_TRACE(std::string("style ") + Shown(written.borderStyle) +
                         (writer == SettingsWriter::kCreator ? " creator" : " editor"));
            DataLines dataLines = Collect(SettingsFileLines(written, writer));
            EXPECT_EQ(dataLines.count, 11);
            BatchSettings editor = ParseEditorSettings(dataLines);
            EXPECT_EQ(editor.hasBorder, written.hasBorder);
            EXPECT_EQ(Shown(editor.borderStyle), Shown(written.borderStyle));
            EXPECT_EQ(editor.borderColor, written.borderColor);
            EXPECT_EQ(editor.textColor, written.textColor);
            EXPECT_EQ(editor.inputFile, written.inputFile);
            EXPECT_EQ(editor.outputFile, written.outputFile);
            EXPECT_EQ(editor.hasTitle, written.hasTitle);
            EXPECT_EQ(editor.title, written.title);
            EXPECT_EQ(editor.footer, written.footer);
            EXPECT_EQ(editor.isQuestionnaire, written.isQuestionnaire);
            // Without a chosen letter the default line reads back as a chosen L.
            EXPECT_TRUE(editor.justifyOn);
            // The plain batch has no chosen letter and is written as "/L", which the editor cannot
            // tell from a chosen L; the expected letter therefore falls back to L.
            EXPECT_EQ(Shown(editor.justification),
                      Shown(written.justifyOn ? written.justification : 'L'));

            BatchSettings generator = ParseGeneratorSettings(dataLines);
            EXPECT_EQ(generator.hasBorder, written.hasBorder);
            EXPECT_EQ(generator.hasTitle, written.hasTitle);
            EXPECT_EQ(generator.title, written.title);
            EXPECT_EQ(generator.isQuestionnaire, written.isQuestionnaire);
        }
    }
}

TEST(SettingsWriters, SemicolonsInValuesCutThemWhenReadBack) {
    BatchSettings settings = NewsSettings();
    // The title is written without any escape for its semicolon, so its line is cut after "/TNews"
    // and the rest is lost. The loss stays within the line: its first character is no semicolon,
    // so all eleven data lines are still counted.
    settings.title = "News; and more";
    settings.inputFile = "in;put.txt";
    DataLines dataLines = Collect(SettingsFileLines(settings, SettingsWriter::kCreator));
    EXPECT_EQ(dataLines.count, 11);
    for (const BatchSettings& read :
         {ParseGeneratorSettings(dataLines), ParseEditorSettings(dataLines)}) {
        EXPECT_EQ(read.title, "News");
        EXPECT_EQ(read.inputFile, "in");
        EXPECT_TRUE(read.isQuestionnaire);
    }
}

TEST(SettingsWriters, NoDataLineIsWrittenAsAComment) {
    BatchSettings settings = NewsSettings();
    // Each value changed here would put a semicolon at the start of its line: an empty one through
    // the remark that follows it, the other two by their own first character. The line would then
    // be skipped as a comment and all later settings would move up by one.
    settings.borderColor = "";
    settings.textColor = "";
    settings.inputFile = "";
    settings.outputFile = ";name";
    settings.footer = "; begins with a semicolon";
    for (SettingsWriter writer : {SettingsWriter::kCreator, SettingsWriter::kEditor}) {
        std::vector<std::string> lines = SettingsFileLines(settings, writer);
        // This has to stop the test when it fails, since the next line indexes up to 13.
        ASSERT_EQ(lines.size(), 15u);
        // These are D3, D5, D6, D7 and D10. The writer leaves such a line wholly empty, without
        // its remark, because an empty line still counts as a data line.
        for (std::size_t line : {6u, 8u, 9u, 10u, 13u}) EXPECT_EQ(lines[line], "");
        DataLines dataLines = Collect(lines);
        EXPECT_EQ(dataLines.count, 11);
        for (const BatchSettings& read :
             {ParseGeneratorSettings(dataLines), ParseEditorSettings(dataLines)}) {
            // The colour switches are in data lines of their own, D2 and D4, so they stay on
            // although the colours themselves are empty.
            EXPECT_TRUE(read.borderColorOn);
            EXPECT_EQ(read.borderColor, "");
            EXPECT_TRUE(read.textColorOn);
            EXPECT_EQ(read.inputFile, "");
            EXPECT_EQ(read.outputFile, "");
            EXPECT_EQ(read.footer, "");
            EXPECT_TRUE(read.isQuestionnaire);  // still D11
        }
    }
}

TEST(SettingsReadings, AFooterLineThatBeginsWithASemicolonIsAComment) {
    // A file edited by hand: its footer line reads as a comment, so the
    // questionnaire answer moves up into D10.
    std::vector<std::string> fileLines = kCreatorNewsFile;
    // Index 13 is D10. With it skipped only ten data lines are left, so D11 is empty and the
    // questionnaire reads as no although the file says "Y".
    fileLines[13] = "; begins with a semicolon; An Ending For the Bulletin";
    DataLines dataLines = Collect(fileLines);
    EXPECT_EQ(dataLines.count, 10);
    for (const BatchSettings& read :
         {ParseGeneratorSettings(dataLines), ParseEditorSettings(dataLines)}) {
        EXPECT_EQ(read.footer, "Y");
        EXPECT_FALSE(read.isQuestionnaire);
    }
}

TEST(SettingsWriters, AMissingLineShiftsEveryLaterSetting) {
    std::vector<std::string> fileLines = kCreatorNewsFile;
    // Index 6 is D3, so everything from D4 on moves up one slot: the text switch "/C" is read as
    // the border colour, and the output name as the input name.
    fileLines.erase(fileLines.begin() + 6);  // the border colour line
    BatchSettings generator = ParseGeneratorSettings(Collect(fileLines));
    EXPECT_TRUE(generator.borderColorOn);
    EXPECT_EQ(generator.borderColor, "/C");
    EXPECT_FALSE(generator.textColorOn);  // D4 is now the colour code
    EXPECT_EQ(generator.inputFile, "NEWS.SCR");
    EXPECT_EQ(generator.outputFile, "/C");
    EXPECT_FALSE(generator.justifyOn);  // D8 is now the title line
    // The footer now stands in D9, where the generator drops two characters of any kind: "Thanks
    // for reading" loses its "Th".
    EXPECT_EQ(generator.title, "anks for reading");
    EXPECT_EQ(generator.footer, "Y");
    EXPECT_FALSE(generator.isQuestionnaire);

    fileLines = kCreatorNewsFile;
    // The new line goes in just before D2 and pushes the rest down by one. The text colour arrives
    // in D6 and is read as the input name, and the old D11 becomes a twelfth line that is ignored.
    fileLines.insert(fileLines.begin() + 5, "");  // an empty line is a data line too
    BatchSettings editor = ParseEditorSettings(Collect(fileLines));
    EXPECT_TRUE(editor.hasBorder);
    EXPECT_FALSE(editor.borderColorOn);  // D2 is empty
    EXPECT_EQ(editor.inputFile, "@1F@");
    EXPECT_EQ(editor.footer, "/TCity News");  // the title line moved down into D10
    EXPECT_FALSE(editor.hasTitle);
}

TEST_F(SettingsFileOnDisk, WritesFifteenLinesWithCrLfAndReplacesAnOldFile) {
    // An old file is put in place first, so the exact comparison below also shows that none of its
    // bytes remain after the write.
    Put("NEWS.DAT", "old contents that are longer than nothing\r\n");
    ASSERT_FALSE(
        WriteSettingsFile(ToFsPath(File("NEWS.DAT")), NewsSettings(), SettingsWriter::kCreator));
    EXPECT_EQ(Get("NEWS.DAT"), CrLfLines(kCreatorNewsFile));
    // The folder must hold exactly one entry afterwards: writing may not leave a temporary or
    // backup file beside the settings file.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileOnDisk, AFailedCreateIsReportedAndLeavesNoFile) {
    // The folder "missing" does not exist, so the create itself fails. The error has to come back
    // as path not found, and the writer must not make the folder on its own, which the check for
    // an empty directory confirms.
    Failure failure = WriteSettingsFile(ToFsPath(File("missing/NEWS.DAT")), NewsSettings(),
                                        SettingsWriter::kEditor);
    EXPECT_EQ(failure.code, kErrorPathNotFound);
    EXPECT_EQ(failure.place.segment, 0x0002);
    EXPECT_TRUE(fs::is_empty(directory));
}

}  // namespace
}  // namespace tack
