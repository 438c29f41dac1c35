#include "platform/keydecoder.h"

#include <algorithm>
#include <cstdint>

#include "platform/console.h"
#include "platform/cp437.h"

namespace tack {
namespace {

constexpr unsigned char kEscByte = 0x1B;
constexpr std::size_t kNeedMore = 0;  // DecodeFront: the key is not complete yet

// A decoded key: a character code 0..255, kExtended + scan code, or kNoKey.
constexpr int kNoKey = -1;
constexpr int kExtended = 0x100;

constexpr int kScanShiftTab = 15;
constexpr int kScanF6 = 64;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPageUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPageDown = 81;
constexpr int kScanInsert = 82;
constexpr int kScanDelete = 83;

// The PC's Alt code of a key (Alt+Q..P 16..25, Alt+A..L 30..38, Alt+Z..M
// 44..50, Alt+1..0 120..129, Alt+- 130, Alt+= 131), or kNoKey where it has none.
int AltKey(unsigned char byte) {
    constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890-="};
    constexpr int kFirstScanCode[] = {16, 30, 44, 120};
    byte = static_cast<unsigned char>(LowerAscii(int{byte}));
    for (int row = 0; row < 4; ++row) {
        std::size_t at = kRows[row].find(static_cast<char>(byte));
        if (at != std::string_view::npos) return kExtended + kFirstScanCode[row] + static_cast<int>(at);
    }
    return kNoKey;
}

void PushKey(std::deque<int>& keys, int key) {
    if (key == kNoKey) return;
    if (key >= kExtended) {
        keys.push_back(kKeyExtended);
        keys.push_back(key - kExtended);
    } else {
        keys.push_back(key);
    }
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
int KeyOfNumber(int number) {
    // 1 to 8: Home (Find), Ins, Del, End (Select), PgUp, PgDn, and rxvt's Home and End.
    constexpr int kEditingKeys[] = {kScanHome,   kScanInsert,   kScanDelete, kScanEnd,
                                    kScanPageUp, kScanPageDown, kScanHome,   kScanEnd};
    if (number >= 1 && number <= 8) return kExtended + kEditingKeys[number - 1];
    if (number >= 11 && number <= 15) return kExtended + kScanF1 + (number - 11);
    if (number >= 17 && number <= 21) return kExtended + kScanF6 + (number - 17);
    return kNoKey;
}

// The key that ESC [ (introducer '[') or ESC O (introducer 'O') with these
// parameter and intermediate bytes and this final byte stands for.
int KeyOfSequence(char introducer, std::string_view parameters, char final) {
    if (!parameters.empty() && parameters.front() == '[') {
        // Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
        if (parameters.size() == 1 && final >= 'A' && final <= 'E') {
            return kExtended + kScanF1 + (final - 'A');
        }
        return kNoKey;
    }
    // Parameters starting with < = > ? belong to reports and mouse events, not keys.
    if (!parameters.empty() && parameters.front() >= '<' && parameters.front() <= '?') {
        return kNoKey;
    }
    int number = LeadingNumber(parameters);
    switch (final) {
        // Cursor keys in both modes; rxvt sends a-d for shifted (ESC [) or control (ESC O) ones.
        case 'A':
        case 'a':
            return kExtended + kScanUp;
        case 'B':
        case 'b':
            return kExtended + kScanDown;
        case 'C':
        case 'c':
            return kExtended + kScanRight;
        case 'D':
        case 'd':
            return kExtended + kScanLeft;
        case 'H':
            return kExtended + kScanHome;
        case 'F':
            return kExtended + kScanEnd;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // F1-F4: ESC O P, with modifiers ESC [ 1 ; 5 P or (older xterm) ESC O 2 P.
            if (introducer == 'O' || number == -1 || number == 1) {
                return kExtended + kScanF1 + (final - 'P');
            }
            return kNoKey;
        default:
            break;
    }
    if (introducer == '[') {
        if (final == 'Z') return kExtended + kScanShiftTab;
        if (final == '~' || final == '^' || final == '$' || final == '@')
            return KeyOfNumber(number);
        return kNoKey;
    }
    // The numeric keypad in application mode.
    if (final == 'M') return kKeyEnter;
    if (final == 'X') return '=';
    if (final >= 'j' && final <= 'y') return "*+,-./0123456789"[final - 'j'];
    return kNoKey;
}

// Decodes the escape sequence at the front of bytes (bytes[0] is ESC) and
// returns the bytes it used, or kNeedMore. finished: no more bytes will come.
std::size_t DecodeUtf8(std::string_view bytes, bool finished, std::deque<int>& keys);

// An Esc that comes together with the next byte is Alt held with that key:
// ESC x. Only an Esc followed by nothing within the short wait is the Esc key.
std::size_t DecodeEscape(KeyDecoder& decoder, std::string_view bytes, bool finished,
                         std::deque<int>& keys) {
    if (bytes.size() == 1) {
        if (!finished) return kNeedMore;
        keys.push_back(kKeyEsc);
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
        keys.push_back(kKeyEsc);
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
        PushKey(keys, AltKey(static_cast<unsigned char>(introducer)));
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
            PushKey(keys, AltKey(static_cast<unsigned char>(introducer)));
        }
        return bytes.size();  // the start of a sequence that never ended: no key
    }
    if (!IsFinalByte(bytes[end])) {
        // Broken off by a control or non-ASCII byte: drop the start, decode
        // that byte anew. ESC O or ESC [ right before it was Alt+O or Alt+[.
        if (end == 2) PushKey(keys, AltKey(static_cast<unsigned char>(introducer)));
        return end;
    }
    PushKey(keys, KeyOfSequence(introducer, bytes.substr(2, end - 2), bytes[end]));
    return end + 1;
}

// Decodes the UTF-8 character at the front of bytes; one that code page 437
// lacks, and invalid bytes, give no key.
std::size_t DecodeUtf8(std::string_view bytes, bool finished, std::deque<int>& keys) {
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
    if (code > 0 && code <= 255) keys.push_back(code);
    return front.length;
}

// Decodes the key at the front of bytes and returns the bytes it used; with
// finished false it may return kNeedMore instead.
std::size_t DecodeFront(KeyDecoder& decoder, std::string_view bytes, bool finished,
                        std::deque<int>& keys) {
    auto byte = static_cast<unsigned char>(bytes[0]);
    if (decoder.skippingSequence) {
        if (IsParameterByte(byte) || IsIntermediateByte(byte)) return 1;
        decoder.skippingSequence = false;
        if (IsFinalByte(byte)) return 1;
    }
    bool afterCarriageReturn = decoder.afterCarriageReturn;
    decoder.afterCarriageReturn = false;
    if (byte == kEscByte) return DecodeEscape(decoder, bytes, finished, keys);
    if (byte >= 0x80) {
        if (!decoder.cp437) return DecodeUtf8(bytes, finished, keys);
        keys.push_back(byte);
        return 1;
    }
    switch (byte) {
        case '\r':
            keys.push_back(kKeyEnter);
            decoder.afterCarriageReturn = true;
            break;
        case '\n':
            if (!afterCarriageReturn) keys.push_back(kKeyEnter);
            break;
        case 0x7F:
            keys.push_back(kKeyBackspace);
            break;
        case 0:
            break;  // Ctrl+@: code 0 alone would announce an extended key
        default:
            keys.push_back(byte);
            break;
    }
    return 1;
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& keys) {
    decoder.pending.append(bytes);
    std::string_view rest = decoder.pending;
    std::size_t used = 0;
    while (used < rest.size()) {
        std::size_t length = DecodeFront(decoder, rest.substr(used), false, keys);
        if (length == kNeedMore) break;
        used += length;
    }
    decoder.pending.erase(0, used);
}

void FinishPendingKeys(KeyDecoder& decoder, std::deque<int>& keys) {
    decoder.skippingSequence = false;
    std::string_view rest = decoder.pending;
    std::size_t used = 0;
    while (used < rest.size()) used += DecodeFront(decoder, rest.substr(used), true, keys);
    decoder.pending.clear();
}

bool HasPendingBytes(const KeyDecoder& decoder) {
    return !decoder.pending.empty() || decoder.skippingSequence;
}

}  // namespace tack
