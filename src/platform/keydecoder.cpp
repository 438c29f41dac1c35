#include "platform/keydecoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace tack {
namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr std::size_t kNeedMore = 0;  // DecodeFront: the key is not complete yet

// A decoded key, or none: a sequence of a key the PC has no code for.
using MaybeKey = std::optional<PcKey>;

void PushKey(std::deque<int>& codes, MaybeKey key) {
    if (key) AppendKeyCodes(codes, *key);
}

bool IsParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
// '$' ends rxvt's shifted editing keys (ESC [ 2 $), so it counts as final, not intermediate.
bool IsIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F && byte != '$'; }
bool IsFinalByte(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

// The leading number of a parameter string ("1;5" gives 1), or -1 when there
// is none; a huge one is cut to 10000, which no key has.
int LeadingNumber(std::string_view parameters) {
    int number = -1;
    for (char digit : parameters) {
        if (digit < '0' || digit > '9') break;
        if (number >= 10000) return 10000;
        number = (number < 0 ? 0 : number * 10) + (digit - '0');
    }
    return number;
}

// The editing and function keys of VT220 form, ESC [ number ~ (rxvt also ends them in ^ $ @).
MaybeKey KeyOfNumber(int number) {
    using namespace keys;
    // 1 to 8: Home (Find), Ins, Del, End (Select), PgUp, PgDn, and rxvt's Home and End.
    constexpr PcKey kEditingKeys[] = {kHome,   kInsert,   kDelete, kEnd,
                                      kPageUp, kPageDown, kHome,   kEnd};
    if (number >= 1 && number <= 8) return kEditingKeys[number - 1];
    if (number >= 11 && number <= 15) return FunctionKey(1 + (number - 11));
    if (number >= 17 && number <= 21) return FunctionKey(6 + (number - 17));
    return std::nullopt;
}

// The key that ESC [ (introducer '[') or ESC O (introducer 'O') with these
// parameter and intermediate bytes and this final byte stands for.
MaybeKey KeyOfSequence(char introducer, std::string_view parameters, char final) {
    using namespace keys;
    if (!parameters.empty() && parameters.front() == '[') {
        // Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
        if (parameters.size() == 1 && final >= 'A' && final <= 'E') {
            return FunctionKey(1 + (final - 'A'));
        }
        return std::nullopt;
    }
    // Parameters starting with < = > ? belong to reports and mouse events, not keys.
    if (!parameters.empty() && parameters.front() >= '<' && parameters.front() <= '?') {
        return std::nullopt;
    }
    int number = LeadingNumber(parameters);
    switch (final) {
        // Cursor keys in both modes; rxvt sends a-d for shifted (ESC [) or control (ESC O) ones.
        case 'A':
        case 'a':
            return kUp;
        case 'B':
        case 'b':
            return kDown;
        case 'C':
        case 'c':
            return kRight;
        case 'D':
        case 'd':
            return kLeft;
        case 'H':
            return kHome;
        case 'F':
            return kEnd;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // F1-F4: ESC O P, with modifiers ESC [ 1 ; 5 P or (older xterm) ESC O 2 P.
            if (introducer == 'O' || number == -1 || number == 1) {
                return FunctionKey(1 + (final - 'P'));
            }
            return std::nullopt;
        default:
            break;
    }
    if (introducer == '[') {
        if (final == 'Z') return kShiftTab;
        if (final == '~' || final == '^' || final == '$' || final == '@')
            return KeyOfNumber(number);
        return std::nullopt;
    }
    // The numeric keypad in application mode.
    if (final == 'M') return kEnter;
    if (final == 'X') return CharacterKey('=');
    if (final >= 'j' && final <= 'y') return CharacterKey("*+,-./0123456789"[final - 'j']);
    return std::nullopt;
}

std::size_t DecodeUtf8(std::string_view bytes, bool finished, std::deque<int>& codes);

// Decodes the escape sequence at the front of bytes (bytes[0] is ESC) and
// returns the bytes it used, or kNeedMore. finished: no more bytes will come.
// An Esc that comes together with the next byte is Alt held with that key:
// ESC x. Only an Esc followed by nothing within the short wait is the Esc key.
std::size_t DecodeEscape(KeyDecoder& decoder, std::string_view bytes, bool finished,
                         std::deque<int>& codes) {
    if (bytes.size() == 1) {
        if (!finished) return kNeedMore;
        AppendKeyCodes(codes, keys::kEsc);
        return 1;
    }
    char introducer = bytes[1];
    if (static_cast<unsigned char>(introducer) == kEscByte) {
        // Alt with a key that sends a sequence (ESC ESC [ A) has no PC code and
        // is dropped whole; otherwise the first Esc is the Esc key pressed
        // twice, or before an Alt+key (ESC O or ESC [ that no sequence
        // follows is Alt+O or Alt+[).
        if (bytes.size() == 2 && !finished) return kNeedMore;
        if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
            std::deque<int> dropped;
            std::size_t used = DecodeEscape(decoder, bytes.substr(1), finished, dropped);
            if (used == kNeedMore) return kNeedMore;
            if (used > 2) return 1 + used;
        }
        AppendKeyCodes(codes, keys::kEsc);
        return 1;
    }
    if (introducer != '[' && introducer != 'O') {
        // Alt+key: the PC's Alt code, or nothing (Alt with a character that
        // is not ASCII is dropped whole).
        if (static_cast<unsigned char>(introducer) >= 0x80) {
            if (decoder.cp437) return 2;
            std::deque<int> dropped;
            std::size_t used = DecodeUtf8(bytes.substr(1), finished, dropped);
            return used == kNeedMore ? kNeedMore : 1 + used;
        }
        PushKey(codes, AltKey(introducer));
        // Alt+Enter from a terminal that ends lines with CR LF: the LF is its own.
        if (introducer == '\r') decoder.afterCarriageReturn = true;
        return 2;
    }
    // However the bytes arrive, a sequence is dropped once it reaches the
    // longest length kept, so the keys never depend on how reads split them.
    std::size_t limit = std::min(bytes.size(), kMaxKeySequence);
    std::size_t end = 2;
    if (introducer == '[' && end < limit && bytes[end] == '[') ++end;
    while (end < limit && IsParameterByte(bytes[end])) ++end;
    while (end < limit && IsIntermediateByte(bytes[end])) ++end;
    if (end == kMaxKeySequence) {
        decoder.skippingSequence = true;
        return end;
    }
    if (end == bytes.size()) {
        if (!finished) return kNeedMore;
        if (bytes.size() == 2) {
            // Alt+[ (no PC code) or Alt+O.
            PushKey(codes, AltKey(introducer));
        }
        return bytes.size();  // the start of a sequence that never ended: no key
    }
    if (!IsFinalByte(bytes[end])) {
        // Broken off by a control or non-ASCII byte: drop the start, decode
        // that byte anew. ESC O or ESC [ right before it was Alt+O or Alt+[.
        if (end == 2) PushKey(codes, AltKey(introducer));
        return end;
    }
    PushKey(codes, KeyOfSequence(introducer, bytes.substr(2, end - 2), bytes[end]));
    return end + 1;
}

