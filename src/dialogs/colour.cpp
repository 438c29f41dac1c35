/*
 * Lets the user pick a foreground and then a background, and builds the "@" colour code from the
 * two digits. The first choice is made from a table of all sixteen colours, the second from a
 * preview of the chosen foreground on the eight backgrounds. ChangeColour puts a yes/no question
 * in front and handles the refusal itself.
 */
#include "dialogs/colour.h"

#include <string>
#include <string_view>

#include "dialogs/questions.h"

namespace tack {

namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kWhite = 15;
// Serves both as the set of accepted answers and as the lookup from colour number to digit, so
// each digit must stay at the index of its value.
constexpr char kDigits[] = "0123456789ABCDEF";

// "1 =      ": nine columns, the colour's digit first.
std::string TableEntry(int colour) { return std::string(1, kDigits[colour]) + " =      "; }

// Row 1 of the table and the preview row: the foreground on every background;
// the entry for black is "0 = " and five blanks in blanksForeground.
void WriteBackgroundRow(Console& console, int foreground, int blanksForeground) {
    // Colours stay set on the console between writes, so the foreground is put back after the
    // blanks and the row ends on background 7 until EndSection resets it.
    SetForeground(console, foreground);
    SetBackground(console, kBlack);
    Write(console, "0 = ");
    SetForeground(console, blanksForeground);
    Write(console, "     ");
    SetForeground(console, foreground);
    for (int background = 1; background <= 7; ++background) {
        SetBackground(console, background);
        Write(console, TableEntry(background));
    }
    WriteLine(console);
}

void WriteForegroundRow(Console& console) {
    SetBackground(console, kBlack);
    for (int foreground = 8; foreground <= 15; ++foreground) {
        SetForeground(console, foreground);
        Write(console, TableEntry(foreground));
    }
    WriteLine(console);
}

void EndSection(Console& console) {
    SetForeground(console, kLightGrey);
    SetBackground(console, kBlack);
    WriteLine(console);
}

// 55 is the code of "A" less 10, so "E" gives 69 - 55 = 14. This holds for upper-case letters
// only, the form kDigits offers.
int DigitValue(char digit) { return digit <= '9' ? digit - '0' : digit - 55; }

}  // namespace

void AskColour(Console& console, ColourTarget target, bool& colourOn, std::string& colourCode) {
    bool border = target == ColourTarget::kBorder;
    ClearScreen(console);
    WriteBackgroundRow(console, kWhite, kBlack);
    WriteForegroundRow(console);
    EndSection(console);
    Write(console, border ? "Please Enter the Color you Wish the Border/Line 1 Color to Be: [0-F] "
                          : "Please Enter the Color you Wish the Text/Line 2 Color to Be: [0-F] ");
    char foreground = AskChoice(console, kDigits);
    WriteLine(console);
    WriteLine(console);
    // The number serves the preview alone; the code below is built from the digit characters.
    int chosen = DigitValue(foreground);
    WriteBackgroundRow(console, chosen, chosen);
    EndSection(console);
    Write(console, border ? " Please Now Enter the Border/Line 1 BackGround Color: [0..7] "
                          : " Please Now Enter the Text/Line 2 BackGround Color: [0..7] ");
    // The first eight digits, "0" to "7", because a colour code keeps just three bits of the
    // background.
    char background = AskChoice(console, std::string_view(kDigits, 8));
    colourOn = true;
    // The background goes first although it is asked last: foreground "E" and background "1" give
    // "@1E@". Starting from a std::string makes each + append a character instead of adding
    // character codes.
    colourCode = std::string("@") + background + foreground + "@";
}

void ChangeColour(Console& console, ColourTarget target, bool& colourOn, std::string& colourCode) {
    ClearScreen(console);
    MoveCursor(console, 1, 12);
    Write(console, target == ColourTarget::kBorder
                       ? "Do you wish to Have Special Color for the border? (Y or N) "
                       : "Do you wish to Have Special Color for the Text? (Y or N) ");
    if (AskChoice(console, "NY") == 'Y') {
        AskColour(console, target, colourOn, colourCode);
        return;
    }
    colourOn = false;
    // The earlier code is overwritten too, so no old colour remains behind the cleared switch.
    colourCode = "@00@";
}

}  // namespace tack
