/*
 * Asks the questions for a new batch one after another on the console, then writes its settings
 * file and its launcher file. RunCreator drives the whole run: AskBatchQuestions fills one
 * CreatorRun, and WriteBatchFiles writes from it without changing it. The batch name comes first
 * because the settings file's name is derived from it, and the other answers gather in the run's
 * BatchSettings. Nothing is written to disk here before the last question is answered, so a
 * ProgramEnd thrown during the questions passes through with neither file written.
 */
#include "make/creator.h"

#include "dialogs/border.h"
#include "dialogs/colour.h"
#include "dialogs/filename.h"
#include "dialogs/questions.h"
#include "platform/cp437.h"
#include "platform/paths.h"
#include "platform/program.h"

namespace tack {

namespace {

// WriteChar only counts this code for the next showing of the screen, so the beep is not lost when
// the prompt clears the screen right after it.
constexpr char kBell = 7;

constexpr std::string_view kFormatLine =
    " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###";

// Characters that the command interpreter would read as more than the one
// argument of the launcher's second line.
constexpr std::string_view kCommandCharacters = "&|<>^%\";";

bool IsDirectorySeparator(char character) { return character == '\\' || character == '/'; }

// The last part of a path, after its last "\" or "/".
std::string_view LastPart(std::string_view name) {
    // For "C:\JOBS\NEWS" the separators at 2 and 7 move partStart to 8, which leaves "NEWS". A
    // name that ends in a separator gives an empty part, since substr accepts a start equal to the
    // size.
    std::size_t partStart = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsDirectorySeparator(name[i])) partStart = i + 1;
    }
    return name.substr(partStart);
}

// The extension of the last part of a path: the text after its last ".", or empty.
std::string_view Extension(std::string_view name) {
    // Only the last part is searched, so a point in a folder name is not taken for an extension:
    // "OLD.DAT\NEWS" has none. "NEWS." has an empty one too.
    std::string_view part = LastPart(name);
    std::size_t point = part.rfind('.');
    if (point == std::string_view::npos) return {};
    return part.substr(point + 1);
}

// Only text is raised to capitals, so upperCase must be given in capitals or its letters never
// match.
bool EqualsIgnoringCase(std::string_view text, std::string_view upperCase) {
    if (text.size() != upperCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (UpperAscii(text[i]) != upperCase[i]) return false;
    }
    return true;
}

// Clears the screen and writes the two prompt lines from column 1 of firstRow,
// leaving the cursor on the row below them for the entry.
void ShowNamePrompt(Console& console, int firstRow, std::string_view question) {
    // Clearing first removes the entry of an earlier round. With firstRow 10 the prompt fills rows
    // 10 and 11, and the entry starts on row 12.
    ClearScreen(console);
    MoveCursor(console, 1, firstRow);
    WriteLine(console, kFormatLine);
    WriteLine(console, question);
}

}  // namespace

std::string LauncherName(std::string_view typed) {
    std::string name(typed);
    // "A.B\NEWS" becomes "A.B\NEWS.BAT", as the point in the folder does not count, while
    // "NEWS.CMD" and "NEWS." stay as typed.
    if (LastPart(name).find('.') == std::string_view::npos) name += ".BAT";
    return name;
}

