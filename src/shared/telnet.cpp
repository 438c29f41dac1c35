/*
 * Strips telnet commands from received bytes and doubles the byte 255 in sent ones. The input side
 * is a state machine whose state stays in TelnetInput between calls, so a command split over two
 * reads is still dropped whole; use one TelnetInput for each connection.
 */
#include "shared/telnet.h"

namespace tack {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

}  // namespace

void FilterTelnetInput(TelnetInput& input, std::string_view received, std::string& out) {
    using State = TelnetInput::State;
    for (char character : received) {
        auto byte = static_cast<unsigned char>(character);
        switch (input.state) {
            case State::kAfterCr:
                input.state = State::kData;
                if (byte == 0 || byte == '\n') break;  // part of the Enter just passed
                // Any other byte after a CR is ordinary input, and may itself be an IAC or another
                // CR: CR CR passes as two Enters.
                [[fallthrough]];
            case State::kData:
                if (byte == kIac) {
                    input.state = State::kCommand;
                } else {
                    out += character;
                    if (byte == '\r') input.state = State::kAfterCr;
                }
                break;
            case State::kCommand:
                if (byte == kIac) {
                    out += character;  // IAC IAC: the data byte 255
                    input.state = State::kData;
                } else if (byte >= kWill && byte <= kDont) {
                    input.state = State::kOption;
                } else if (byte == kSb) {
                    input.state = State::kSubnegotiation;
                } else {
                    input.state = State::kData;  // a two-byte command (NOP, GA, AYT, ...)
                }
                break;
            case State::kOption:
                input.state = State::kData;
                break;
            case State::kSubnegotiation:
                if (byte == kIac) input.state = State::kSubnegotiationCommand;
                break;
            case State::kSubnegotiationCommand:
                // IAC SE ends it; IAC IAC is a data byte inside it, dropped with it.
                input.state = byte == kSe ? State::kData : State::kSubnegotiation;
                break;
        }
    }
}

void AppendTelnetOutput(std::string& out, std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\xff'); at != std::string_view::npos;
         at = bytes.find('\xff', at + 1)) {
        // Takes the stretch up to and including the 255, then adds its twin: 41 FF 42 goes out as
        // 41 FF FF 42.
        out.append(bytes.substr(start, at + 1 - start));
        out += '\xff';
        start = at + 1;
    }
    out.append(bytes.substr(start));
}

}  // namespace tack
