// Turns the bytes a terminal sends for keys into PC keys (keys.h), queued as
// the codes GetKey gives: a character code, or 0 followed by a scan code for
// an extended key. Works on a byte buffer only, so it can be tested and
// fuzzed without a terminal.
//
// Understood: the escape sequences of xterm (normal and application cursor
// modes, with or without modifiers, which are dropped), VT220 and the Linux
// console, rxvt, tmux and screen; Enter as CR or LF (CR LF is one Enter);
// DEL as Backspace; UTF-8 characters that code page 437 has. An Esc that
// comes together with the next byte is Alt+key (what terminals send): the
// PC's Alt code (0 and the Alt scan code) or, where the PC has none, nothing;
// only an Esc followed by nothing within the short wait is the Esc key (and
// Esc Esc is the Esc key twice). Unknown sequences are dropped whole; nothing
// else is ever a key.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace tack {

// Longest escape sequence kept pending; a longer one is dropped up to its end.
inline constexpr std::size_t kMaxKeySequence = 32;

struct KeyDecoder {
    std::string pending;            // bytes received but not yet decoded (an incomplete sequence)
    bool skippingSequence = false;  // inside an overlong sequence, dropped up to its final byte
    bool afterCarriageReturn = false;  // the last byte was CR, so an LF now ends the same Enter
    bool cp437 = false;  // bytes 128-255 are code page 437 codes as they are, not UTF-8
};

// Appends bytes and decodes every complete key at the front into codes. An
// incomplete escape sequence or UTF-8 character stays pending.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& codes);

// No further byte came within the short wait: what is pending is taken as
// typed (a lone Esc is the Esc key; Esc and one more byte are Alt+key; a
// longer partial sequence and a partial UTF-8 character are dropped).
void FinishPendingKeys(KeyDecoder& decoder, std::deque<int>& codes);

// True when the decoder waits for the rest of a key: FinishPendingKeys is due
// once the short wait passes without a byte.
bool HasPendingBytes(const KeyDecoder& decoder);

}  // namespace tack
