// The telnet framing of a board's connection: in the output the byte 255
// (IAC) is sent twice; in the input, IAC IAC is the byte 255 and every other
// telnet command is dropped whole, however the reads split it. CR NUL and
// CR LF are one Enter (a CR).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tack {

struct TelnetInput {
    enum class State : std::uint8_t {
        kData,
        kCommand,        // after IAC
        kOption,         // after IAC WILL, WONT, DO or DONT: the option byte follows
        kSubnegotiation,  // after IAC SB, up to IAC SE
        kSubnegotiationCommand,  // an IAC inside a subnegotiation
        kAfterCr,        // a CR passed: a NUL or LF right after it belongs to it
    };
    State state = State::kData;
};

// Appends the data bytes of what the connection received to out.
void FilterTelnetInput(TelnetInput& input, std::string_view received, std::string& out);

// Appends bytes to out with every 255 doubled.
void AppendTelnetOutput(std::string& out, std::string_view bytes);

}  // namespace tack
