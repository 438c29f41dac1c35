// The single screen snapshot, the two string helpers and the key helpers of
// the question screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tack {

// False here: there is no monochrome display.
bool MonochromeDisplay();
// Records the cursor and copies all cells into the console's one snapshot slot.
void SaveScreen(Console& console);
// Puts the cells back and moves the cursor to where it was; the current
// colours are not touched. Empties the slot.
void RestoreScreen(Console& console);

// Letters a to z become A to Z; nothing else changes.
void UpcaseInPlace(std::string& text);
// Backspace, line feed, form feed, carriage return and space: what
// StripLeading deletes at the start of a text.
constexpr bool StrippedAtStart(char c) {
    return c == 8 || c == 10 || c == 12 || c == 13 || c == 32;
}
void StripLeading(std::string& text);

// One key without echo: a to z upper-cased; for an extended key the scan code
// that follows, unchanged.
int ReadChoiceKey(Console& console);
// Repeats ReadChoiceKey until the key is one of choices, and returns it.
char AskChoice(Console& console, std::string_view choices);
// Writes the prompt at the cursor, waits for N or Y, clears the screen and
// returns 'Y' or 'N'.
char AskYesNo(Console& console, std::string_view prompt);

}  // namespace tack
