// The border dialog: whether a bulletin gets a border, which of the six kinds,
// and for the character kind the character itself. Plain values in and out;
// the callers put them into their settings.
#pragma once

#include "platform/console.h"

namespace tack {

// What the creator's border dialog gathered.
struct BorderChoice {
    bool hasBorder = false;
    char borderStyle =
        '\0';  // 'D', 'S', 'B', 'L', 'P' or the special character; '\0' without a border
};

// Border question on row 12 of a cleared screen; true for Y. The screen is left as it is.
bool AskBorderQuestion(Console& console);
// Creator: the border question, then on Y the kind with the F1 list. The
// creator's borderColorOn is hasBorder. Declined: the screen is not cleared.
BorderChoice AskBorder(Console& console);
// The kind prompt and, for "C", the special character with its confirmation.
// withList true (creator, editor item 2): hint row and F1 list; false (editor
// item 1): prompt alone, every extended key ignored. Returns the style
// character; the screen is cleared.
char AskBorderKind(Console& console, bool withList);
// Editor item 1: the border question, then the kind without the list; a
// declined border sets borderStyle to '\0'. Ends on a cleared screen.
void ChangeBorder(Console& console, bool& hasBorder, char& borderStyle);
// Editor item 2: the kind with the list when hasBorder, otherwise borderStyle
// becomes '\0' and nothing is asked. Ends on a cleared screen.
void ChangeBorderKind(Console& console, bool hasBorder, char& borderStyle);
// The F1 list of the legal special characters until a key; the screen and the
// cursor come back as they were.
void ShowLegalCharacters(Console& console);
// True for a character the special-character prompt takes: not a kind letter
// B, D, L, P, S, not ";" and not a control code below 32 (a settings file cannot hold them).
bool IsLegalBorderCharacter(int character);

}  // namespace tack