// Decodes the UTF-8 character at the front of bytes; one that code page 437
// lacks, and invalid bytes, give no key.
std::size_t DecodeUtf8(std::string_view bytes, bool finished, std::deque<int>& codes) {
    const Utf8Front front = DecodeUtf8Front(bytes);
    switch (front.kind) {
        case Utf8Front::Kind::kCut:
            return finished ? front.length : kNeedMore;
        case Utf8Front::Kind::kInvalid:
            return front.length;  // the offending byte is decoded anew
        case Utf8Front::Kind::kValid:
            break;
    }
    int code = Cp437FromCodePoint(front.codePoint);
    // Code 0 cannot stand alone: it announces an extended key.
    if (code > 0 && code <= 255) codes.push_back(code);
    return front.length;
}

// Decodes the key at the front of bytes and returns the bytes it used; with
// finished false it may return kNeedMore instead.
std::size_t DecodeFront(KeyDecoder& decoder, std::string_view bytes, bool finished,
                        std::deque<int>& codes) {
    auto byte = static_cast<unsigned char>(bytes[0]);
    if (decoder.skippingSequence) {
        if (IsParameterByte(byte) || IsIntermediateByte(byte)) return 1;
        decoder.skippingSequence = false;
        if (IsFinalByte(byte)) return 1;
    }
    bool afterCarriageReturn = decoder.afterCarriageReturn;
    decoder.afterCarriageReturn = false;
    if (byte == kEscByte) return DecodeEscape(decoder, bytes, finished, codes);
    if (byte >= 0x80) {
        if (!decoder.cp437) return DecodeUtf8(bytes, finished, codes);
        codes.push_back(byte);
        return 1;
    }
    switch (byte) {
        case '\r':
            codes.push_back(kKeyEnter);
            decoder.afterCarriageReturn = true;
            break;
        case '\n':
            if (!afterCarriageReturn) codes.push_back(kKeyEnter);
            break;
        case 0x7F:
            codes.push_back(kKeyBackspace);
            break;
        case 0:
            break;  // Ctrl+@: code 0 alone would announce an extended key
        default:
            codes.push_back(byte);
            break;
    }
    return 1;
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& codes) {
    decoder.pending.append(bytes);
    std::string_view rest = decoder.pending;
    std::size_t used = 0;
    while (used < rest.size()) {
        std::size_t length = DecodeFront(decoder, rest.substr(used), false, codes);
        if (length == kNeedMore) break;
        used += length;
    }
    decoder.pending.erase(0, used);
}

void FinishPendingKeys(KeyDecoder& decoder, std::deque<int>& codes) {
    decoder.skippingSequence = false;
    std::string_view rest = decoder.pending;
    std::size_t used = 0;
    while (used < rest.size()) used += DecodeFront(decoder, rest.substr(used), true, codes);
    decoder.pending.clear();
}

bool HasPendingBytes(const KeyDecoder& decoder) {
    return !decoder.pending.empty() || decoder.skippingSequence;
}

}  // namespace tack
