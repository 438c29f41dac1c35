// Turns the bytes a terminal sends for keys into PC key codes: a character
// code, or 0 followed by a scan code for an extended key. Works on a byte
// buffer only, so it can be tested and fuzzed without a terminal.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tack {

struct KeyDecoder {
    std::string pending;  // bytes received but not yet decoded (an incomplete sequence)
};

// Appends bytes and decodes every complete key at the front into keys. An
// incomplete escape sequence or UTF-8 character stays pending.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& keys);

// No further byte came within the short wait: what is pending is taken as
// typed (a lone Esc is the Esc key).
void FinishPendingKeys(KeyDecoder& decoder, std::deque<int>& keys);

// True when the decoder holds bytes that a following byte could complete.
bool HasPendingBytes(const KeyDecoder& decoder);

}  // namespace tack
