/*
 * Asks whether a bulletin has a border and which kind, and reduces the answer to a flag and one
 * style character. The creator's and the editor's entry points share AskBorderKind, which goes on
 * to a second prompt when a special character is wanted. Kind letters and special characters
 * travel in the same char, so the legality check has to keep the two apart.
 */
#include "dialogs/border.h"

#include <string>

#include "dialogs/questions.h"
#include "platform/cp437.h"

namespace tack {

namespace {

constexpr int kFirstListedCode = 131;
constexpr int kLastListedCode = 254;
constexpr int kCodesPerListRow = 7;
constexpr int kPromptEndColumn = 66;  // behind the 65-character prompt on row 12

std::string ListEntry(int code) { return std::to_string(code) + " = " + static_cast<char>(code); }

// Reads keys until a legal special character has been confirmed with Y.
char AskSpecialCharacter(Console& console, bool withList) {
    if (withList) {
        MoveCursor(console, 1, 11);
        WriteLine(console, " Press the F1 key for List of Legal Characters.");
    } else {
        MoveCursor(console, 1, 12);
    }
    Write(console, "Enter the Special Character that you wish to use for the Border: ");
    for (;;) {
        int key = GetKey(console);
        if (key == kKeyExtended) {
            // An extended key arrives as two reads. GetKey stands first in the condition so that
            // the second half is consumed even without the list; otherwise it would be taken for a
            // typed character on the next pass.
            if (GetKey(console) == kScanF1 && withList) ShowLegalCharacters(console);
            continue;
        }
        // Upper-casing comes before the check, so "d" is refused as the kind letter "D", and "x"
        // gives a border of "X".
        key = UpperAscii(key);
        if (!IsLegalBorderCharacter(key)) continue;
        MoveCursor(console, 1, 13);
        Write(console, " This is the BorderType you Choose ");
        WriteChar(console, static_cast<std::uint8_t>(key));
        Write(console, " Are You Sure? ");
        if (AskChoice(console, "NY") == 'N') {
            // Only the question on row 13 is wiped; the prompt on row 12 still stands, so the
            // cursor goes back behind it for the next key.
            MoveCursor(console, 1, 13);
            ClearToLineEnd(console);
            MoveCursor(console, kPromptEndColumn, 12);
            continue;
        }
        ClearToLineEnd(console);
        MoveCursor(console, kPromptEndColumn, 12);
        ClearScreen(console);
        return static_cast<char>(key);
    }
}

}  // namespace

bool IsLegalBorderCharacter(int character) {
    // ";" is barred because it starts a comment in the settings file. The range test also makes
    // the cast to char below lossless.
    if (character < 32 || character > 255 || character == ';') return false;
    return std::string_view("BDLPS").find(static_cast<char>(character)) == std::string_view::npos;
}

bool AskBorderQuestion(Console& console) {
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    Write(console, " Do You Want to Have a Border? (Y or N) ");
    return AskChoice(console, "NY") == 'Y';
}

BorderChoice AskBorder(Console& console) {
    BorderChoice choice;
    choice.hasBorder = AskBorderQuestion(console);
    if (choice.hasBorder) choice.borderStyle = AskBorderKind(console, true);
    return choice;
}

char AskBorderKind(Console& console, bool withList) {
    ClearScreen(console);
    MoveCursor(console, 1, 11);
    WriteLine(console, " D = Double, S = Single, B = Block, C = Char, L = Line, P = Paper");
    Write(console, " Please Enter Border type, [D, S, B, C, L, P: ");
    char kind = AskChoice(console, "BCDLPS");
    ClearScreen(console);
    // "C" is the one answer that is not itself a style. A returned 'C' therefore means the letter
    // C, picked as the special character.
    if (kind != 'C') return kind;
    return AskSpecialCharacter(console, withList);
}

void ChangeBorder(Console& console, bool& hasBorder, char& borderStyle) {
    hasBorder = AskBorderQuestion(console);
    // Resetting the style on a refusal keeps an earlier choice from surviving beside a false
    // hasBorder.
    borderStyle = hasBorder ? AskBorderKind(console, false) : '\0';
    ClearScreen(console);
}

void ChangeBorderKind(Console& console, bool hasBorder, char& borderStyle) {
    borderStyle = hasBorder ? AskBorderKind(console, true) : '\0';
    ClearScreen(console);
}

void ShowLegalCharacters(Console& console) {
    SaveScreen(console);
    ClearScreen(console);
    for (int first = kFirstListedCode; first <= kLastListedCode; first += kCodesPerListRow) {
        std::string line = "     ";
        for (int code = first; code < first + kCodesPerListRow && code <= kLastListedCode; ++code) {
            if (code != first) line += "   ";
            line += ListEntry(code);
        }
        // True for the last row only: 131 to 254 are 124 codes, 17 full rows and then 250 to 254,
        // where 250 + 7 passes 254.
        if (first + kCodesPerListRow > kLastListedCode) line += "  \"ALT + NUMBER = Char\"";
        WriteLine(console, line);
    }
    Write(console, "     These Plus all Keyboard keys are Legal for character.");
    // Reads the second half of an extended key as well, so that it does not answer the prompt that
    // follows.
    if (GetKey(console) == kKeyExtended) GetKey(console);
    ClearScreen(console);
    RestoreScreen(console);
}

}  // namespace tack
