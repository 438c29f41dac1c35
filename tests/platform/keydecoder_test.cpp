/*
 * Feeds terminal bytes to the key decoder and compares the keys it gives with expectations written
 * as named keys and characters. DecodeKeys appends codes to a queue and may hold back bytes that
 * could still grow into a longer sequence; FinishPendingKeys stands for the short wait running out
 * and settles what is held. It therefore has to come after the last read, and between reads only
 * where a pause is meant. ToKeys turns the codes into Keys, which can be joined, compared and
 * printed. Much of the input is tried both whole and in pieces, since the split into reads must
 * not change the keys.
 */
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace tack {
namespace {

using namespace keys;

// Keys as the tables write them: named keys and characters, joined by +.
struct Keys {
    std::vector<PcKey> keys;
    Keys() = default;
    // Left implicit so that a PcKey can stand where Keys is expected: kUp + kDown converts both
    // operands and so reaches the operator+ below.
    Keys(PcKey key) : keys{key} {}
    bool operator==(const Keys&) const = default;
};

// Takes left by value, so the key constants in an expression stay unchanged and the extended copy
// is returned. Order counts, because operator== compares the vectors element by element.
Keys operator+(Keys left, const Keys& right) {
    left.keys.insert(left.keys.end(), right.keys.begin(), right.keys.end());
    return left;
}

// Characters by their codes.
Keys Chars(std::initializer_list<int> codes) {
    Keys keys;
    for (int code : codes) keys.keys.push_back(CharacterKey(code));
    return keys;
}

// GoogleTest finds this by argument-dependent lookup and prints with it when a comparison fails.
// F1 shows as [0 59] and 'a' as [97]; the int{} makes the stream write a number even for a field
// of a character type.
void PrintTo(const Keys& keys, std::ostream* out) {
    for (PcKey key : keys.keys) {
        if (IsExtended(key)) {
            *out << "[0 " << int{key.scan} << "]";
        } else {
            *out << "[" << int{key.code} << "]";
        }
    }
}

// The keys of the decoder's codes, which must keep GetKey's form.
Keys ToKeys(const std::deque<int>& codes) {
    // A 0 takes the next code as its scan code, so a queue that ends in 0 or holds a code outside
    // 0..255 cannot be read back. That is recorded as a failure without leaving the test, and the
    // empty result lets the caller's own comparison go on.
    std::optional<std::vector<PcKey>> keys = KeysOfCodes(codes);
    if (!keys) {
        ADD_FAILURE() << "not GetKey's codes: " << testing::PrintToString(codes);
        return {};
    }
    Keys all;
    all.keys = *keys;
    return all;
}

struct DecodeCase {
    // Goes only into the failure trace, together with the bytes, so several rows may share a name.
    std::string family;
    // A literal converts to a string only up to its first NUL, which is why the Ctrl+@ row passes
    // the length 3 itself.
    std::string bytes;
    Keys keys;           // after the short wait has passed
    bool waits = false;  // something stays pending until the short wait passes
};

// Both table tests below run through these rows with a fresh decoder for each. Where a hex escape
// comes before a letter from a to f, the literal must stay split: "\xbf" "a" is two bytes, but
// joined the escape would take the a as one more hex digit.
const std::vector<DecodeCase> kDecodeCases = {
    {"plain", "aZ~ 1", Chars({'a', 'Z', '~', ' ', '1'})},
    {"plain", "\x01\x03\t\x1a", Chars({1, 3, 9, 26})},
    {"plain Backspace as DEL", "\x7f", kBackspace},
    {"plain Backspace as BS", "\b", kBackspace},
    {"plain Enter from a terminal", "\r", kEnter},
    {"plain Enter from a pipe", "a\nb", Chars({'a'}) + kEnter + Chars({'b'})},
    {"plain CR LF is one Enter", "a\r\nb", Chars({'a'}) + kEnter + Chars({'b'})},
    {"plain two Enters", "\r\r\n\n", kEnter + kEnter + kEnter},
    {"plain Ctrl+@ has no code", std::string("a\0b", 3), Chars({'a', 'b'})},

    {"xterm normal cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", kUp + kDown + kRight + kLeft},
    {"xterm normal Home End", "\x1b[H\x1b[F", kHome + kEnd},
    {"xterm application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", kUp + kDown + kRight + kLeft},
    {"xterm application Home End", "\x1bOH\x1bOF", kHome + kEnd},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", kF1 + kF2 + kF3 + kF4},
    {"xterm F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     kF5 + kF6 + kF7 + kF8 + kF9 + kF10},
    {"xterm editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", kInsert + kDelete + kPageUp + kPageDown},
    {"xterm Ctrl+Up", "\x1b[1;5A", kUp},
    {"xterm Shift+End", "\x1b[1;2F", kEnd},
    {"xterm Ctrl+Del", "\x1b[3;5~", kDelete},
    {"xterm Shift+F1", "\x1b[1;2P", kF1},
    {"xterm Ctrl+F5", "\x1b[15;5~", kF5},
    {"xterm old Shift+F1", "\x1bO2P", kF1},
    {"xterm Shift+Tab", "\x1b[Z", kShiftTab},
    {"xterm keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk\x1bOX",
     kEnter + Chars({'0', '9', '+', '='})},

    {"vt220 Home Ins Del End", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~", kHome + kInsert + kDelete + kEnd},
    {"vt220 F1-F5 numbered", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     kF1 + kF2 + kF3 + kF4 + kF5},
    {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", kF1 + kF2 + kF3 + kF4 + kF5},
    {"linux console unknown [ form dropped", "\x1b[[Zx", Chars({'x'})},

    {"rxvt Home End", "\x1b[7~\x1b[8~", kHome + kEnd},
    {"rxvt Shift+arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", kUp + kDown + kRight + kLeft},
    {"rxvt Ctrl+arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", kUp + kDown + kRight + kLeft},
    {"rxvt Ctrl and Shift editing keys", "\x1b[3^\x1b[2$\x1b[5@\x1b[11^",
     kDelete + kInsert + kPageUp + kF1},

    {"tmux screen Home End", "\x1b[1~\x1b[4~", kHome + kEnd},
    // clang-format off
    {"tmux Alt+Up has no PC code", "\x1b\x1b[A" "a", Chars({'a'})},
    // clang-format on

    {"Esc alone", "\x1b", kEsc, true},
    {"Esc Esc", "\x1b\x1b", kEsc + kEsc, true},
    {"Esc Esc then Alt+x", "\x1b\x1bx", kEsc + *AltKey('x')},
    {"Alt+Enter has no PC code", "\x1b\r", {}},
    {"Alt+[ has no PC code", "\x1b[", {}, true},
    {"Alt+O", "\x1bO", *AltKey('O'), true},
    {"Alt+e acute dropped whole", "\x1b\xc3\xa9z", Chars({'z'})},
    // Esc, then Alt+O or Alt+[ that no sequence follows: the Esc stays a key.
    {"Esc then Alt+O", "\x1b\x1bO", kEsc + *AltKey('O'), true},
    {"Esc then Alt+[", "\x1b\x1b[", kEsc, true},
    {"Esc then Alt+O broken off", "\x1b\x1bO\x7f", kEsc + *AltKey('O') + kBackspace},
    {"Esc then Alt+[ broken off", "\x1b\x1b[\r", kEsc + kEnter},
    // A terminal that ends lines with CR LF sends ESC CR LF for Alt+Enter.
    // clang-format off
    {"Alt+Enter as CR LF has no PC code", "\x1b\r\n" "a", Chars({'a'})},
    // clang-format on

    {"unknown keys dropped whole",
     "\x1b[23~\x1b[99~\x1b[E\x1bOE\x1b[1;5G"
     "a",
     Chars({'a'})},
    {"reports dropped whole",
     "\x1b[?1;2c\x1b[<0;3;4M\x1b[>1;2;3c"
     "b",
     Chars({'b'})},
    {"bracketed paste markers dropped", "\x1b[200~hi\x1b[201~", Chars({'h', 'i'})},
    {"huge number dropped", "\x1b[123456789P", {}},
    {"sequence broken off by Esc", "\x1b[1;\x1b[B", kDown},
    {"sequence broken off by a control byte", "\x1b[2\r", kEnter},
    {"partial sequence at the wait dropped", "\x1b[1;5", {}, true},

    {"utf-8 e acute", "\xc3\xa9", Chars({130})},
    {"utf-8 light shade", "\xe2\x96\x91", Chars({176})},
    {"utf-8 typed text", "caf\xc3\xa9!", Chars({'c', 'a', 'f', 130, '!'})},
    {"utf-8 emoji ignored", "a\xf0\x9f\x98\x80z", Chars({'a', 'z'})},
    {"utf-8 euro sign ignored", "\xe2\x82\xac", {}},
    {"utf-8 stray continuation ignored",
     "\x80\xbf"
     "a",
     Chars({'a'})},
    {"utf-8 overlong form ignored",
     "\xc0\xaf\xe0\x80\xaf"
     "a",
     Chars({'a'})},
    {"utf-8 surrogate ignored",
     "\xed\xa0\x80"
     "a",
     Chars({'a'})},
    {"utf-8 latin-1 byte ignored", "\xe9t\xe9", Chars({'t'}), true},
    {"utf-8 cut short by a key",
     "\xc3"
     "a\xe2\x96\x1b[A",
     Chars({'a'}) + kUp},
    {"utf-8 incomplete at the wait dropped", "a\xe2\x96", Chars({'a'}), true},
    {"utf-8 0xff ignored",
     "\xff\xfe"
     "a",
     Chars({'a'})},
};

// Alt held with a key: the PC's codes, in either letter case.
TEST(KeyDecoder, AltKeysGiveThePcAltCodesHoweverTheReadsSplitThem) {
    // The scan code is counted from the start of the row: in the row that starts at 16 with q, the
    // key at index 9 is p and gets 25.
    for (const AltRow& row : kAltRows) {
        for (std::size_t at = 0; at < row.keys.size(); ++at) {
            const PcKey alt = ExtendedKey(row.firstScan + static_cast<int>(at));
            // Digits and signs have no upper case, so for them the second pass repeats the first.
            for (char key : {row.keys[at], static_cast<char>(std::toupper(row.keys[at]))}) {
                // Two presses in a row show that the first one leaves nothing behind that alters
                // the second. For a capital O, ESC O could also begin a function key, so the last
                // Alt+O comes out only at FinishPendingKeys.
                const std::string bytes = std::string("\x1b") + key + "\x1b" + key;
                // Both ends are included: the four bytes are split at 0 to 4, where 0 and 4 make
                // one of the reads empty. Split 1 parts the first Esc from its key, which must
                // still give Alt and not Esc.
                for (std::size_t split = 0; split <= bytes.size(); ++split) {
                    SCOPED_TRACE(testing::PrintToString(bytes) + " split at " +
                                 std::to_string(split));
                    KeyDecoder decoder;
                    std::deque<int> codes;
                    DecodeKeys(decoder, bytes.substr(0, split), codes);
                    DecodeKeys(decoder, bytes.substr(split), codes);
                    FinishPendingKeys(decoder, codes);
                    EXPECT_EQ(ToKeys(codes), alt + alt);
                }
            }
        }
    }
}

TEST(KeyDecoder, DecodesTheKeysOfEachTerminalFamily) {
    for (const DecodeCase& test : kDecodeCases) {
        SCOPED_TRACE(test.family + ": " + testing::PrintToString(test.bytes));
        KeyDecoder decoder;
        std::deque<int> keys;
        DecodeKeys(decoder, test.bytes, keys);
        // Has to be asked before FinishPendingKeys, which empties the decoder. ESC O is still
        // pending here because a cursor key may follow, while ESC [ A is complete and leaves
        // nothing.
        EXPECT_EQ(HasPendingBytes(decoder), test.waits);
        FinishPendingKeys(decoder, keys);
        EXPECT_EQ(ToKeys(keys), test.keys);
        EXPECT_FALSE(HasPendingBytes(decoder));
    }
}

TEST(KeyDecoder, SequencesArrivingInPiecesGiveTheSameKeys) {
    for (const DecodeCase& test : kDecodeCases) {
        SCOPED_TRACE(test.family + ": " + testing::PrintToString(test.bytes));
        KeyDecoder decoder;
        std::deque<int> keys;
        // Each read is a view of the loop's own byte with an explicit length of 1, so a NUL byte
        // is passed on like the others. The waits field is left to the test above; here only the
        // final keys count.
        for (char byte : test.bytes) DecodeKeys(decoder, std::string_view(&byte, 1), keys);
        FinishPendingKeys(decoder, keys);
        EXPECT_EQ(ToKeys(keys), test.keys);
    }
}

TEST(KeyDecoder, LoneEscWaitsForTheShortWait) {
    KeyDecoder decoder;
    std::deque<int> keys;
    DecodeKeys(decoder, "\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(HasPendingBytes(decoder));
    // The rest of a cursor key arriving before the wait is over completes it.
    DecodeKeys(decoder, "[", keys);
    DecodeKeys(decoder, "D", keys);
    EXPECT_EQ(ToKeys(keys), kLeft);

    // The codes are cleared but the decoder is kept, so this half also relies on the cursor key
    // having left no state behind.
    keys.clear();
    DecodeKeys(decoder, "\x1b", keys);
    // The wait running out is what separates Esc from q. Without this call the two reads would
    // join into ESC q, which is Alt+q.
    FinishPendingKeys(decoder, keys);
    DecodeKeys(decoder, "q", keys);
    EXPECT_EQ(ToKeys(keys), kEsc + Chars({'q'}));
    EXPECT_FALSE(HasPendingBytes(decoder));
}

TEST(KeyDecoder, LongEscRunGivesEveryEscWithTheLastTwoPending) {
    KeyDecoder decoder;
    std::deque<int> keys;
    // Esc keys must come out while the run is still arriving, or pending would grow with it: 500
    // bytes in, 498 keys out, 2 held.
    DecodeKeys(decoder, std::string(500, '\x1b'), keys);
    // The last two wait: ESC ESC [ would be Alt with a cursor key.
    EXPECT_EQ(keys.size(), 498u);
    EXPECT_EQ(decoder.pending, "\x1b\x1b");
    FinishPendingKeys(decoder, keys);
    Keys escs;
    for (int esc = 0; esc < 500; ++esc) escs = escs + kEsc;
    EXPECT_EQ(ToKeys(keys), escs);
}

// The decoder has to remember across reads that the last byte was a carriage return, so that the
// line feed opening the second read adds no key. The line feed after "no" follows an o and is an
// Enter of its own, which makes seven keys in all.
TEST(KeyDecoder, CarriageReturnAndLineFeedInSeparateReadsAreOneEnter) {
    KeyDecoder decoder;
    std::deque<int> keys;
    DecodeKeys(decoder, "yes\r", keys);
    DecodeKeys(decoder, "\nno\n", keys);
    EXPECT_EQ(ToKeys(keys), Chars({'y', 'e', 's', 13, 'n', 'o', 13}));
}

// The sequence is 204 bytes long, from ESC to the final A, and the x after it is the first
// ordinary key. If dropping stopped when the limit was reached, the remaining semicolons and the A
// would turn up as typed characters.
TEST(KeyDecoder, OverlongSequenceIsDroppedUpToItsEnd) {
    for (bool inPieces : {false, true}) {
        SCOPED_TRACE(inPieces ? "in pieces" : "whole");
        // Short, this would be Up with modifiers.
        std::string bytes = "\x1b[1" + std::string(200, ';') + "Ax";
        KeyDecoder decoder;
        std::deque<int> keys;
        // Measured only in pieces, where pending can be looked at after each byte; for the whole
        // read it stays 0 and the limit check below passes trivially.
        std::size_t longestPending = 0;
        if (inPieces) {
            for (char byte : bytes) {
                DecodeKeys(decoder, std::string_view(&byte, 1), keys);
                longestPending = std::max(longestPending, decoder.pending.size());
            }
        } else {
            DecodeKeys(decoder, bytes, keys);
        }
        EXPECT_LE(longestPending, kMaxKeySequence);
        EXPECT_EQ(ToKeys(keys), Chars({'x'}));
        EXPECT_FALSE(HasPendingBytes(decoder));
    }
}

// With no final byte the decoder is still inside the sequence after 102 bytes and must report that
// it is waiting, so that the wait gets to end it. Afterwards "12" has to be typed text again, not
// more parameter digits of the dropped sequence.
TEST(KeyDecoder, OverlongSequenceThatNeverEndsStopsAtTheWait) {
    KeyDecoder decoder;
    std::deque<int> keys;
    DecodeKeys(decoder, "\x1b[" + std::string(100, ';'), keys);
    EXPECT_TRUE(HasPendingBytes(decoder));
    FinishPendingKeys(decoder, keys);
    DecodeKeys(decoder, "12", keys);
    EXPECT_EQ(ToKeys(keys), Chars({'1', '2'}));
}

// Whatever arrives, the keys keep the PC form: codes 0..255, and every 0 is
// followed by a scan code of a key the decoder knows; pending stays bounded,
// and the keys do not depend on how the bytes were split into reads.
TEST(KeyDecoder, ArbitraryBytesGiveOnlyWellFormedKeys) {
    // Holds the pieces of real sequences and of UTF-8 characters, so that random picks often form
    // whole, broken and nested ones.
    const std::string alphabet = "\x1b[O;1234~ABPZab\r\n\x7f\xc3\xa9\xe2\x96\x91\xf0\x9f\x80";
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated. Adding
    // or removing a call to random() changes all the input after it.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        std::size_t length = random() % 80;
        for (std::size_t i = 0; i < length; ++i) {
            // About one byte in four is drawn from the full range 0..255, the others from the
            // alphabet.
            bytes += random() % 4 == 0 ? static_cast<char>(random() % 256)
                                       : alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE(testing::PrintToString(bytes));
        KeyDecoder decoder;
        std::deque<int> keys;
        // Reads are 1 to 5 bytes long. The last may ask for more than is left: substr cuts it
        // short, and start then passes the end and stops the loop.
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t piece = 1 + random() % 5;
            DecodeKeys(decoder, std::string_view(bytes).substr(start, piece), keys);
            // ASSERT ends the test at the first bad round, which keeps one fault from being
            // reported thousands of times.
            ASSERT_LE(decoder.pending.size(), kMaxKeySequence);
            start += piece;
        }
        FinishPendingKeys(decoder, keys);
        ASSERT_FALSE(HasPendingBytes(decoder));
        KeyDecoder wholeDecoder;
        std::deque<int> wholeKeys;
        DecodeKeys(wholeDecoder, bytes, wholeKeys);
        FinishPendingKeys(wholeDecoder, wholeKeys);
        // The raw codes are compared, so this holds even for a queue that ToKeys could not read;
        // the loop below then checks the form through ToKeys.
        ASSERT_EQ(keys, wholeKeys) << "keys depend on how reads split the bytes";
        for (PcKey key : ToKeys(keys).keys) {
            if (IsExtended(key)) {
                ASSERT_TRUE(IsKnownScanCode(key.scan)) << int{key.scan};
            }
        }
    }
}

// From a code page 437 terminal the bytes 128-255 are keys as they are. An
// Esc that comes together with one is Alt held with that character, which
// has no PC code: both are dropped, as Alt with any character outside ASCII.
// An Esc alone within the short wait stays the Esc key.
TEST(KeyDecoder, AnEscBeforeACodePage437CharacterIsAltWithIt) {
    struct Case {
        const char* what;
        std::vector<std::string> reads;  // each read followed by the short wait passing
        Keys keys;
    } cases[] = {
        {"the characters alone", {"\x82\xb0\xff"}, Chars({130, 176, 255})},
        {"Esc together with one",
         {"a\x1b\x82"
          "b"},
         Chars({'a', 'b'})},
        {"Esc, the wait, then the character", {"\x1b", "\x82"}, kEsc + Chars({130})},
        {"Esc twice, then one", {"\x1b\x1b\x82"}, kEsc},
        {"Esc [ broken off by one", {"\x1b[\x82"}, Chars({130})},
        {"Alt with an ASCII key beside it", {"\x1bq\x1b\xe9"}, *AltKey('q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder decoder;
        // Set before the first byte: without it 0x82 would be read as UTF-8, where it is a stray
        // continuation byte and gives no key.
        decoder.cp437 = true;
        std::deque<int> keys;
        for (const std::string& read : c.reads) {
            // However the read is split, as long as no wait passes between.
            for (char byte : read) DecodeKeys(decoder, std::string_view(&byte, 1), keys);
            // Ends each read with a pause, so where the reads are divided matters here. ESC and
            // 0x82 in one read give nothing, in two reads Esc and 130. In ESC ESC 0x82 only the
            // second Esc goes with the character, and the first stays a key.
            FinishPendingKeys(decoder, keys);
        }
        EXPECT_EQ(ToKeys(keys), c.keys);
    }
}

}  // namespace
}  // namespace tack
