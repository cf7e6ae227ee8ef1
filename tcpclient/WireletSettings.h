#pragma once

#include <cstddef>

namespace wirelet {

// Limits of one connection, read from the environment when it is created.
struct WireletSettings {
    static constexpr int kDefaultMaxPayloadBytes = 64 << 20;
    static constexpr size_t kDefaultMaxQueuedBytes = 4 << 20;

    int maxPayloadBytes = kDefaultMaxPayloadBytes;     // WIRELET_MAX_PAYLOAD_BYTES
    size_t maxQueuedBytes = kDefaultMaxQueuedBytes;    // WIRELET_MAX_QUEUED_BYTES

    static WireletSettings FromEnvironment();
};

}  // namespace wirelet