bool IsUsableBatchName(std::string_view batchName) {
    if (batchName.empty() || EqualsIgnoringCase(Extension(batchName), "DAT")) return false;
    for (char character : batchName) {
        // Where char is signed, the codes from 128 on would be negative and fall below the blank,
        // so names with accented letters would be refused without this cast.
        auto code = static_cast<unsigned char>(character);
        if (code <= ' ' || kCommandCharacters.find(character) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

void AskBatchName(Console& console, CreatorRun& run) {
    std::string typed;
    for (;;) {
        ShowNamePrompt(console, 10,
                       " Please Enter The Batch File Name you Wish to Create Below: F2 = Dir");
        EnterFileName(console, typed);
        // This test must come before LauncherName, which would turn an empty entry into ".BAT", a
        // name that is no longer empty.
        if (typed.empty()) continue;
        run.batchName = LauncherName(typed);
        if (IsUsableBatchName(run.batchName)) break;
        WriteChar(console, kBell);  // the question comes back: this name was refused
    }
    // Derived only once the name has been accepted, so the two names in the run belong together.
    run.settingsName = CreatorSettingsName(run.batchName);
}

// One file name question, asked again with a beep while the name holds a
// control code (a Ctrl+Z would end the settings file for every reader).
void AskFileName(Console& console, int firstRow, std::string_view question, std::string& name) {
    for (;;) {
        ShowNamePrompt(console, firstRow, question);
        EnterFileName(console, name);
        // An empty name is not held back here; the loop in AskFileNames looks for it after both
        // questions.
        if (!HoldsControlCode(name)) return;
        WriteChar(console, kBell);
    }
}

void AskFileNames(Console& console, BatchSettings& settings) {
    // One unfit answer brings both questions back, since the test for equal names needs the pair.
    do {
        AskFileName(console, 10, " Please Now Enter the File you wish to read in Below: F2 = Dir",
                    settings.inputFile);
        AskFileName(console, 11, " Please Now Enter the File you wish to Create Below: F2 = Dir",
                    settings.outputFile);
    } while (settings.inputFile.empty() || settings.outputFile.empty() ||
             settings.inputFile == settings.outputFile);
}

void AskBorderAndColours(Console& console, BatchSettings& settings) {
    BorderChoice border = AskBorder(console);
    settings.hasBorder = border.hasBorder;
    settings.borderStyle = border.borderStyle;
    settings.borderColorOn = border.hasBorder;
    // Without a border neither colour dialog is shown, so the text colour settings keep the values
    // they came with.
    if (!settings.hasBorder) return;
    AskColour(console, ColourTarget::kBorder, settings.borderColorOn, settings.borderColor);
    AskColour(console, ColourTarget::kText, settings.textColorOn, settings.textColor);
}

void AskJustification(Console& console, BatchSettings& settings) {
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    if (AskYesNo(console, " Do you Wish to Center or Right Margin the Lines of text? (Y or N) ") !=
        'Y') {
        return;
    }
    ClearScreen(console);
    // Set only after a "Y"; any other answer has returned above and leaves both alignment settings
    // as they were.
    settings.justifyOn = true;
    MoveCursor(console, 1, 12);
    Write(console, " Enter C for Center, R for Right, L For Left Justify [C, R, L] ");
    settings.justification = AskChoice(console, "CLR");
    ClearScreen(console);
}

void AskTitle(Console& console, BatchSettings& settings) {
    MoveCursor(console, 1, 12);
    settings.hasTitle =
        AskYesNo(console, " Would You Like to Have a Title For this Bulletin? (Y or N) ") == 'Y';
    // The flag holds the answer either way, but title is filled only after a "Y".
    if (!settings.hasTitle) return;
    MoveCursor(console, 1, 11);
    WriteLine(console, " Please enter the Title ( Up to 70 Characters ) Below:");
    Write(console, "Title: ");
    settings.title = ReadLine(console);
    ClearScreen(console);
}

void AskFooter(Console& console, BatchSettings& settings) {
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    if (AskYesNo(console, " Would You Like to Have a Footer For this Bulletin? (Y or N) ") != 'Y') {
        return;
    }
    MoveCursor(console, 1, 11);
    WriteLine(console, " Please enter the Footer ( Up to 70 Characters ) Below:");
    Write(console, "Footer: ");
    settings.footer = ReadLine(console);
    ClearScreen(console);
}

void AskQuestionnaire(Console& console, BatchSettings& settings) {
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    settings.isQuestionnaire = AskYesNo(console, " Is this a Questionaire? (Y or N) ") == 'Y';
}

// AskBatchName takes the whole run because it sets both file names; the other questions see only
// the settings.
void AskBatchQuestions(Console& console, CreatorRun& run) {
    AskBatchName(console, run);
    AskFileNames(console, run.settings);
    AskBorderAndColours(console, run.settings);
    AskJustification(console, run.settings);
    AskTitle(console, run.settings);
    AskFooter(console, run.settings);
    AskQuestionnaire(console, run.settings);
}

Failure WriteLauncherFile(std::string_view batchName, std::string_view settingsName) {
    TextWriter writer;
    // Each step returns 0 or an error, and the place stored beside it tells the report which step
    // failed. The creation step also passes on the writer's refusal.
    if (int error = CreateTextWriter(writer, batchName)) {
        return {error, kPlaceLauncherCreate, writer.refusal};
    }
    if (int error = WriteTextLine(writer, "@Echo Off")) return {error, kPlaceLauncherWrite};
    if (int error = WriteTextLine(writer, "TACKGEN " + std::string(settingsName))) {
        return {error, kPlaceLauncherWrite};
    }
    // The commit comes last, after both lines are written; a failure above returns without
    // reaching it, which is how an earlier launcher stays in place.
    if (int error = CommitTextWriter(writer)) return {error, kPlaceLauncherCommit};
    return {};
}

Failure WriteBatchFiles(Console& console, const CreatorRun& run) {
    MoveCursor(console, 1, kScreenRows);
    BrightenForeground(console);
    Write(console, "Creating Batch File named ");
    WriteGlyphs(console, run.batchName);
    // The clearing of the screen in RunCreator fills it with the attribute in force, so the bright
    // foreground must not outlast the message.
    RestoreStartColours(console);
    // Console writes only change the cells in memory, so without this the message would not be on
    // show while the files are written. No console operation follows in this method, so a break is
    // not noticed between the two files.
    Flush(console);
    if (Failure failure =
            WriteSettingsFile(ToFsPath(run.settingsName), run.settings, SettingsWriter::kCreator))
        return failure;
    return WriteLauncherFile(run.batchName, run.settingsName);
}

int RunCreator(Console& console) {
    CreatorRun run;
    AskBatchQuestions(console, run);
    // A Failure that tests true stops the run here, and the report's result becomes the exit code;
    // the screen is then not cleared, so the report stays visible.
    if (Failure failure = WriteBatchFiles(console, run))
        return ReportRuntimeError(console, failure);
    ClearScreen(console);
    return 0;
}

}  // namespace tack
