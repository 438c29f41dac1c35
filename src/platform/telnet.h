// The telnet framing of a board's connection: in the output the byte 255
// (IAC) is sent twice; in the input, IAC IAC is the byte 255 and every other
// telnet command is taken out whole, however the reads split it. CR NUL and
// CR LF are one Enter (a CR). Of the commands, the interrupt, break and abort
// are the caller's Ctrl+C, "are you there" asks for an answer, and the window
// size the client reports (NAWS) is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tack {

// IAC DO NAWS: asks the client to report its window size, now and at every change.
inline constexpr std::string_view kTelnetAskWindowSize = "\xff\xfd\x1f";

struct TelnetInput {
    enum class State : std::uint8_t {
        kData,
        kCommand,                // after IAC
        kOption,                 // after IAC WILL, WONT, DO or DONT: the option byte follows
        kSubnegotiation,         // after IAC SB, up to IAC SE
        kSubnegotiationCommand,  // an IAC inside a subnegotiation
        kAfterCr,                // a CR passed: a NUL or LF right after it belongs to it
    };
    State state = State::kData;
    std::uint8_t command = 0;    // the WILL, WONT, DO or DONT whose option follows
    std::string subnegotiation;  // its option and data so far (a few bytes are kept)
    // What the commands said; the terminal takes the flags and clears them.
    bool areYouThere = false;         // AYT: the caller wants a sign of life
    bool windowSizeReported = false;  // a window size came (its parts may be 0: unknown)
    int windowColumns = 0;            // the last window size reported
    int windowRows = 0;
    bool windowSizeChanged = false;  // a report gave another size than the one before
    bool windowSizeRefused = false;  // WONT NAWS: no size will come
};

// Appends the data bytes of what the connection received to out. An
// interrupt, break or abort command is the byte 3 there, as the caller's
// Ctrl+C.
void FilterTelnetInput(TelnetInput& input, std::string_view received, std::string& out);

// Appends bytes to out with every 255 doubled.
void AppendTelnetOutput(std::string& out, std::string_view bytes);

}  // namespace tack
