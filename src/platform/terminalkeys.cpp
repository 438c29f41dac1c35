#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "platform/terminal.h"
#include "platform/terminalparts.h"

namespace tack {

namespace {

constexpr long kPendingKeyWaitNanoseconds = 50'000'000;
// A telnet client answers the request for its window size at once (its size,
// or a refusal); the screen waits for the answer this long at most, then
// counts as 80 x 25.
constexpr auto kWindowSizeAnswerWait = std::chrono::seconds(1);
// A terminal whose resizes are not signalled is asked for its size this
// often while a key is awaited.
constexpr auto kUnsignalledSizeLook = std::chrono::seconds(1);

// Key data cut before a byte 3 where Ctrl+C is no signal: that byte
// requests the break, and what follows it is dropped.
std::string_view CutAtBreak(Terminal& terminal, std::string_view data) {
    if (terminal.connection.breakIsSignal) return data;
    std::size_t breakAt = data.find('\x03');
    if (breakAt == std::string_view::npos) return data;
    RequestBreak(terminal, TerminalEnding::kBreakKey);
    return data.substr(0, breakAt);
}

// Decodes the key data received into keys; true when the caller must hear
// at once (a key, a break, a new window size).
bool TakeKeyData(Terminal& terminal, std::string_view received, std::size_t keysBefore,
                 std::deque<int>& keys) {
    std::string data;
    received = KeyData(terminal, received, data);
    DecodeKeys(terminal.input.decoder, received, keys);
    if (terminal.input.telnet.areYouThere) AnswerAreYouThere(terminal);
    return terminal.breakRequested || keys.size() > keysBefore ||
           terminal.input.telnet.windowSizeChanged;
}

}  // namespace

std::string_view KeyData(Terminal& terminal, std::string_view received, std::string& data) {
    if (terminal.connection.telnet) {
        FilterTelnetInput(terminal.input.telnet, received, data);
        received = data;
    }
    return CutAtBreak(terminal, received);
}

bool TimeLimitPassed(Terminal& terminal, TerminalClock::time_point idleStart) {
    const TerminalClock::time_point now = TerminalClock::now();
    const bool idle = terminal.limits.idle.count() > 0 && now - idleStart >= terminal.limits.idle;
    if (now < terminal.limits.endOfTime && !idle) return false;
    terminal.timedOut = true;
    RequestBreak(terminal, now >= terminal.limits.endOfTime ? TerminalEnding::kTimeUp
                                                            : TerminalEnding::kIdle);
    return true;
}

const timespec* WaitLimit(const Terminal& terminal, TerminalClock::time_point idleStart,
                          bool pending, timespec& limit) {
    const TerminalClock::time_point now = TerminalClock::now();
    TerminalClock::time_point end = terminal.limits.endOfTime;
    if (terminal.limits.idle.count() > 0) end = std::min(end, idleStart + terminal.limits.idle);
    if (pending) end = std::min(end, now + std::chrono::nanoseconds(kPendingKeyWaitNanoseconds));
    if (terminal.connection.outputIsTerminal && !terminal.size.signalled) {
        end = std::min(end, now + kUnsignalledSizeLook);
    }
    if (end == TerminalClock::time_point::max()) return nullptr;
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now);
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    limit.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    return &limit;
}

