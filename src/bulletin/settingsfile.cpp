/*
 * Carries a batch's settings between NAME.DAT and BatchSettings in both directions. On the way in,
 * lines are gathered into eleven numbered values, and one of two parsers then gives each number
 * its meaning; on the way out, SettingsFileLines lays the same eleven values down in the same
 * order. Position is the only link between the two sides, so a line added, dropped or moved in one
 * must be matched in the other. The path functions derive the file's name from the batch name.
 */
#include "bulletin/settingsfile.h"

#include <algorithm>

#include "platform/cp437.h"

namespace tack {
namespace {

// What a "B" with nothing after it stands for: only a ";" special character
// can end the value right there when one of the writers wrote the line.
constexpr BorderStyle kCutBorderStyle = ';';

// Numbers count from 1 as D1 to D11 do; anything outside 1 to kDataLineCount would index beyond
// the array.
const std::string& Slot(const DataLines& dataLines, int number) {
    return dataLines.values[number - 1];
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string FromThirdCharacter(const std::string& text) {
    return text.size() > 2 ? text.substr(2) : std::string();
}

}  // namespace

void AddSettingsLine(DataLines& dataLines, std::string_view line) {
    if (!line.empty() && line.front() == ';') return;
    // An empty line gets past the comment test and is counted, which keeps the later values at
    // their numbers. Counting comes before the limit check, so count goes on rising past eleven
    // while the values stay untouched.
    ++dataLines.count;
    if (dataLines.count > kDataLineCount) return;
    // Without a ";" find gives npos and substr keeps the whole line. "/C; yes we want color"
    // becomes exactly "/C", which the generator's comparison needs; a blank before the ";" would
    // stay in the value and make that comparison fail.
    std::string_view value = line.substr(0, line.find(';'));
    dataLines.values[dataLines.count - 1].assign(value.substr(0, kMaxTextLength));
}

Failure ReadDataLines(TextReader& reader, DataLines& dataLines) {
    // Starting afresh matters because AddSettingsLine stores by count: a count left from an
    // earlier file would push the first line to a later slot.
    dataLines = DataLines{};
    std::string line;
    for (;;) {
        ReadStatus status = ReadTextLine(reader, line);
        if (status == ReadStatus::kEnd) return {};
        if (status == ReadStatus::kFailed) return {reader.error, kPlaceSettingsRead};
        AddSettingsLine(dataLines, line);
    }
}

BatchSettings ParseGeneratorSettings(const DataLines& dataLines) {
    BatchSettings settings;

    // A view lets the leading "/" be dropped without changing the stored value; it points into
    // dataLines, which outlives the call.
    std::string_view border = Slot(dataLines, 1);
    if (!border.empty() && border.front() == '/') border.remove_prefix(1);
    if (!border.empty() && (border.front() == 'B' || border.front() == 'b')) {
        settings.hasBorder = true;
        // "/Bd" gives 'D'. A bare "/B" is what remains of "/B;;  Yes We have a Border", so the
        // missing character must have been the ";".
        settings.borderStyle = border.size() > 1 ? UpperAscii(border[1]) : kCutBorderStyle;
    }

    auto colourSwitch = [](const std::string& value) { return value == "/C" || value == "/c"; };
    if (colourSwitch(Slot(dataLines, 2))) {
        settings.borderColorOn = true;
        settings.borderColor = Slot(dataLines, 3);
    }
    if (colourSwitch(Slot(dataLines, 4))) {
        settings.textColorOn = true;
        settings.textColor = Slot(dataLines, 5);
    }

    settings.inputFile = Slot(dataLines, 6);
    settings.outputFile = Slot(dataLines, 7);

    const std::string& justify = Slot(dataLines, 8);
    if (justify.size() > 1 && justify[0] == '/') {
        char letter = UpperAscii(justify[1]);
        // Other letters, the "/L" of the writers among them, leave justifyOn false and
        // justification '\0'.
        if (letter == 'C' || letter == 'R') {
            settings.justifyOn = true;
            settings.justification = letter;
        }
    }

    const std::string& title = Slot(dataLines, 9);
    // "/TNews" gives the title "News" and "/T" alone an empty title that still counts as one. The
    // single blank written for a batch without a title is too short to pass.
    settings.hasTitle = title.size() > 1;
    settings.title = FromThirdCharacter(title);

    settings.footer = Slot(dataLines, 10);
    settings.isQuestionnaire = Slot(dataLines, 11) == "Y";
    return settings;
}

BatchSettings ParseEditorSettings(const DataLines& dataLines) {
    BatchSettings settings;

    std::string_view border = Slot(dataLines, 1);
    std::size_t slash = border.find('/');
    // With no "/" the value is kept whole, so a plain "BD" is still read as a border of style 'D'.
    if (slash != std::string_view::npos) border.remove_prefix(slash + 1);
    if (!border.empty() && border.front() == 'B') {
        settings.hasBorder = true;
        settings.borderStyle = border.size() > 1 ? border[1] : kCutBorderStyle;
    }

    auto colourSwitch = [](const std::string& value) {
        return value.size() > 1 && value[1] == 'C';
    };
    if (colourSwitch(Slot(dataLines, 2))) {
        settings.borderColorOn = true;
        // Four characters are the length of a code such as "@1E@"; a shorter value is taken as it
        // is, since substr stops at the end.
        settings.borderColor = Slot(dataLines, 3).substr(0, 4);
    }
    if (colourSwitch(Slot(dataLines, 4))) {
        settings.textColorOn = true;
        settings.textColor = Slot(dataLines, 5).substr(0, 4);
    }

    settings.inputFile = Slot(dataLines, 6);
    settings.outputFile = Slot(dataLines, 7);

    const std::string& justify = Slot(dataLines, 8);
    // The "/L" written for an unjustified batch holds a slash too, so here it comes back as
    // justifyOn with 'L'.
    if (Contains(justify, "/")) {
        settings.justifyOn = true;
        settings.justification = justify.size() > 1 ? justify[1] : '\0';
    }

    const std::string& title = Slot(dataLines, 9);
    if (Contains(title, "/T") || Contains(title, "/t")) {
        settings.hasTitle = true;
        settings.title = FromThirdCharacter(title);
    }

    const std::string& footer = Slot(dataLines, 10);
    // The writers put " ;" where there is no footer, which leaves a value of one blank; the field
    // then keeps its empty default.
    if (footer != " ") settings.footer = footer;
    settings.isQuestionnaire = Slot(dataLines, 11) == "Y";
    return settings;
}

namespace {

bool IsSeparator(char character) { return character == '/' || character == '\\'; }

// Where the last part of a path begins: after its last "\" or "/".
std::size_t LastPartStart(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // A path that ends in a separator gives its own length, meaning an empty last part.
        if (IsSeparator(path[i])) start = i + 1;
    }
    return start;
}

// The expanded name cut before the first "." of its last part, then ".DAT".
// A name that ends in a directory separator (the empty name among them) keeps
// it, so the settings file is ".DAT" inside that directory.
FsPath ExpandedSettingsPath(const FsPath& name) {
    std::string path = ExpandPath(name).bytes;
    bool namesDirectory = name.bytes.empty() || IsSeparator(name.bytes.back());
    if (namesDirectory && path.back() != '/') path += '/';
    // Without a point find gives npos, and erase would throw for a position beyond the end;
    // std::min turns that into the size, so nothing is cut. "/a.b/news.v2.txt" is cut to
    // "/a.b/news", the point in the folder name being passed over.
    path.erase(std::min(path.find('.', LastPartStart(path)), path.size()));
    return FsPath{path + ".DAT"};
}

}  // namespace

FsPath GeneratorSettingsPath(std::string_view argument) {
    return ExpandedSettingsPath(ArgumentPath(argument));
}

FsPath EditorSettingsPath(const FsPath& batchName) { return ExpandedSettingsPath(batchName); }

std::string CreatorSettingsName(std::string_view batchName) {
    // With no point the whole name is kept. "old.x\NEWS.TXT" becomes "old.x\NEWS.DAT".
    std::size_t point = batchName.find('.', LastPartStart(batchName));
    return std::string(batchName.substr(0, point)) + ".DAT";
}

std::vector<std::string> SettingsFileLines(const BatchSettings& settings, SettingsWriter writer) {
    const bool creator = writer == SettingsWriter::kCreator;
    std::vector<std::string> lines;
    lines.reserve(15);
    lines.push_back("; Use the \";\" to Comment out Lines.  Place the  \";\" at the beginning");
    lines.push_back("; of a line to Comment the entire Line.  If placed after a Command");
    lines.push_back("; the rest of the line will be commented out.");
    lines.push_back(";");

    if (settings.hasBorder) {
        std::string line = "/B";
        // A '\0' must stay out of the text file. The line is then "/B;", which both parsers read
        // as the style ';'.
        if (settings.borderStyle != '\0') line += settings.borderStyle;
        lines.push_back(line + ";  Yes We have a Border");
    } else {
        lines.push_back("/NN; No Border");
    }

    if (settings.borderColorOn) {
        lines.push_back("/C; yes we want color");
        lines.push_back(settings.borderColor + "; This is the color for border");
    } else {
        lines.push_back("/N; No Color to Be added for Border");
        // The filler holds the place of D3. Left out, the text colour switch would become D3 and
        // all later values would move up by one.
        lines.push_back("A; Do not care what is here Just Something");
    }
    if (settings.textColorOn) {
        lines.push_back("/C; yes we want color");
        lines.push_back(settings.textColor + "; This is the color for text inside border");
    } else {
        lines.push_back("/N; No Color to Be added for Text");
        lines.push_back("A; Do not care what is here Just Something");
    }

    lines.push_back(settings.inputFile + "; File to read in");
    lines.push_back(settings.outputFile + "; File to create");

    if (settings.justifyOn) {
        std::string line = "/";
        if (settings.justification != '\0') line += settings.justification;
        lines.push_back(line + "; Special Handling of Lines Chosen");
    } else {
        lines.push_back("/L; Using Default Left Justify");
    }

    if (settings.hasTitle) {
        lines.push_back("/T" + settings.title + "; Yes we want a title");
    } else {
        // The leading blank makes this a data line; with the ";" in front it would be skipped as a
        // comment and the footer would be read as the title.
        lines.push_back(creator ? " ; No Title Header for this File."
                                : " ; No Header for this File");
    }

    if (!settings.footer.empty()) {
        lines.push_back(settings.footer + "; An Ending For the Bulletin");
    } else {
        lines.push_back(creator ? " ; No Ending For the Bulletin"
                                : " ; An Ending For the Bulletin");
    }

    if (settings.isQuestionnaire) {
        lines.push_back(creator ? "Y; Yes This is a Questionaire"
                                : "Y; Yes this is a Questionaire");
    } else {
        lines.push_back(creator ? "N; No This is Not a Questionaire"
                                : "N; This is Not a Questionaire");
    }
    // A data line that would begin with ";" (an empty file name or colour, a
    // value that begins with ";") would read back as a comment and shift every
    // later setting; it is written empty instead, which reads back as what
    // the value gives up to its first ";": nothing.
    for (std::size_t line = 4; line < lines.size(); ++line) {
        // Index 4 is D1, so the four comment lines before it keep their ";". Each line was built
        // with fixed text in it and none is empty, which front() relies on.
        if (lines[line].front() == ';') lines[line].clear();
    }
    return lines;
}

Failure WriteSettingsFile(const FsPath& path, const BatchSettings& settings,
                          SettingsWriter writer) {
    TextWriter file;
    if (int error = CreateTextWriter(file, path)) {
        return {error, kPlaceSettingsCreate, file.refusal};
    }
    for (const std::string& line : SettingsFileLines(settings, writer)) {
        if (int error = WriteTextLine(file, line)) return {error, kPlaceSettingsWrite};
    }
    // The commit comes last: a failed write returns before it, so a partly written file does not
    // take the place of an existing one.
    if (int error = CommitTextWriter(file)) return {error, kPlaceSettingsCommit};
    return {};
}

}  // namespace tack
