// The creator: one question after another on the console gathers the settings
// of a new batch, then its settings file NAME.DAT and its launcher file
// NAME.BAT are written.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/settingsfile.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace tack {

// The run state of one creation.
struct CreatorRun {
    std::string batchName;     // the launcher file's name
    std::string settingsName;  // the settings file's name, derived from batchName
    BatchSettings settings;
};

// The launcher file's name for a typed batch name: ".BAT" appended when its
// last part (after its last "\" or "/") holds no ".".
std::string LauncherName(std::string_view typed);
// False for a launcher name that the batch-name question must refuse: one
// whose extension is DAT in any case (the launcher would replace the settings
// file), or one holding a blank, a control code or one of & | < > ^ % " ; (the
// launcher's command line would do more than start the generator with one
// argument).
bool IsUsableBatchName(std::string_view batchName);

// Asks for the batch name until a usable one is given; fills batchName and settingsName.
void AskBatchName(Console& console, CreatorRun& run);
// Asks for the input and then the output file until both are non-empty and differ.
void AskFileNames(Console& console, BatchSettings& settings);
// The border dialog, then both colour dialogs when a border was chosen.
void AskBorderAndColours(Console& console, BatchSettings& settings);
void AskJustification(Console& console, BatchSettings& settings);
void AskTitle(Console& console, BatchSettings& settings);
void AskFooter(Console& console, BatchSettings& settings);
void AskQuestionnaire(Console& console, BatchSettings& settings);
// Every question in order, filling the run.
void AskBatchQuestions(Console& console, CreatorRun& run);

// Creates or replaces the launcher file: "@Echo Off" and "TACKGEN " plus the
// settings file name, CR LF after each. An earlier file stays as it was on a failure.
Failure WriteLauncherFile(std::string_view batchName, std::string_view settingsName);
// The message on row 25, then the settings file and the launcher file; the
// launcher is not written when the settings file fails.
Failure WriteBatchFiles(Console& console, const CreatorRun& run);

// The whole creation: the questions, both files and the cleared screen. Returns
// the exit code: 0, or the DOS error after the runtime error report has been
// written on the console. ProgramEnd passes through (Ctrl+Break, end of keys).
int RunCreator(Console& console);

}  // namespace tack
