// The key decoder, two ways. Against a table: a stream made of the key
// sequences of every terminal family the decoder must know (and the bytes
// it must drop), in the order the input chooses, gives exactly the keys the
// table says, in one read, a byte at a time, in every cut into two reads and
// in pieces the input chooses. On any bytes (half sequences and long runs
// of Esc included): only key codes 0 to 255, an extended key always with a
// known scan code in the same call, the same keys however the bytes are split
// into reads, and nothing left pending after the short wait.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "platform/keydecoder.h"
#include "platform/keys.h"

namespace {

using namespace tack;
using namespace tack::keys;
using fuzz::Fail;
using fuzz::Planted;
using Keys = std::vector<PcKey>;

const Keys kNothing{};

// Characters by their codes.
Keys Chars(std::initializer_list<int> codes) {
    Keys keys;
    for (int code : codes) keys.push_back(CharacterKey(code));
    return keys;
}

// Alt held with a key.
Keys Alt(char key) { return {*AltKey(key)}; }

Keys Then(Keys first, const Keys& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Where a row may stand in the stream.
enum class Place {
    kAnywhere,
    kLast,        // it waits for more: only the short wait at the end decides
    kBeforeAscii  // an unfinished UTF-8 character: a continuation byte next would finish it
};

struct KeyRow {
    std::string_view bytes;
    Keys keys;
    Place place = Place::kAnywhere;
};

// The sequences of each terminal family and what the decoder must make of them.
const std::vector<KeyRow> kSequenceRows = {
    // xterm, normal and application cursor modes, with and without modifiers.
    {"\x1b[A", {kUp}},
    {"\x1b[B", {kDown}},
    {"\x1b[C", {kRight}},
    {"\x1b[D", {kLeft}},
    {"\x1b[H", {kHome}},
    {"\x1b[F", {kEnd}},
    {"\x1bOA", {kUp}},
    {"\x1bOB", {kDown}},
    {"\x1bOC", {kRight}},
    {"\x1bOD", {kLeft}},
    {"\x1bOH", {kHome}},
    {"\x1bOF", {kEnd}},
    {"\x1bOP", {kF1}},
    {"\x1bOQ", {kF2}},
    {"\x1bOR", {kF3}},
    {"\x1bOS", {kF4}},
    {"\x1b[15~", {kF5}},
    {"\x1b[17~", {kF6}},
    {"\x1b[18~", {kF7}},
    {"\x1b[19~", {kF8}},
    {"\x1b[20~", {kF9}},
    {"\x1b[21~", {kF10}},
    {"\x1b[2~", {kInsert}},
    {"\x1b[3~", {kDelete}},
    {"\x1b[5~", {kPageUp}},
    {"\x1b[6~", {kPageDown}},
    {"\x1b[1;5A", {kUp}},
    {"\x1b[1;2B", {kDown}},
    {"\x1b[1;3C", {kRight}},
    {"\x1b[1;6D", {kLeft}},
    {"\x1b[1;2H", {kHome}},
    {"\x1b[1;5F", {kEnd}},
    {"\x1b[1;2P", {kF1}},
    {"\x1b[1;5S", {kF4}},
    {"\x1bO2P", {kF1}},
    {"\x1bO5R", {kF3}},
    {"\x1b[3;5~", {kDelete}},
    {"\x1b[2;3~", {kInsert}},
    {"\x1b[15;2~", {kF5}},
    {"\x1b[21;5~", {kF10}},
    {"\x1b[Z", {kShiftTab}},
    // The numeric keypad in application mode.
    {"\x1bOM", {kEnter}},
    {"\x1bOj", Chars({'*'})},
    {"\x1bOk", Chars({'+'})},
    {"\x1bOl", Chars({','})},
    {"\x1bOm", Chars({'-'})},
    {"\x1bOn", Chars({'.'})},
    {"\x1bOo", Chars({'/'})},
    {"\x1bOp", Chars({'0'})},
    {"\x1bOq", Chars({'1'})},
    {"\x1bOu", Chars({'5'})},
    {"\x1bOy", Chars({'9'})},
    {"\x1bOX", Chars({'='})},
    // VT220, the Linux console, tmux and screen.
    {"\x1b[1~", {kHome}},
    {"\x1b[4~", {kEnd}},
    {"\x1b[11~", {kF1}},
    {"\x1b[12~", {kF2}},
    {"\x1b[13~", {kF3}},
    {"\x1b[14~", {kF4}},
    {"\x1b[[A", {kF1}},
    {"\x1b[[B", {kF2}},
    {"\x1b[[C", {kF3}},
    {"\x1b[[D", {kF4}},
    {"\x1b[[E", {kF5}},
    // rxvt: Home and End, shifted and control cursor keys, shifted and control editing keys.
    {"\x1b[7~", {kHome}},
    {"\x1b[8~", {kEnd}},
    {"\x1b[a", {kUp}},
    {"\x1b[b", {kDown}},
    {"\x1b[c", {kRight}},
    {"\x1b[d", {kLeft}},
    {"\x1bOa", {kUp}},
    {"\x1bOd", {kLeft}},
    {"\x1b[3^", {kDelete}},
    {"\x1b[2$", {kInsert}},
    {"\x1b[5@", {kPageUp}},
    {"\x1b[6^", {kPageDown}},
    {"\x1b[11^", {kF1}},
    {"\x1b[21$", {kF10}},
    // Keys the PC has no code for, reports, mouse events and paste markers: dropped whole.
    {"\x1b[23~", kNothing},
    {"\x1b[24~", kNothing},
    {"\x1b[99~", kNothing},
    {"\x1b[E", kNothing},
    {"\x1bOE", kNothing},
    {"\x1b[1;5G", kNothing},
    {"\x1b[[Z", kNothing},
    {"\x1b[?1;2c", kNothing},
    {"\x1b[>1;2;3c", kNothing},
    {"\x1b[<0;3;4M", kNothing},
    {"\x1b[<0;3;4m", kNothing},
    {"\x1b[200~", kNothing},
    {"\x1b[201~", kNothing},
    {"\x1b[I", kNothing},
    {"\x1b[O", kNothing},
    {"\x1b[12;40R", kNothing},
    {"\x1b[123456789P", kNothing},
    {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15A", kNothing},
    // Broken off by another key: the start is dropped, the rest decoded anew.
    {"\x1b[1;\x1b[B", {kDown}},
    {"\x1b[2\r", {kEnter}},
    {"\x1b[1;5\t", {kTab}},
    {"\x1b[1;5", kNothing, Place::kLast},
    {"\x1b[[", kNothing, Place::kLast},
    {"\x1bO2", kNothing, Place::kLast},

    // UTF-8: characters code page 437 has give their codes; others give nothing.
    {"\xc3\xa9", Chars({130})},
    {"\xc3\x87", Chars({128})},
    {"\xc3\xbf", Chars({152})},
    {"\xc2\xa0", Chars({255})},
    {"\xc2\xb5", Chars({230})},
    {"\xce\xbc", Chars({230})},
    {"\xce\xb1", Chars({224})},
    {"\xcf\x80", Chars({227})},
    {"\xe2\x96\x91", Chars({176})},
    {"\xe2\x94\x80", Chars({196})},
    {"\xe2\x95\x90", Chars({205})},
    {"\xe2\x98\xba", Chars({1})},
    {"\xe2\x86\x90", Chars({27})},
    {"\xe2\x8c\x82", Chars({127})},
    {"\xe2\x82\xa7", Chars({158})},
    {"\xe2\x82\xac", kNothing},
    {"\xf0\x9f\x98\x80", kNothing},
    {"\xc2\x80", kNothing},
    {"\xc2\x9b", kNothing},
    {"\xef\xbf\xbd", kNothing},
    {"\x80", kNothing},
    {"\xbf", kNothing},
    {"\xfe", kNothing},
    {"\xff", kNothing},
    {"\xc0\xaf", kNothing},
    {"\xe0\x80\xaf", kNothing},
    {"\xed\xa0\x80", kNothing},
    {"\xf4\x90\x80\x80", kNothing},
    {"\xc3", kNothing, Place::kBeforeAscii},
    {"\xe2\x96", kNothing, Place::kBeforeAscii},
    {"\xf0\x9f\x98", kNothing, Place::kBeforeAscii},
    {"\xe9", kNothing, Place::kBeforeAscii},

    // ------------------------------------------------------------------------
    // Esc that comes together with another byte is Alt held with that key:
    // the PC's Alt code (0 and its Alt scan code, either letter case), or
    // nothing where the PC has none. Only an Esc that the short wait ends is
    // the Esc key. Every row of this rule stands here and nowhere else.
    {"\x1bq", Alt('q')},
    {"\x1bQ", Alt('q')},
    {"\x1bp", Alt('p')},
    {"\033a", Alt('a')},  // ESC and "a"
    {"\x1bL", Alt('l')},
    {"\x1bz", Alt('z')},
    {"\x1bx", Alt('x')},
    {"\x1bM", Alt('m')},
    {"\0331", Alt('1')},  // ESC and "1"
    {"\0330", Alt('0')},  // ESC and "0"
    {"\x1b-", Alt('-')},
    {"\x1b=", Alt('=')},
    // Alt with a key the PC gives no Alt code: dropped.
    {"\x1b ", kNothing},
    {"\x1b;", kNothing},
    {"\x1b~", kNothing},
    {"\x1b\x01", kNothing},
    {"\x1b\t", kNothing},
    {"\x1b\x7f", kNothing},
    {"\x1b\r", kNothing},
    {"\x1b\xc3\xa9", kNothing},
    {"\x1b\xe2\x82\xac", kNothing},
    // Alt with a key that sends a sequence: dropped whole.
    {"\x1b\x1b[A", kNothing},
    {"\x1b\x1bOP", kNothing},
    {"\x1b\x1b[15;2~", kNothing},
    // ESC O or ESC [ broken off by another key: Alt+O (Alt+[ has no code), then that key.
    {"\x1bO\x7f", Then(Alt('o'), {kBackspace})},
    {"\x1bO\x1b[B", Then(Alt('o'), {kDown})},
    {"\x1b[\r", {kEnter}},
    // Esc twice, then Alt+key.
    {"\x1b\x1bx", Then({kEsc}, Alt('x'))},
    // The end of the stream: the short wait decides.
    {"\x1b", {kEsc}, Place::kLast},
    {"\x1b\x1b", Then({kEsc}, {kEsc}), Place::kLast},
    {"\x1bO", Alt('o'), Place::kLast},
    {"\x1b[", kNothing, Place::kLast},
    {"\x1b\x1bO", Then({kEsc}, Alt('o')), Place::kLast},
    {"\x1b\x1b[", {kEsc}, Place::kLast},
    // ------------------------------------------------------------------------
};

// Every single byte below 128 other than Esc: its character code, DEL as
// Backspace, CR and LF as Enter (an LF right after a CR is part of that
// Enter: see ComposeStream), and 0 (Ctrl+@) as nothing, since 0 announces an
// extended key. Indexed by the byte.
const std::vector<KeyRow>& PlainRows() {
    static const std::string bytes = [] {
        std::string all(128, '\0');
        for (int byte = 0; byte < 128; ++byte) all[byte] = static_cast<char>(byte);
        return all;
    }();
    static const std::vector<KeyRow> rows = [] {
        std::vector<KeyRow> all;
        for (int byte = 0; byte < 128; ++byte) {
            Keys keys = Chars({byte});
            if (byte == 0) keys = kNothing;
            if (byte == 0x7F) keys = {kBackspace};
            if (byte == '\r' || byte == '\n') keys = {kEnter};
            all.push_back({std::string_view(&bytes[byte], 1), keys});
        }
        return all;
    }();
    return rows;
}

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The rows the input chooses, in its order, each where it may stand, and the keys they give.
void ComposeStream(fuzz::InputBytes& input, std::string& bytes, Keys& keys) {
    bool afterCarriageReturn = false;
    const KeyRow* previous = nullptr;
    while (!input.empty()) {
        // A byte below 128 is that byte typed; any other choice (and Esc) is
        // a row of the sequence table, the next byte's low bit doubling the choice.
        std::uint8_t choice = input.Byte();
        const KeyRow* chosen = &PlainRows()[choice];
        if (choice >= 128 || choice == 27) {
            std::size_t index = (choice & 0x7Fu) * 2u + (input.Byte() & 1u);
            chosen = &kSequenceRows[index % kSequenceRows.size()];
        }
        const KeyRow& row = *chosen;
        if (row.place == Place::kLast && !input.empty()) continue;
        if (previous != nullptr && previous->place == Place::kBeforeAscii &&
            IsContinuation(row.bytes[0])) {
            continue;
        }
        bytes += row.bytes;
        bool lineFeedOfEnter = afterCarriageReturn && row.bytes == "\n";
        if (!lineFeedOfEnter) keys.insert(keys.end(), row.keys.begin(), row.keys.end());
        afterCarriageReturn = row.bytes.back() == '\r';
        previous = &row;
    }
}

std::string Shown(std::string_view bytes) {
    std::string shown;
    for (unsigned char byte : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        shown += hex;
    }
    return shown;
}

// The bytes, read in the pieces the cuts give, decode to the table's keys.
void CheckAgainstTable(std::string_view bytes, const std::vector<std::size_t>& cuts,
                       const Keys& expected, const char* how) {
    KeyDecoder decoder;
    std::deque<int> keys;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        DecodeKeys(decoder, bytes.substr(from, cut - from), keys);
        from = cut;
    }
    DecodeKeys(decoder, bytes.substr(from), keys);
    FinishPendingKeys(decoder, keys);
    // The planted fault: every extended key one scan code off.
    if (Planted("wrong-scan-code")) {
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            if (keys[i] == 0) ++keys[++i];
        }
    }
    std::deque<int> expectedCodes;
    for (PcKey key : expected) AppendKeyCodes(expectedCodes, key);
    if (keys != expectedCodes) {
        Fail(std::string("keys differ from the table, read ") + how + ": " + Shown(bytes));
    }
}

// The keys one call added: codes 0 to 255, each 0 followed by the scan code
// of a key the decoder knows.
void CheckKeys(const std::deque<int>& codes, std::size_t from) {
    std::optional<Keys> keys = KeysOfCodes(std::deque<int>(codes.begin() + from, codes.end()));
    if (!keys) Fail("codes outside GetKey's form: 0 to 255, each 0 with its scan code");
    for (PcKey key : *keys) {
        if (IsExtended(key) && !IsKnownScanCode(key.scan)) Fail("unknown scan code");
    }
}

void Decode(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& keys) {
    std::size_t before = keys.size();
    DecodeKeys(decoder, bytes, keys);
    CheckKeys(keys, before);
    // What stays pending is the start of one sequence, never the input piled up.
    if (decoder.pending.size() > 64) Fail("pending bytes pile up");
    if (!decoder.pending.empty() && !HasPendingBytes(decoder)) Fail("pending bytes not reported");
}

void Finish(KeyDecoder& decoder, std::deque<int>& keys) {
    std::size_t before = keys.size();
    // The planted fault: the short wait forgotten.
    if (!Planted("wait-ignored")) FinishPendingKeys(decoder, keys);
    CheckKeys(keys, before);
    if (HasPendingBytes(decoder) || !decoder.pending.empty()) Fail("bytes left after the wait");
}

std::uint32_t NextSplit(std::uint32_t& split) {
    split = split * 1103515245u + 12345u;
    return split >> 16;
}

void CheckTableStream(fuzz::InputBytes input, std::uint32_t split) {
    std::string bytes;
    Keys expected;
    ComposeStream(input, bytes, expected);
    CheckAgainstTable(bytes, {}, expected, "at once");
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < bytes.size(); ++at) everyByte.push_back(at);
    CheckAgainstTable(bytes, everyByte, expected, "a byte at a time");
    if (bytes.size() <= 96) {
        for (std::size_t at = 1; at < bytes.size(); ++at) {
            CheckAgainstTable(bytes, {at}, expected, "in two reads");
        }
    }
    std::vector<std::size_t> pieces;
    for (std::size_t at = 1 + NextSplit(split) % 8; at < bytes.size();
         at += 1 + NextSplit(split) % 8) {
        pieces.push_back(at);
    }
    CheckAgainstTable(bytes, pieces, expected, "in pieces");
}

