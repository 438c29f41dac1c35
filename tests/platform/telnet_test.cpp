/*
 * Checks the telnet layer between a connection and the program: commands are taken out of the
 * received bytes, and the byte 255 is doubled in what is sent. FilterTelnetInput appends the
 * remaining data to a string and keeps its parsing state, the window size and its flags in a
 * TelnetInput. That object has to live across reads, because a command may be cut anywhere. The
 * input tests therefore feed the same bytes whole, in two parts and one at a time, and expect
 * equal results.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tack {
namespace {

using namespace std::string_literals;

// One TelnetInput and one output string serve all the reads, so a sequence left open by one read
// is finished by the next.
std::string Filtered(const std::vector<std::string>& reads) {
    TelnetInput input;
    std::string out;
    for (const std::string& bytes : reads) FilterTelnetInput(input, bytes, out);
    return out;
}

// Every way of cutting the bytes into two reads, and byte by byte, gives the
// same data: a command is dropped whole however it arrives.
TEST(TelnetInput, CommandsAreDroppedWholeHoweverTheReadsSplitThem) {
    // Literals are broken after some hex escapes because an escape takes in all hex digits that
    // follow: "\xff" and "b" written together would be one escape. The s suffix keeps zero bytes,
    // at which a plain literal would end.
    struct Case {
        const char* what;
        std::string received;
        std::string data;
    } cases[] = {
        {"plain keys", "abc", "abc"},
        {"IAC IAC is the byte 255",
         "a\xff\xff"
         "b",
         "a\xff"
         "b"},
        {"WILL ECHO", "\xff\xfb\x01x", "x"},
        {"WONT, DO and DONT with options",
         "\xff\xfc\x03"
         "a\xff\xfd\x1f"
         "b\xff\xfe\x22"
         "c",
         "abc"},
        {"an option byte of 255",
         "\xff\xfd\xff"
         "d",
         "d"},
        {"two-byte commands",
         "\xff\xf1"
         "a\xff\xf9"
         "b\xff\xf6"
         "c\xff\xf2",
         "abc"},
        {"interrupt, break and abort are Ctrl+C",
         "a\xff\xf4"
         "b\xff\xf3"
         "c\xff\xee",
         "a\x03"
         "b\x03"
         "c\x03"},
        {"a subnegotiation",
         "x\xff\xfa\x18\x00"
         "ANSI\xff\xf0y"s,
         "xy"},
        {"IAC IAC inside a subnegotiation", "\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0z"s, "z"},
        {"CR NUL is one Enter",
         "a\r\x00"
         "b"s,
         "a\rb"},
        {"CR LF is one Enter", "a\r\nb", "a\rb"},
        {"a CR, then a command, then LF", "\r\xff\xf1\n", "\r\n"},
        {"two Enters", "\r\r\n\r\x00"s, "\r\r\r"},
        {"a lone LF stays", "\n", "\n"},
        {"Esc and cursor keys pass", "\x1b[A\x1b", "\x1b[A\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Filtered({c.received}), c.data);
        // Cutting "a\r\nb" after two bytes puts the LF at the start of the second read; it is
        // dropped only if the filter still remembers the CR.
        for (std::size_t cut = 1; cut < c.received.size(); ++cut) {
            SCOPED_TRACE(cut);
            EXPECT_EQ(Filtered({c.received.substr(0, cut), c.received.substr(cut)}), c.data);
        }
        std::vector<std::string> bytes;
        for (char byte : c.received) bytes.emplace_back(1, byte);
        EXPECT_EQ(Filtered(bytes), c.data);
    }
}

// Every split of the reads, and byte by byte, as above.
std::vector<std::vector<std::string>> Splits(const std::string& received) {
    // For n bytes, at least one, this gives n + 1 lists: the whole, n - 1 cuts in two, and the
    // single bytes. The four bytes of "x\xff\xf6y" give five.
    std::vector<std::vector<std::string>> splits = {{received}};
    for (std::size_t cut = 1; cut < received.size(); ++cut) {
        splits.push_back({received.substr(0, cut), received.substr(cut)});
    }
    std::vector<std::string> bytes;
    for (char byte : received) bytes.emplace_back(1, byte);
    splits.push_back(bytes);
    return splits;
}

// The window size a client reports (NAWS: columns and rows in two bytes
// each, a 255 among them doubled) is kept, the last one counting; a report
// of the size already known is no change.
TEST(TelnetInput, TheClientsWindowSizeIsKept) {
    const std::string kReport = "\xff\xfa\x1f";
    const std::string kEnd = "\xff\xf0";
    // Sizes are high byte first: 0x01 0xff 0xff is 1 * 256 + 255 = 511 columns, as the doubled 255
    // counts once. A report with three size bytes instead of four leaves the size at 0 x 0 and
    // unreported.
    struct Case {
        const char* what;
        std::string received;
        bool reported;
        int columns;
        int rows;
        bool refused;
        std::string data = "";
    } cases[] = {
        {"80 x 24", kReport + "\x00\x50\x00\x18"s + kEnd, true, 80, 24, false},
        {"after WILL NAWS, among keys",
         "a\xff\xfb\x1f"s + kReport + "\x00\x50\x00\x19"s + kEnd + "b", true, 80, 25, false, "ab"},
        {"a 255 doubled", kReport + "\x01\xff\xff\x00\x30"s + kEnd, true, 511, 48, false},
        {"the last report counts",
         kReport + "\x00\x28\x00\x0a"s + kEnd + kReport + "\x00\x84\x00\x2b"s + kEnd, true, 132, 43,
         false},
        {"unknown parts are 0", kReport + "\x00\x00\x00\x00"s + kEnd, true, 0, 0, false},
        {"a report of another length is no size", kReport + "\x00\x50\x00"s + kEnd, false, 0, 0,
         false},
        {"another option's subnegotiation", "\xff\xfa\x18\x00\x00\x50\x00\x18"s + kEnd, false, 0, 0,
         false},
        {"WONT NAWS", "\xff\xfc\x1f", false, 0, 0, true},
        {"DONT NAWS is about the door, not the client", "\xff\xfe\x1f", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::vector<std::string>& reads : Splits(c.received)) {
            SCOPED_TRACE(reads.size());
            // A fresh object starts at 0 x 0, so a report of 0 x 0 sets windowSizeReported but not
            // windowSizeChanged.
            TelnetInput input;
            std::string out;
            for (const std::string& bytes : reads) FilterTelnetInput(input, bytes, out);
            EXPECT_EQ(input.windowSizeReported, c.reported);
            EXPECT_EQ(input.windowColumns, c.columns);
            EXPECT_EQ(input.windowRows, c.rows);
            // A change from the size known before: none.
            EXPECT_EQ(input.windowSizeChanged, c.columns != 0 || c.rows != 0);
            // Only WONT, the client speaking of its own side, counts as a refusal; DONT leaves the
            // flag alone.
            EXPECT_EQ(input.windowSizeRefused, c.refused);
            EXPECT_EQ(out, c.data);
        }
    }
    // The same size again is no change.
    TelnetInput input;
    std::string out;
    FilterTelnetInput(input, kReport + "\x00\x50\x00\x18"s + kEnd, out);
    // The first report raised the flag by going from 0 x 0 to 80 x 24. It is lowered by hand here,
    // or the check below would see that old value.
    input.windowSizeChanged = false;
    FilterTelnetInput(input, kReport + "\x00\x50\x00\x18"s + kEnd, out);
    EXPECT_FALSE(input.windowSizeChanged);
}

TEST(TelnetInput, AreYouThereAsksForAnAnswer) {
    for (const std::vector<std::string>& reads : Splits("x\xff\xf6y")) {
        SCOPED_TRACE(reads.size());
        TelnetInput input;
        std::string out;
        for (const std::string& bytes : reads) FilterTelnetInput(input, bytes, out);
        // The filter only raises a flag for the caller to act on; no answer and no trace of the
        // command shows up among the keys.
        EXPECT_TRUE(input.areYouThere);
        EXPECT_EQ(out, "xy");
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
        // clang-format off
        {"a\xff\xff" "b\xff", "a\xff\xff\xff\xff" "b\xff\xff"},
        // clang-format on
    };
    for (const Case& c : cases) {
        // The leading "<" proves that the function appends and keeps what the string already held.
        // In the last case three of five bytes are 255, so eight are sent.
        std::string out = "<";
        AppendTelnetOutput(out, c.bytes);
        EXPECT_EQ(out, "<" + c.sent);
    }
}

}  // namespace
}  // namespace tack
