// Escape sequences longer than the decoder keeps: the keys must not depend on
// how the terminal's bytes were split into reads.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/keydecoder.h"

namespace tack {
namespace {

std::deque<int> DecodeInReads(const std::string& bytes, std::size_t readLength) {
    KeyDecoder decoder;
    std::deque<int> keys;
    for (std::size_t at = 0; at < bytes.size(); at += readLength) {
        DecodeKeys(decoder, std::string_view(bytes).substr(at, readLength), keys);
    }
    FinishPendingKeys(decoder, keys);
    return keys;
}

TEST(KeyDecoderOverlong, ASequenceLongerThanKeptIsDroppedHoweverItArrives) {
    const std::string cases[] = {
        "\x1b[" + std::string(40, '%') + "F" + "x",  // intermediate bytes, then End's final byte
        "\x1b[" + std::string(40, '1') + "~" + "x",  // a parameter of 40 digits
        "\x1b[1;" + std::string(36, '5') + "A" + "x",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const std::deque<int> expected = {'x'};
        EXPECT_EQ(DecodeInReads(bytes, bytes.size()), expected);
        EXPECT_EQ(DecodeInReads(bytes, 1), expected);
        EXPECT_EQ(DecodeInReads(bytes, 7), expected);
    }
}

}  // namespace
}  // namespace tack