void AwaitWindowSize(Terminal& terminal) {
    SendRaw(terminal, kTelnetAskWindowSize);
    const TerminalClock::time_point giveUp = TerminalClock::now() + kWindowSizeAnswerWait;
    const TelnetInput& telnet = terminal.input.telnet;
    while (!telnet.windowSizeReported && !telnet.windowSizeRefused && !terminal.input.ended &&
           !BreakRequested(terminal) && terminal.input.early.find('\x03') == std::string::npos) {
        const auto left = giveUp - TerminalClock::now();
        if (left <= TerminalClock::duration::zero()) break;
        const int wakeFd = SignalWakeFd();
        pollfd waits[2] = {{terminal.connection.inputFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        int ready = poll(waits, wakeFd < 0 ? 1 : 2, static_cast<int>(milliseconds));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (waits[1].revents != 0) {
            TakeWakes();  // a break is looked at above; nothing else matters yet
            continue;
        }
        char bytes[512];
        ssize_t count = read(terminal.connection.inputFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count <= 0) break;  // the first key wait finds the end again
        FilterTelnetInput(terminal.input.telnet,
                          std::string_view(bytes, static_cast<std::size_t>(count)),
                          terminal.input.early);
    }
    // The first screen is drawn for this size: it is no change.
    terminal.input.telnet.windowSizeChanged = false;
}

bool ReadKeys(FrontEnd& frontEnd, std::deque<int>& keys) {
    Terminal& terminal = TerminalOf(frontEnd);
    if (terminal.status.closed || terminal.input.ended) return false;
    StartTerminal(terminal);
    std::size_t keysBefore = keys.size();
    const TerminalClock::time_point idleStart = TerminalClock::now();
    if (!terminal.input.early.empty()) {
        const std::string early = std::move(terminal.input.early);
        terminal.input.early.clear();
        DecodeKeys(terminal.input.decoder, CutAtBreak(terminal, early), keys);
        if (terminal.breakRequested || keys.size() > keysBefore) return true;
    }
    if (terminal.input.telnet.areYouThere) AnswerAreYouThere(terminal);
    for (;;) {
        if (TakeResizeAndResume(terminal)) return true;  // the caller draws again, then waits again
        if (terminal.input.telnet.windowSizeChanged) return true;  // so does a new window size
        if (BreakRequested(terminal)) return true;
        if (TakeRefusedSuspension()) {
            // From now on Ctrl+Z arrives as its byte; this one is the key itself.
            SetRawMode(terminal);
            keys.push_back(26);
            return true;
        }
        // The caller's time is up, or nobody pressed a key for too long.
        if (TimeLimitPassed(terminal, idleStart)) return true;
        timespec limit{};
        bool pending = HasPendingBytes(terminal.input.decoder);
        // A signal noted after the look at the flags makes the wake
        // descriptor readable, so the wait ends at once. Without one, the
        // signals are let in only while waiting.
        const int wakeFd = SignalWakeFd();
        pollfd waits[2] = {{terminal.connection.inputFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        sigset_t previous;
        if (wakeFd < 0) previous = BlockNotedSignals();
        int ready;
        int waitError = 0;
        if (SignalNoted()) {
            ready = -1;
            waitError = EINTR;
        } else {
            ready = ppoll(waits, wakeFd < 0 ? 1 : 2, WaitLimit(terminal, idleStart, pending, limit),
                          wakeFd < 0 ? &previous : nullptr);
            if (ready < 0) waitError = errno;
        }
        if (wakeFd < 0) UnblockSignals(previous);
        if (ready < 0) {
            if (waitError == EINTR) continue;
            FinishPendingKeys(terminal.input.decoder, keys);
            terminal.input.ended = true;
            return false;
        }
        if (ready > 0 && waits[1].revents != 0) {
            TakeWakes();  // then the flags are looked at again
            continue;
        }
        if (ready == 0) {
            if (pending) FinishPendingKeys(terminal.input.decoder, keys);
            if (keys.size() > keysBefore) return true;
            if (UnsignalledSizeChanged(terminal)) return true;
            continue;
        }
        char bytes[512];
        ssize_t count = read(terminal.connection.inputFd, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count <= 0) {
            FinishPendingKeys(terminal.input.decoder, keys);
            terminal.input.ended = true;
            return false;
        }
        if (TakeKeyData(terminal, std::string_view(bytes, static_cast<std::size_t>(count)),
                        keysBefore, keys)) {
            return true;
        }
    }
}

}  // namespace tack
