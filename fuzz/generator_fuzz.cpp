// The generator's whole run (RunGenerator) through real files, on random
// settings files (raw bytes, or rewritten in either writer's form) and random
// input texts, under names the input chooses from a table of ways to name
// them (case, extension, "\" and "..", missing files and directories). After
// the run:
// - the exit code and the report are those the table says for the names;
// - no unfinished file is left, and a failed run leaves an earlier screen
//   file exactly as it was;
// - a finished screen file is "@CLS@", the title box, the top border line,
//   one framed line per input line, the bottom border line and the footer
//   box, each line exactly as the frame tables give it: every line shows its
//   79 or 77 characters between the colour codes, a page break stands only
//   in a questionnaire and only for a form feed, and the text of each line is
//   shaped to 70 characters by the justification;
// - the viewer shows the screen file to its end.
// The settings are read with the settings-file module's own readings (their
// target checks those); everything after that is written out here from the
// rules.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/settingsfile.h"
#include "fuzz_files.h"
#include "fuzz_input.h"
#include "gen/generator.h"
#include "platform/console.h"
#include "platform/textfile.h"
#include "support/files.h"
#include "support/text.h"
#include "view/viewer.h"

namespace {

using namespace tack;
using fuzz::CollectDataLines;
using fuzz::Fail;
using fuzz::FilesBelow;
using fuzz::Planted;
using fuzz::Rewritten;
namespace fs = std::filesystem;

// Between the settings file and the input text in the fuzz input. A Ctrl-Z
// ends a settings file, so nothing is lost by keeping it out of one.
constexpr std::string_view kSeparator = "\x1a=\x1a";

const fs::path& Scratch() { return fuzz::ScratchDirectory("generator"); }

std::string InScratch(std::string_view name) {
    return Scratch().string() + "/" + std::string(name);
}

// How the settings file is named on the command line, and the file that
// stands on disk for it. Absent argument: the run starts in the scratch
// directory, whose ".DAT" it reads.
struct SettingsName {
    std::optional<std::string> argument;  // relative to the scratch directory
    std::string onDisk;
    bool found = true;
};
const SettingsName kSettingsNames[] = {
    {"NEWS", "NEWS.DAT"},
    {"news.bat", "NEWS.DAT"},
    {"NEWS.DAT", "news.dat"},
    {"sub/../NEWS", "NEWS.DAT"},
    {"News.Dat.Txt", "NEWS.DAT"},
    {std::nullopt, ".DAT"},
    {"Sub.Dir\\NEWS", "Sub.Dir/NEWS.DAT"},
    {"MISSING", "NEWS.DAT", false},
};

// A name for the input text (D6) or the screen file (D7), the file it comes
// to on disk, and the exit code it gives (0: the run can finish). A screen
// file replaces one whose name differs only in case; createdAs is its name
// where there is none.
struct FileName {
    std::string_view name;
    std::string_view onDisk;
    int exitCode = 0;
    std::string_view createdAs = {};
};
const FileName kInputNames[] = {
    {"IN.TXT", "IN.TXT"},         {"in.txt", "IN.TXT"},        {"sub\\IN.TXT", "sub/IN.TXT"},
    {"SUB/in.TXT", "sub/IN.TXT"}, {"MISSING.TXT", "", 2},      {"nodir\\IN.TXT", "", 3},
    {"IN.TXT", "IN.TXT"},         {"sub/../IN.TXT", "IN.TXT"},
};
const FileName kOutputNames[] = {
    {"OUT.SCR", "OUT.SCR"},
    {"out.scr", "OUT.SCR", 0, "out.scr"},
    {"sub\\OUT.SCR", "sub/OUT.SCR"},
    {"Sub\\Out.Scr", "sub/Out.Scr"},
    {"nodir\\OUT.SCR", "", 3},
    {"sub", "", 5},
    {"IN.TXT", "IN.TXT"},
    {"OUT.SCR", "OUT.SCR"},
};

// The settings file with D6 and D7 replaced by the chosen names (lines as the
// text rules cut them), data lines added where it has fewer than seven.
std::string PlaceFileNames(std::string_view bytes, const std::string& input,
                           const std::string& output) {
    std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
    std::string placed;
    int dataLine = 0;
    std::size_t position = 0;
    bool lineOpen = false;  // the last line has no line end
    while (position < end) {
        std::size_t cr = bytes.find('\r', position);
        std::size_t lineEnd = std::min(cr, end);
        std::string_view line = bytes.substr(position, lineEnd - position);
        bool data = line.empty() || line[0] != ';';
        if (data) ++dataLine;
        if (data && dataLine == 6) {
            placed += input;
        } else if (data && dataLine == 7) {
            placed += output;
        } else {
            placed += line;
        }
        lineOpen = lineEnd == end;
        if (lineOpen) break;
        position = cr + 1;
        placed += '\r';
        if (position < end && bytes[position] == '\n') {
            placed += '\n';
            ++position;
        }
    }
    if (dataLine < 7) {
        if (lineOpen) placed += "\r\n";
        for (++dataLine; dataLine <= 7; ++dataLine) {
            if (dataLine == 6) placed += input;
            if (dataLine == 7) placed += output;
            placed += "\r\n";
        }
    }
    placed += bytes.substr(end);
    return placed;
}

// --- The lines a screen file must hold, from the shaping and frame rules.

constexpr std::size_t kWidth = 70;

void Fit(std::string& line) { line.resize(kWidth, ' '); }

void Centre(std::string& line) {
    Fit(line);
    std::size_t first = line.find_first_not_of(std::string_view("\b\n\f\r ", 5));
    line.erase(0, std::min(first, line.size()));
    line.erase(std::min(line.find_last_not_of(' ') + 1, line.size()));
    line.insert(0, (kWidth - line.size()) / 2, ' ');
    Fit(line);
}

void RightAlign(std::string& line) {
    Fit(line);
    line.erase(std::min(line.find_last_not_of(' ') + 1, line.size()));
    line.insert(0, kWidth - line.size(), ' ');
}

std::string Repeat(char character, std::size_t count) { return std::string(count, character); }

// The characters of a frame: the corners (when it has them), the edges and the sides.
struct Box {
    std::string top;
    std::string bottom;
    char left;
    char right;
};

Box BoxOf(char style) {
    switch (style) {
        case 'D':
            return {"\xC9" + Repeat('\xCD', 74) + "\xBB", "\xC8" + Repeat('\xCD', 74) + "\xBC",
                    '\xBA', '\xBA'};
        case 'S':
            return {"\xDA" + Repeat('\xC4', 74) + "\xBF", "\xC0" + Repeat('\xC4', 74) + "\xD9",
                    '\xB3', '\xB3'};
        case 'B':
            return {Repeat('\xDC', 76), Repeat('\xDF', 76), '\xDD', '\xDE'};
        default:
            return {Repeat(style, 76), Repeat(style, 76), style, style};
    }
}

std::vector<std::string> BoxLines(const std::string& colour, std::string text) {
    Centre(text);
    return {colour + Repeat(' ', 79), colour + "     " + text + "    ", colour + Repeat(' ', 79)};
}

std::vector<std::string> ExpectedScreen(const BatchSettings& settings,
                                        const std::vector<std::string>& inputLines) {
    const std::string& bc = settings.borderColor;
    const std::string& tc = settings.textColor;
    char style = settings.hasBorder ? settings.borderStyle : '\0';
    bool boxStyle = settings.hasBorder && style != 'L' && style != 'P';
    Box box = BoxOf(style);

    std::vector<std::string> lines = {"@CLS@"};
    if (settings.hasTitle) {
        for (std::string& line : BoxLines(tc, settings.title)) lines.push_back(line);
    }
    if (boxStyle) lines.push_back(bc + "  " + box.top + " ");
    bool firstColour = true;
    for (std::string text : inputLines) {
        if (settings.justifyOn && settings.justification == 'C') {
            Centre(text);
        } else if (settings.justifyOn && settings.justification == 'R') {
            RightAlign(text);
        } else {
            Fit(text);
        }
        std::string line;
        std::size_t formFeed = text.find('\f');
        if (settings.isQuestionnaire && formFeed != std::string::npos) {
            line = "@PAUSE@@CLS@";
            text[formFeed] = ' ';
        }
        if (!settings.hasBorder) {
            line += bc + "  " + tc + "  " + text + "  " + bc + " ";
        } else if (style == 'L' || style == 'P') {
            line += firstColour ? bc : tc;
            firstColour = !firstColour;
            line += style == 'L' ? "     " + text + "    " : "  \xF9\xB3 " + text + " \xB3\xF9 ";
        } else {
            line += bc + "  " + box.left + tc + "  " + text + "  " + bc + box.right + " ";
        }
        lines.push_back(line);
    }
    if (boxStyle) lines.push_back(bc + "  " + box.bottom + " ");
    if (settings.footer.size() > 1) {
        for (std::string& line : BoxLines(tc, settings.footer)) lines.push_back(line);
    }
    return lines;
}

// --- Checks after the run.

void CheckScreenFile(const std::string& screen, const BatchSettings& settings,
                     const std::vector<std::string>& inputLines) {
    if (!EndsWithLineEnd(screen)) Fail("the screen file does not end with a line end");
    std::vector<std::string> lines = SplitLines(screen);
    std::vector<std::string> expected = ExpectedScreen(settings, inputLines);
    if (lines.empty() || lines[0] != "@CLS@") Fail("the screen file does not start with @CLS@");
    for (std::size_t i = 0; i < std::min(lines.size(), expected.size()); ++i) {
        if (lines[i] == expected[i]) continue;
        std::size_t at = 0;
        while (at < lines[i].size() && at < expected[i].size() && lines[i][at] == expected[i][at]) {
            ++at;
        }
        Fail("line " + std::to_string(i + 1) +
             " of the screen file differs from the rules from its character " +
             std::to_string(at + 1));
    }
    if (lines.size() != expected.size()) {
        Fail("the screen file has " + std::to_string(lines.size()) + " lines, the rules give " +
             std::to_string(expected.size()));
    }
}

// The viewer shows the file to its end, given a key for every pause it can meet.
void CheckViewing(const fs::path& screenPath, const std::string& screen) {
    static Console console;
    console = Console{};
    std::size_t keys = screen.size() / 2 / kLinesPerPause + 2;
    for (char character : screen) keys += character == '@';
    console.pendingKeys.assign(keys, 'x');
    TextReader reader;
    if (OpenTextReader(reader, screenPath.string()) != 0) Fail("the screen file cannot be opened");
    try {
        if (ViewScreenFile(console, reader) != 0) Fail("the viewer failed on the screen file");
    } catch (const ProgramEnd&) {
        Fail("the viewer did not show the screen file to its end");
    }
}

bool IsReport(const std::string& report, int exitCode) {
    if (exitCode == 1) {
        constexpr std::string_view kEnd = " is not being found -- Program Halting! Error 1\a\n";
        return report.find(" File named ") == 0 && report.size() > kEnd.size() &&
               report.compare(report.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
    }
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", exitCode);
    return report.size() == 32 && report.compare(0, 21, expected) == 0 && report[25] == ':' &&
           report.substr(30) == ".\n";
}

struct ReturnTo {
    int fd;
    ~ReturnTo() {
        if (fchdir(fd) != 0) std::abort();
    }
};

int StartDirectory() {
    static int fd = open(".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

// The first byte chooses the settings file's name (bits 0-2), its form
// (bits 3-4: raw, the creator's, the editor's) and whether a screen file
// stands there already (bit 5); the second the input text's name (bits 0-2)
// and the screen file's (bits 3-5). Then the settings file, the separator
// and the input text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    StartDirectory();
    const SettingsName& settingsName = kSettingsNames[data[0] & 7];
    int form = (data[0] >> 3) & 3;
    bool oldScreen = (data[0] & 0x20) != 0;
    const FileName& inputName = kInputNames[data[1] & 7];
    const FileName& outputName = kOutputNames[(data[1] >> 3) & 7];
    fuzz::InputBytes input{std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2)};
    std::string_view rawSettings = input.TextUntil(kSeparator);
    std::string_view text = input.rest;

    std::string settingsBytes(rawSettings);
    if (form == 1) settingsBytes = Rewritten(rawSettings, SettingsWriter::kCreator);
    if (form == 2) settingsBytes = Rewritten(rawSettings, SettingsWriter::kEditor);
    settingsBytes =
        PlaceFileNames(settingsBytes, InScratch(inputName.name), InScratch(outputName.name));

    fuzz::EmptyDirectory(Scratch());
    fs::create_directory(Scratch() / "sub");
    fs::create_directory(Scratch() / "Sub.Dir");  // a point in a folder's name does not cut
    if (!WriteFile(Scratch() / settingsName.onDisk, settingsBytes) ||
        !WriteFile(Scratch() / "IN.TXT", text) || !WriteFile(Scratch() / "sub" / "IN.TXT", text)) {
        std::abort();
    }
    const std::string kOldScreen = "@CLS@\r\nan earlier screen file\r\n";
    if (oldScreen && !WriteFile(Scratch() / "OUT.SCR", kOldScreen)) std::abort();
    std::set<std::string> filesBefore = FilesBelow(Scratch());

    std::string report;
    int exitCode;
    {
        ReturnTo back{StartDirectory()};
        if (!settingsName.argument && chdir(Scratch().c_str()) != 0) std::abort();
        std::optional<std::string> argument;
        if (settingsName.argument) argument = InScratch(*settingsName.argument);
        exitCode = RunGenerator(argument, report);
    }
    // The planted faults: a missing input not reported, the new file left
    // under its temporary name, a framed line one character short.
    if (Planted("missing-input-ignored") && exitCode == 2) exitCode = 0, report.clear();
    if (Planted("unfinished-file-left") && !WriteFile(Scratch() / ".OUT.SCR.tack~1", "@CLS@")) {
        std::abort();
    }

    int expectedCode = !settingsName.found       ? 1
                       : inputName.exitCode != 0 ? inputName.exitCode
                                                 : outputName.exitCode;
    if (exitCode != expectedCode) {
        Fail("exit code " + std::to_string(exitCode) + " where the names give " +
             std::to_string(expectedCode) + "; report: " + report);
    }
    if (exitCode == 0 ? !report.empty() : !IsReport(report, exitCode)) {
        Fail("report wrong for exit code " + std::to_string(exitCode) + ": " + report);
    }
    if (ReadFile(Scratch() / settingsName.onDisk) != settingsBytes ||
        ReadFile(Scratch() / "sub" / "IN.TXT") != text) {
        Fail("the run changed a file it only reads");
    }

    std::set<std::string> filesAfter = FilesBelow(Scratch());
    std::string_view screenName = outputName.onDisk;
    if (!oldScreen && !outputName.createdAs.empty()) screenName = outputName.createdAs;
    fs::path screenPath = Scratch() / screenName;
    if (exitCode != 0) {
        if (filesAfter != filesBefore) Fail("a failed run left a file behind");
        if (oldScreen && ReadFile(Scratch() / "OUT.SCR") != kOldScreen) {
            Fail("a failed run changed the earlier screen file");
        }
        return 0;
    }
    filesBefore.insert(std::string(screenName));
    if (filesAfter != filesBefore) Fail("the run left a file other than its screen file");

    DataLines dataLines = CollectDataLines(settingsBytes);
    BatchSettings settings = ParseGeneratorSettings(dataLines);
    if (!settingsName.argument)
        settings.hasBorder = false;  // the border is read from an argument only
    std::string screen = ReadFile(screenPath);
    if (Planted("short-frame")) {
        std::size_t secondLine = screen.find("\r\n");
        std::size_t secondEnd = screen.find("\r\n", secondLine + 2);
        if (secondEnd != std::string::npos && secondEnd > secondLine + 2) {
            screen.erase(secondEnd - 1, 1);
        }
    }
    CheckScreenFile(screen, settings, fuzz::ExpectedLines(text));
    CheckViewing(screenPath, screen);
    return 0;
}
