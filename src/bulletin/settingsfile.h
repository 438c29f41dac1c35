// The settings file NAME.DAT of a batch: collecting its data lines, the
// generator's and the editor's readings of them, and the two writers' forms.
//
// Layout: a line whose first character is ";" is a comment; every other line,
// an empty one included, is the next data line D1, D2, ... Its value is the text
// before its first ";" (the whole line without one), nothing trimmed. Only the
// number of a data line gives its meaning.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/textfile.h"

namespace tack {

// Kind of frame: 'D' double, 'S' single, 'B' block, 'L' line, 'P' paper, any
// other character draws the box with that character.
using BorderStyle = char;
// 'C' centre, 'R' right, 'L' left.
using Justification = char;
// "@" + background digit + foreground hex digit + "@", e.g. "@1E@"; held as
// text because the file may hold anything there.
using ColorCode = std::string;

inline constexpr int kDataLineCount = 11;

// The settings of one batch. Every field starts empty or false; a character
// field that is empty holds '\0'.
struct BatchSettings {
    bool hasBorder = false;
    BorderStyle borderStyle = '\0';  // meaningful only with hasBorder
    bool borderColorOn = false;
    ColorCode borderColor;  // empty when borderColorOn is clear
    bool textColorOn = false;
    ColorCode textColor;  // empty when textColorOn is clear
    std::string inputFile;
    std::string outputFile;
    bool justifyOn = false;
    Justification justification = '\0';  // meaningful only with justifyOn
    // The batch has a title (which may be empty): by the editor's reading D9
    // holds "/T", by the generator's D9 is longer than one character.
    bool hasTitle = false;
    std::string title;   // without the "/T" that precedes it in D9
    std::string footer;  // empty: no footer
    bool isQuestionnaire = false;
};

// The values of D1 to D11 (Dn is values[n - 1]); missing ones are empty.
// count is the number of data lines seen, which may pass 11: the data lines
// after the eleventh are counted and otherwise ignored.
struct DataLines {
    std::array<std::string, kDataLineCount> values;
    int count = 0;
};

// Takes one line of a settings file (without its line end) into dataLines:
// comment lines are skipped, a data line's value is cut before its first ";".
void AddSettingsLine(DataLines& dataLines, std::string_view line);
// Collects every line of an open settings file. dataLines starts empty. The
// reader is left open (the caller closes it). A read failure comes back with
// its DOS error number.
Failure ReadDataLines(TextReader& reader, DataLines& dataLines);

// The generator's reading, case-blind where the generator is:
//   D1: one leading "/" dropped, then "B"/"b" and a style character (upper-cased);
//   D2/D4 exactly "/C" or "/c" switch D3/D5 (whole) on;
//   D8 whose first two characters are "/C"/"/c" (justification 'C') or
//   "/R"/"/r" ('R'), justifyOn then set; anything else is left alignment
//   (justifyOn clear);
//   D9 longer than one character: hasTitle, the title from
//   its third character on; D10 the footer; D11 exactly "Y".
// A D1 of "/B" with nothing after the "B" (the value was cut at a ";" chosen as
// the special character) gives a border of ';'.
BatchSettings ParseGeneratorSettings(const DataLines& dataLines);

// The editor's reading, case-sensitive:
//   D1: everything up to and including its first "/" dropped, border on when
//   the next character is "B", the style is the character after it, unchanged;
//   D2/D4 whose second character is "C" switch the first four characters of
//   D3/D5 on; D8 holding "/" anywhere: justifyOn with D8's second character
//   ('\0' when it has none); D9 holding "/T" or "/t": hasTitle with D9 from its
//   third character on; D10 the footer except that " " is no footer; D11
//   exactly "Y".
// A "B" with nothing after it gives the style ';', as in the generator, so a
// ';' border written by either writer reads back as itself.
BatchSettings ParseEditorSettings(const DataLines& dataLines);

// The three ways from a batch name to its settings file NAME.DAT, one for
// each program's rule. Only the points of the name's last part count: the
// folders above it (the working directory among them) may hold points too.
// The generator's, for its first argument (its own bytes): the argument
// expanded to a full path (an absent one counts as an empty name, which names
// the current directory and ends in "/"), cut before the first "." of its
// last part, ".DAT" appended.
FsPath GeneratorSettingsPath(std::string_view argument);
// The editor's: the same for a batch name typed or given as the argument.
FsPath EditorSettingsPath(const FsPath& batchName);
// The creator's, a name as typed ("\" or "/" between folders): the batch
// name before the first "." of its last part, then ".DAT".
std::string CreatorSettingsName(std::string_view batchName);

// Which program writes the file: the two differ in the texts of D9 to D11.
enum class SettingsWriter { kCreator, kEditor };

// The 15 lines of the file (without line ends): four comment lines, then D1 to
// D11 in the writer's texts, values written as they are held. A data line
// that would begin with ";" (an empty file name or colour code, a footer that
// begins with ";") is written as an empty line, so that it stays a data line.
std::vector<std::string> SettingsFileLines(const BatchSettings& settings, SettingsWriter writer);
// Creates or replaces the settings file at name with SettingsFileLines, each
// ended by CR LF, through a TextWriter (saved whole or not at all). Returns the
// failure of the create, a write or the commit.
Failure WriteSettingsFile(const FsPath& path, const BatchSettings& settings, SettingsWriter writer);

}  // namespace tack
