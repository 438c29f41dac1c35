/*
 * Draws the whole settings screen from the current state and loops over it: draw, take one key,
 * run that item's dialog, draw again. Because each pass redraws everything, a dialog may leave the
 * screen as it likes. The row writers turn stored letters and colour codes into text and samples,
 * and each colour row puts the colours back before the next one is written. The menu only changes
 * settings in memory and notes that a dialog has run.
 */
#include "edit/listing.h"

#include <string>

#include "dialogs/questions.h"
#include "edit/items.h"

namespace tack {

namespace {

int CodeCharacterValue(std::string_view code, std::size_t position) {
    // Positions count from 1. In "@1E@" position 2 is "1", value 1, and position 3 is "E", value
    // 69 - 55 = 14; a code shorter than the position gives 0 instead of reading past its end.
    if (code.size() < position) return 0;
    int character = static_cast<unsigned char>(code[position - 1]);
    if (character >= '0' && character <= '9') return character - '0';
    return character - 55;
}

std::string_view BorderTypeText(char borderStyle) {
    switch (borderStyle) {
        case 'P':
            return "2: Bordertype is : Paper Type";
        case 'L':
            return "2: Bordertype is : Line Type";
        case 'D':
            return "2: Bordertype is : Double Type";
        case 'S':
            return "2: Bordertype is : Single Type";
        case 'B':
            return "2: Bordertype is : Block Type";
        default:
            // An empty text tells WriteBorderRow that the style is none of the five letters, so
            // the character itself is the one the border is drawn with.
            return {};
    }
}

void WriteBorderRow(Console& console, const BatchSettings& settings) {
    if (!settings.hasBorder) {
        WriteLine(console, "2: Bordertype is : NONE");
        return;
    }
    std::string_view known = BorderTypeText(settings.borderStyle);
    if (!known.empty()) {
        WriteLine(console, known);
        return;
    }
    Write(console, "2: Bordertype is : Single Char Type, Special Char is ");
    // The cast keeps codes above 127 positive where char is signed, so the glyph of the stored
    // code is shown.
    WriteChar(console, static_cast<std::uint8_t>(settings.borderStyle));
    WriteLine(console);
}

void WriteColourRow(Console& console, std::string_view flagLabel, std::string_view codeLabel,
                    bool colourOn, const std::string& code) {
    Write(console, flagLabel);
    Write(console, colourOn ? "TRUE" : "FALSE");
    Write(console, codeLabel);
    Write(console, code);
    Write(console, " ");
    // With the colour off both values are 0, so the "#####" is written black on black and cannot
    // be seen.
    SampleColours sample = SampleColoursOf(colourOn, code);
    SetForeground(console, sample.foreground);
    SetBackground(console, sample.background);
    Write(console, " ##### ");
    // Light grey on black must be back before the line ends, or the rows below would be written in
    // the sample's colours.
    SetForeground(console, 7);
    SetBackground(console, 0);
    WriteLine(console);
}

std::string_view JustificationText(char justification) {
    switch (justification) {
        case 'C':
            return "  Centering Lines";
        case 'R':
            return "  Right Justification of Lines.";
        case 'L':
            return "  Left Justification of Lines.";
        default:
            // An unknown letter adds nothing, and the row ends after "YES."
            return {};
    }
}

}  // namespace

SampleColours SampleColoursOf(bool colourOn, std::string_view code) {
    if (!colourOn) return SampleColours{};
    return SampleColours{.background = CodeCharacterValue(code, 2),
                         .foreground = CodeCharacterValue(code, 3)};
}

void DrawListing(Console& console, const EditorState& state) {
    const BatchSettings& settings = state.settings;
    ClearScreen(console);
    BrightenForeground(console);
    Write(console, " Batch File Being Scrutinized is ");
    Write(console, state.batchName);
    WriteLine(console);
    // Only the batch name line is bright; the items start from the normal colours.
    RestoreStartColours(console);
    WriteLine(console);

    WriteLine(console, settings.hasBorder ? "1: Is there a Border Set: YES"
                                          : "1: Is there a Border Set: NO");
    WriteBorderRow(console, settings);
    WriteColourRow(console, "3: Color Type Set for Border/Line 1 ? ", "  4: What Colors ",
                   settings.borderColorOn, settings.borderColor);
    WriteColourRow(console, "5: Color Type Set for Border/Line 2 ? ", "  6: What Colors ",
                   settings.textColorOn, settings.textColor);
    Write(console, "7: File Being read in is: ");
    WriteLine(console, settings.inputFile);
    Write(console, "8: File Being Created is: ");
    WriteLine(console, settings.outputFile);
    if (settings.justifyOn) {
        Write(console, "9: Special String Assignment? YES.");
        WriteLine(console, JustificationText(settings.justification));
    } else {
        WriteLine(console, "9: Special String Assignment? NO, Will be Left Justified.");
    }
    if (settings.hasTitle) {
        Write(console, "A: Title ");
        WriteLine(console, settings.title);
    } else {
        WriteLine(console, "A: Title NONE");
    }
    // Emptiness decides here, since the footer has no flag as the title has.
    if (!settings.footer.empty()) {
        Write(console, "B: Footer ");
        WriteLine(console, settings.footer);
    } else {
        WriteLine(console, "B: Footer NONE");
    }
    WriteLine(console, settings.isQuestionnaire ? "C: Yes, This is a Questionaire"
                                                : "C: No, This is Not a Questionaire");
    WriteLine(console);
    Write(console, "Change what Item? 1 - 9, A, B, (0 or Q or ESC Quits): ");
}

void RunItemMenu(Console& console, EditorState& state) {
    for (;;) {
        DrawListing(console, state);
        // AskChoice returns only keys from kItemKeys, upper-cased, so after the quit test below
        // the key is certain to name an item that ChangeItem handles. A key added to that list
        // needs a case there as well.
        char key = AskChoice(console, kItemKeys);
        if (key == 'Q' || key == '0' || key == kKeyEsc) {
            ClearScreen(console);
            return;
        }
        ChangeItem(console, state.settings, key);
        // Set without comparing old and new values: a dialog that ends with the same settings
        // still leads to the save question.
        state.changed = true;
    }
}

}  // namespace tack