void CheckAnyBytes(std::string_view bytes, std::uint32_t split) {
    KeyDecoder whole;
    std::deque<int> wholeKeys;
    Decode(whole, bytes, wholeKeys);
    Finish(whole, wholeKeys);

    // The same bytes in reads of 1 to 16 bytes, as a slow terminal sends them.
    KeyDecoder pieces;
    std::deque<int> pieceKeys;
    int reads = 0;
    for (std::size_t at = 0; at < bytes.size(); ++reads) {
        std::size_t length = std::min<std::size_t>(1 + NextSplit(split) % 16, bytes.size() - at);
        Decode(pieces, bytes.substr(at, length), pieceKeys);
        at += length;
    }
    Finish(pieces, pieceKeys);
    // The planted fault: the last key lost when the bytes came in more than one read.
    if (Planted("split-dependent") && !pieceKeys.empty() && reads > 1) pieceKeys.pop_back();
    if (pieceKeys != wholeKeys) Fail("keys depend on how the bytes were split");

    // The wait running out between every two reads: only the properties hold.
    KeyDecoder waits;
    std::deque<int> waitKeys;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = std::min<std::size_t>(1 + NextSplit(split) % 8, bytes.size() - at);
        Decode(waits, bytes.substr(at, length), waitKeys);
        Finish(waits, waitKeys);
        at += length;
    }
}

}  // namespace

// The first byte: bit 0 chooses the table (1) or any bytes (0); the rest
// seeds the cuts into reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        CheckTableStream(fuzz::InputBytes{rest.substr(0, 512)}, data[0] >> 1);
    } else {
        CheckAnyBytes(rest, data[0] >> 1);
    }
    return 0;
}
