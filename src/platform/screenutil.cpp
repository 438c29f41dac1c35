/*
 * Screen state lives in the console's own snapshot, so a second save overwrites the first; the
 * questions stack, yes/no asking through the choice loop, which reads through the single-key
 * reader.
 */
#include "platform/screenutil.h"

#include "platform/cp437.h"

namespace tack {

bool MonochromeDisplay() { return false; }

void SaveScreen(Console& console) {
    console.snapshot.taken = true;
    console.snapshot.column = CursorColumn(console);
    console.snapshot.row = CursorRow(console);
    console.snapshot.cells = CellsOf(console);
}

void RestoreScreen(Console& console) {
    // A second restore without a new save changes nothing.
    if (!console.snapshot.taken) return;
    ReplaceScreen(console, console.snapshot.cells);
    MoveCursor(console, console.snapshot.column, console.snapshot.row);
    console.snapshot.taken = false;
}

void UpcaseInPlace(std::string& text) {
    for (char& character : text) {
        character = UpperAscii(character);
    }
}

void StripLeading(std::string& text) {
    std::size_t kept = 0;
    while (kept < text.size() && StrippedAtStart(text[kept])) ++kept;
    // Two spaces before "ab" give 2; a text of nothing but stripped characters ends up empty.
    text.erase(0, kept);
}

int ReadChoiceKey(Console& console) {
    int key = GetKey(console);
    // Upper-casing a scan code would corrupt it: 97 would become 65.
    if (key == kKeyExtended) return GetKey(console);
    return UpperAscii(key);
}

// Letters in choices must be capitals, since a typed y arrives here as Y.
char AskChoice(Console& console, std::string_view choices) {
    for (;;) {
        int key = ReadChoiceKey(console);
        if (key != 0 && choices.find(static_cast<char>(key)) != std::string_view::npos) {
            return static_cast<char>(key);
        }
    }
}

char AskYesNo(Console& console, std::string_view prompt) {
    Write(console, prompt);
    char answer = AskChoice(console, "NY");
    ClearScreen(console);
    return answer;
}

}  // namespace tack
