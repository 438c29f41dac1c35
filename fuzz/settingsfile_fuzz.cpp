// The settings-file collector and both readings on any bytes. The data lines
// are those the layout rules give; each reading, written back by its own
// program's writer and read again, gives the same settings (so a file that
// the editor saves unchanged means what it meant before).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bulletin/settingsfile.h"
#include "fuzz_input.h"

namespace {

using namespace tack;

using fuzz::Fail;
using fuzz::Planted;

DataLines CollectLines(const std::vector<std::string>& lines) {
    DataLines dataLines;
    // As the file would be read back: a written line keeps its first 255 characters.
    for (const std::string& line : lines) {
        AddSettingsLine(dataLines, std::string_view(line).substr(0, kMaxTextLength));
    }
    return dataLines;
}

void CheckText(const std::string& text) {
    if (text.size() > kMaxTextLength) Fail("value longer than 255 characters");
    if (text.find_first_of(";\r\x1a") != std::string::npos) Fail("value holds a line end or ;");
}

// A style character of 0 read from the file is the same as none: the writers
// leave it out, and the reading then takes the cut form.
BorderStyle StyleAsWritten(const BatchSettings& settings) {
    return settings.borderStyle == '\0' ? ';' : settings.borderStyle;
}

void CheckEditorRoundTrip(const BatchSettings& first) {
    BatchSettings again =
        ParseEditorSettings(CollectLines(SettingsFileLines(first, SettingsWriter::kEditor)));
    if (again.hasBorder != first.hasBorder) Fail("editor: border changed by saving");
    if (first.hasBorder && StyleAsWritten(again) != StyleAsWritten(first)) {
        Fail("editor: border style changed by saving");
    }
    if (again.borderColorOn != first.borderColorOn || again.borderColor != first.borderColor) {
        Fail("editor: border colour changed by saving");
    }
    if (again.textColorOn != first.textColorOn || again.textColor != first.textColor) {
        Fail("editor: text colour changed by saving");
    }
    if (again.inputFile != first.inputFile || again.outputFile != first.outputFile) {
        Fail("editor: file names changed by saving");
    }
    // No justification is written as "/L", which the editor reads as L chosen.
    char letter = first.justifyOn ? first.justification : 'L';
    if (!again.justifyOn || again.justification != letter) {
        Fail("editor: justification changed by saving");
    }
    if (again.hasTitle != first.hasTitle || again.title != first.title) {
        Fail("editor: title changed by saving");
    }
    if (again.footer != first.footer) Fail("editor: footer changed by saving");
    if (again.isQuestionnaire != first.isQuestionnaire) Fail("editor: questionnaire changed");
}

// The generator draws a footer box only for a footer longer than one character.
bool FooterBoxDrawn(const BatchSettings& settings) { return settings.footer.size() > 1; }

void CheckGeneratorRoundTrip(const BatchSettings& first) {
    BatchSettings again =
        ParseGeneratorSettings(CollectLines(SettingsFileLines(first, SettingsWriter::kCreator)));
    if (again.hasBorder != first.hasBorder) Fail("generator: border changed by rewriting");
    if (first.hasBorder && StyleAsWritten(again) != StyleAsWritten(first)) {
        Fail("generator: border style changed by rewriting");
    }
    if (again.borderColorOn != first.borderColorOn || again.borderColor != first.borderColor ||
        again.textColorOn != first.textColorOn || again.textColor != first.textColor) {
        Fail("generator: colours changed by rewriting");
    }
    if (again.inputFile != first.inputFile || again.outputFile != first.outputFile) {
        Fail("generator: file names changed by rewriting");
    }
    if (again.justifyOn != first.justifyOn || again.justification != first.justification) {
        Fail("generator: justification changed by rewriting");
    }
    if (again.hasTitle != first.hasTitle || (first.hasTitle && again.title != first.title)) {
        Fail("generator: title changed by rewriting");
    }
    if (FooterBoxDrawn(again) != FooterBoxDrawn(first) ||
        (FooterBoxDrawn(first) && again.footer != first.footer)) {
        Fail("generator: footer changed by rewriting");
    }
    if (again.isQuestionnaire != first.isQuestionnaire) Fail("generator: questionnaire changed");
}

void CheckGeneratorReading(const BatchSettings& settings) {
    if (settings.hasBorder && settings.borderStyle >= 'a' && settings.borderStyle <= 'z') {
        Fail("generator: border style not upper-cased");
    }
    if (settings.justifyOn && settings.justification != 'C' && settings.justification != 'R') {
        Fail("generator: justification other than C or R");
    }
    if (!settings.justifyOn && settings.justification != '\0') Fail("generator: stray letter");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = fuzz::ExpectedLines(bytes);

    static TextReader reader;
    AttachTextReader(reader, fuzz::FileWithBytes(bytes));
    DataLines dataLines;
    if (ReadDataLines(reader, dataLines)) Fail("read failure on an ordinary file");
    // The planted fault: a value cut at a blank as well as at ";".
    if (Planted("cut-at-blank")) {
        for (std::string& value : dataLines.values) value = value.substr(0, value.find(' '));
    }

    // The data lines the layout gives: every line not starting with ";",
    // cut before its first ";".
    int count = 0;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == ';') continue;
        ++count;
        if (count <= kDataLineCount &&
            dataLines.values[count - 1] != line.substr(0, line.find(';'))) {
            Fail("data line value differs from the layout rules");
        }
    }
    if (dataLines.count != count) Fail("data line count differs");
    for (int number = count + 1; number <= kDataLineCount; ++number) {
        if (!dataLines.values[number - 1].empty()) Fail("missing data line not empty");
    }

    BatchSettings generator = ParseGeneratorSettings(dataLines);
    BatchSettings editor = ParseEditorSettings(dataLines);
    for (const BatchSettings* settings : {&generator, &editor}) {
        for (const std::string* text :
             {&settings->borderColor, &settings->textColor, &settings->inputFile,
              &settings->outputFile, &settings->title, &settings->footer}) {
            CheckText(*text);
        }
        if (!settings->borderColorOn && !settings->borderColor.empty()) Fail("colour while off");
        if (!settings->textColorOn && !settings->textColor.empty()) Fail("colour while off");
    }
    if (editor.borderColor.size() > 4 || editor.textColor.size() > 4) {
        Fail("editor: colour longer than four characters");
    }
    CheckGeneratorReading(generator);
    CheckGeneratorRoundTrip(generator);
    CheckEditorRoundTrip(editor);

    // Every written file is fifteen lines holding exactly eleven data lines.
    for (SettingsWriter writer : {SettingsWriter::kCreator, SettingsWriter::kEditor}) {
        std::vector<std::string> written = SettingsFileLines(editor, writer);
        if (written.size() != 15 || CollectLines(written).count != kDataLineCount) {
            Fail("written file does not hold eleven data lines");
        }
    }
    return 0;
}
