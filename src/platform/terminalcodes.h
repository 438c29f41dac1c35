// The control sequences the renderer sends, and the numbers in them.
#pragma once

#include <cstddef>
#include <string>

namespace tack {

// Writes a row or column number (1 to 999) at the given place; returns its end.
inline char* PutNumber(char* at, int value) {
    if (value >= 100) *at++ = static_cast<char>('0' + value / 100);
    if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

inline void AppendNumber(std::string& out, int value) {
    char digits[11];
    char* end = digits + sizeof digits;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && first > digits);
    out.append(first, static_cast<std::size_t>(end - first));
}

}  // namespace tack
