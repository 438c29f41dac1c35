/*
 * Maps an item key to a dialog and hands that dialog references to just the settings fields it may
 * change. Yes/no items go through AskQuestion, which leaves a cleared screen for any follow-up
 * prompt, so the helpers after it only place the cursor. The dialogs write straight into the
 * settings as they go, with no copy to fall back on; whether the result reaches the disk is
 * decided elsewhere.
 */
#include "edit/items.h"

#include <string>
#include <string_view>

#include "dialogs/border.h"
#include "dialogs/colour.h"
#include "dialogs/filename.h"
#include "dialogs/questions.h"

namespace tack {

namespace {

constexpr char kBell = 7;

// A Y/N question from column 1, row 12 of a cleared screen; true for Y.
bool AskQuestion(Console& console, std::string_view prompt) {
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    return AskYesNo(console, prompt) == 'Y';
}

// Repeats the file prompt until the name is not empty and differs exactly
// from the other file's name; a name with a control code (a Ctrl+Z would end
// the settings file for every reader) gets a beep first.
void AskFileName(Console& console, std::string_view prompt, std::string& name,
                 const std::string& otherName) {
    // EnterFileName empties name before reading, so the old name is gone at the first prompt. Esc
    // or a bare Enter therefore cannot cancel: the loop asks again until a usable name is typed.
    for (;;) {
        ClearScreen(console);
        MoveCursor(console, 1, 10);
        WriteLine(console, " Enter Filename using Filename Format e.g. DRIVE:\\PATH\\########.###");
        WriteLine(console, prompt);
        EnterFileName(console, name);
        if (HoldsControlCode(name)) {
            WriteChar(console, kBell);
            continue;
        }
        // The comparison is by exact characters, so "a.txt" and "A.TXT" count as two different
        // names.
        if (!name.empty() && name != otherName) return;
    }
}

void ChangeJustification(Console& console, BatchSettings& settings) {
    if (!AskQuestion(console,
                     " Do you Wish to Center or Right Margin the Lines of text? (Y or N) ")) {
        settings.justifyOn = false;
        // The letter is reset together with the flag, so no earlier C, L or R stays behind a
        // switched-off setting.
        settings.justification = '\0';
        return;
    }
    settings.justifyOn = true;
    // No clearing is needed here, as AskYesNo has already cleared the screen after the answer.
    MoveCursor(console, 1, 12);
    Write(console, " Enter C for Center,  R for Right, L For Left Justify [C, R, L] ");
    settings.justification = AskChoice(console, "CLR");
    ClearScreen(console);
}

// The text typed after label on row 12, below the prompt line on row 11.
std::string AskBoxText(Console& console, std::string_view prompt, std::string_view label) {
    MoveCursor(console, 1, 11);
    WriteLine(console, prompt);
    Write(console, label);
    std::string text = ReadLine(console);
    ClearScreen(console);
    return text;
}

void ChangeTitle(Console& console, BatchSettings& settings) {
    if (!AskQuestion(console, " Would You Like to Have a Title For this Bulletin? (Y or N) ")) {
        settings.hasTitle = false;
        settings.title.clear();
        return;
    }
    // The title has a flag of its own, so an empty line typed here still counts as having a title.
    settings.hasTitle = true;
    settings.title =
        AskBoxText(console, " Please enter the Title ( Up to 70 Characters ) Below:", "Title: ");
}

void ChangeFooter(Console& console, BatchSettings& settings) {
    if (!AskQuestion(console, " Would You Like to Have a Footer For this Bulletin? (Y or N) ")) {
        // The footer has no flag: the empty string itself means none. Answering Y and then typing
        // an empty line has the same result as answering N.
        settings.footer.clear();
        return;
    }
    settings.footer =
        AskBoxText(console, " Please enter the Footer ( Up to 70 Characters ) Below:", "Footer: ");
}

}  // namespace

void ChangeItem(Console& console, BatchSettings& settings, char item) {
    switch (item) {
        case '1':
            ChangeBorder(console, settings.hasBorder, settings.borderStyle);
            break;
        case '2':
            ChangeBorderKind(console, settings.hasBorder, settings.borderStyle);
            break;
        case '3':
            // Items 3 and 4 work on the same two fields. Item 3 asks first and can switch the
            // colour off; item 4 goes directly to the colour table and always ends with the colour
            // on. Items 5 and 6 pair up in the same way for the text.
            ChangeColour(console, ColourTarget::kBorder, settings.borderColorOn,
                         settings.borderColor);
            break;
        case '4':
            AskColour(console, ColourTarget::kBorder, settings.borderColorOn, settings.borderColor);
            break;
        case '5':
            ChangeColour(console, ColourTarget::kText, settings.textColorOn, settings.textColor);
            break;
        case '6':
            AskColour(console, ColourTarget::kText, settings.textColorOn, settings.textColor);
            break;
        case '7':
            // Items 7 and 8 pass the same two names in opposite order, so whichever is changed is
            // held against the other and input and output never get the same name here.
            AskFileName(console, " Please Now Enter the File you wish to Read In: F2 = Dir Listing",
                        settings.inputFile, settings.outputFile);
            break;
        case '8':
            AskFileName(console, " Please Now Enter the File you wish to Create: F2 = Dir Listing",
                        settings.outputFile, settings.inputFile);
            break;
        case '9':
            ChangeJustification(console, settings);
            break;
        case 'A':
            ChangeTitle(console, settings);
            break;
        case 'B':
            ChangeFooter(console, settings);
            break;
        case 'C':
            settings.isQuestionnaire = AskQuestion(console, " Is this a Questionaire? (Y or N) ");
            break;
        default:
            break;
    }
}

}  // namespace tack
