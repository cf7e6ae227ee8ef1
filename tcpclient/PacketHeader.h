#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace wirelet {

static_assert(std::endian::native == std::endian::little, "frames are read and written as raw little-endian bytes");

constexpr uint16_t kProtocolVersion1 = 256;
constexpr int kHeaderBytes = 36;
constexpr int kPieceBytes = 5120;  // largest socket read and largest piece of a send
constexpr int kErrorFrameType = 3;
constexpr int kErrorFrameCommand = 257;

// The header in front of every payload.
struct PacketHeader {
    uint16_t version;
    uint16_t reserved;
    int32_t type;
    int32_t command;
    int32_t param1;
    int32_t param2;
    int32_t checksumType;
    int32_t payloadLength;  // in an error frame: the peer's error value, and no payload follows
    int32_t param3;
    int32_t spare;
};
static_assert(sizeof(PacketHeader) == kHeaderBytes);
static_assert(offsetof(PacketHeader, version) == 0);
static_assert(offsetof(PacketHeader, reserved) == 2);
static_assert(offsetof(PacketHeader, type) == 4);
static_assert(offsetof(PacketHeader, command) == 8);
static_assert(offsetof(PacketHeader, param1) == 12);
static_assert(offsetof(PacketHeader, param2) == 16);
static_assert(offsetof(PacketHeader, checksumType) == 20);
static_assert(offsetof(PacketHeader, payloadLength) == 24);
static_assert(offsetof(PacketHeader, param3) == 28);
static_assert(offsetof(PacketHeader, spare) == 32);

// Results of the framing operations.
enum FrameResult {
    FRAME_PAYLOAD_INCOMPLETE = 1,
    FRAME_HEADER_INCOMPLETE = 2,
    FRAME_COMPLETE = 3,
    FRAME_COMPLETE_WITH_REST = 4,
    FRAME_ERROR_FRAME = 5,
    FRAME_HEADER_REJECTED = 7,
    FRAME_NO_HANDLER = 9,
    FRAME_CHECK_FAILED = 10,
};

// Framing states of a ProtocolFactory.
enum FramingState { FRAMING_IDLE = 0, FRAMING_HEADER = 1, FRAMING_PAYLOAD = 2, FRAMING_RECEIVED = 3, FRAMING_BUILT = 4 };

}  // namespace wirelet
