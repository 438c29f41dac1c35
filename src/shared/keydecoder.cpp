// Placeholder until the key decoder lands: bytes pass through as keys.
#include "shared/keydecoder.h"

namespace tack {

void DecodeKeys(KeyDecoder&, std::string_view bytes, std::deque<int>& keys) {
    for (char byte : bytes) keys.push_back(static_cast<unsigned char>(byte));
}

void FinishPendingKeys(KeyDecoder&, std::deque<int>&) {}

bool HasPendingBytes(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

}  // namespace tack
