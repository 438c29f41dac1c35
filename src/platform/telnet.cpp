/*
 * Separates the data bytes of a telnet connection from its commands on the way in, and escapes the
 * byte 255 on the way out. The input side is a state machine stepped once per byte. Its whole
 * state lives in the caller's TelnetInput, so a command cut off at the end of one call goes on in
 * the next; each connection needs its own, fed in the order received. Window sizes and flags stay
 * there for the caller, while data is appended to out. The output side keeps no state.
 */
#include "platform/telnet.h"

namespace tack {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kDont = 254;
constexpr unsigned char kWont = 252;
constexpr unsigned char kWill = 251;
constexpr unsigned char kSb = 250;
constexpr unsigned char kAreYouThere = 246;
constexpr unsigned char kInterrupt = 244;
constexpr unsigned char kBreak = 243;
constexpr unsigned char kSe = 240;
constexpr unsigned char kAbort = 238;
constexpr unsigned char kWindowSizeOption = 31;  // NAWS
// A window size report is the option and four bytes; longer ones are not kept.
constexpr std::size_t kLongestKeptSubnegotiation = 8;

// A finished subnegotiation: a window size report (columns and rows, each in
// two bytes, high first; 0 means unknown) is kept.
void TakeSubnegotiation(TelnetInput& input) {
    const std::string& bytes = input.subnegotiation;
    // The size must be exact: a report cut short or too long changes nothing.
    if (bytes.size() != 5 || static_cast<unsigned char>(bytes[0]) != kWindowSizeOption) return;
    auto wide = [&](std::size_t at) {
        // Plain char may be signed, so each byte is made unsigned first: 1 and 44 give 1 * 256 +
        // 44 = 300.
        return static_cast<unsigned char>(bytes[at]) * 256 +
               static_cast<unsigned char>(bytes[at + 1]);
    };
    const int columns = wide(1);
    const int rows = wide(3);
    input.windowSizeReported = true;
    // Compared before the new size is stored below; a repeated size sets only windowSizeReported.
    if (columns != input.windowColumns || rows != input.windowRows) input.windowSizeChanged = true;
    input.windowColumns = columns;
    input.windowRows = rows;
}

void KeepSubnegotiationByte(TelnetInput& input, char byte) {
    // Growth stops at nine bytes, so a client that never ends its subnegotiation cannot fill
    // memory, and a cut-off one can't pass for a five-byte report.
    if (input.subnegotiation.size() <= kLongestKeptSubnegotiation) input.subnegotiation += byte;
}

}  // namespace

void FilterTelnetInput(TelnetInput& input, std::string_view received, std::string& out) {
    using State = TelnetInput::State;
    for (char character : received) {
        auto byte = static_cast<unsigned char>(character);
        switch (input.state) {
            case State::kAfterCr:
                // Left before the byte is looked at: anything but NUL or LF falls through as
                // ordinary data, so CR CR gives two Enters and an IAC here still starts a command.
                input.state = State::kData;
                if (byte == 0 || byte == '\n') break;  // part of the Enter just passed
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
                // Two-byte commands end here; the branches for longer ones set another state.
                input.state = State::kData;
                if (byte == kIac) {
                    out += character;  // IAC IAC: the data byte 255
                } else if (byte >= kWill && byte <= kDont) {
                    input.command = byte;
                    input.state = State::kOption;
                } else if (byte == kSb) {
                    input.subnegotiation.clear();
                    input.state = State::kSubnegotiation;
                } else if (byte == kInterrupt || byte == kBreak || byte == kAbort) {
                    out += '\x03';
                } else if (byte == kAreYouThere) {
                    input.areYouThere = true;
                }
                // Any other two-byte command (NOP, GA, DM, ...) is dropped.
                break;
            case State::kOption:
                if (input.command == kWont && byte == kWindowSizeOption) {
                    input.windowSizeRefused = true;
                }
                input.state = State::kData;
                break;
            case State::kSubnegotiation:
                if (byte == kIac) {
                    input.state = State::kSubnegotiationCommand;
                } else {
                    KeepSubnegotiationByte(input, character);
                }
                break;
            case State::kSubnegotiationCommand:
                // IAC SE ends it; IAC IAC is the data byte 255 inside it.
                if (byte == kSe) {
                    TakeSubnegotiation(input);
                    input.state = State::kData;
                } else {
                    // Within a subnegotiation any other command is dropped and collecting goes on.
                    // A width of 255 arrives as 0 255 255 and is kept as 0 255.
                    if (byte == kIac) KeepSubnegotiationByte(input, character);
                    input.state = State::kSubnegotiation;
                }
                break;
        }
    }
}

void AppendTelnetOutput(std::string& out, std::string_view bytes) {
    std::size_t start = 0;
    for (std::size_t at = bytes.find('\xff'); at != std::string_view::npos;
         at = bytes.find('\xff', at + 1)) {
        // Takes the run up to and including the 255; the next line adds its twin.
        out.append(bytes.substr(start, at + 1 - start));
        out += '\xff';
        start = at + 1;
    }
    out.append(bytes.substr(start));
}

}  // namespace tack
