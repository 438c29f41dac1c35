/*
 * Turns raw key codes into checked answers: AskChoice discards keys until ReadChoiceKey yields a
 * listed one, and AskYesNo adds the prompt and clears the screen.
 */
#include "dialogs/questions.h"

#include "platform/cp437.h"

namespace tack {

int ReadChoiceKey(Console& console) {
    int key = GetKey(console);
    // A scan code can match a choice too: 67 passes as "C".
    if (key == kKeyExtended) return GetKey(console);
    return UpperAscii(key);
}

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
