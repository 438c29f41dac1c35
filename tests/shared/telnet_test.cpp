/*
 * Runs the telnet input filter and the output escaping against tables of bytes. Each input goes
 * through whole, cut in two at each place, and byte by byte, so the state kept between reads is
 * under test as well as the bytes.
 */
#include "shared/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tack {
namespace {

using namespace std::string_literals;

// One TelnetInput serves all the reads, so a command or a CR LF broken off in one read is finished
// by the next.
std::string Filtered(const std::vector<std::string>& reads) {
    TelnetInput input;
    std::string out;
    for (const std::string& bytes : reads) FilterTelnetInput(input, bytes, out);
    return out;
}

// Every way of cutting the bytes into two reads, and byte by byte, gives the
// same data: a command is dropped whole however it arrives.
TEST(TelnetInput, CommandsAreDroppedWholeHoweverTheReadsSplitThem) {
    // Literals holding a NUL carry the s suffix, or the string would end there. Splits such as
    // "\xff" "b" keep the b from being read as one more hex digit.
    struct Case {
        const char* what;
        std::string received;
        std::string data;
    } cases[] = {
        {"plain keys", "abc", "abc"},
        {"IAC IAC is the byte 255", "a\xff\xff" "b", "a\xff" "b"},
        {"WILL ECHO", "\xff\xfb\x01x", "x"},
        {"WONT, DO and DONT with options", "\xff\xfc\x03" "a\xff\xfd\x1f" "b\xff\xfe\x22" "c", "abc"},
        {"an option byte of 255", "\xff\xfd\xff" "d", "d"},
        {"two-byte commands", "\xff\xf1" "a\xff\xf9" "b\xff\xf6" "c", "abc"},
        {"a subnegotiation", "x\xff\xfa\x18\x00" "ANSI\xff\xf0y"s, "xy"},
        {"IAC IAC inside a subnegotiation", "\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0z"s, "z"},
        {"CR NUL is one Enter", "a\r\x00" "b"s, "a\rb"},
        {"CR LF is one Enter", "a\r\nb", "a\rb"},
        {"a CR, then a command, then LF", "\r\xff\xf1\n", "\r\n"},
        {"two Enters", "\r\r\n\r\x00"s, "\r\r\r"},
        {"a lone LF stays", "\n", "\n"},
        {"Esc and cursor keys pass", "\x1b[A\x1b", "\x1b[A\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Filtered({c.received}), c.data);
        // Cuts run from 1 to size - 1, so neither read is empty.
        for (std::size_t cut = 1; cut < c.received.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_EQ(Filtered({c.received.substr(0, cut), c.received.substr(cut)}), c.data);
        }
        std::vector<std::string> bytes;
        for (char byte : c.received) bytes.emplace_back(1, byte);
        EXPECT_EQ(Filtered(bytes), c.data);
    }
}

TEST(TelnetOutput, TheByte255IsSentTwice) {
    struct Case {
        std::string bytes;
        std::string sent;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xff", "\xff\xff"},
        {"a\xff\xff" "b\xff", "a\xff\xff\xff\xff" "b\xff\xff"},
    };
    for (const Case& c : cases) {
        // The "<" already in out shows that the call appends.
        std::string out = "<";
        AppendTelnetOutput(out, c.bytes);
        EXPECT_EQ(out, "<" + c.sent);
    }
}

}  // namespace
}  // namespace tack
