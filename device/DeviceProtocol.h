/*
 * Holds the constants the two users of the USB link must agree on: endpoint addresses, frame
 * markers and sizes, 16-bit register addresses and byte offsets into the status block. There is no
 * state, only compile-time values, so a change here reaches the controller and the simulated
 * instrument together. Registers that repeat per channel are listed for channel 0 and derived for
 * the others with a stride of three.
 */
#pragma once
// The instrument's wire protocol: endpoints, command frames, registers and the bytes of the
// status block. Shared by the device controller and the simulated instrument.
#include <cstdint>

namespace Tessaryn::Device {

// Bit 7 of a USB endpoint address gives the direction: 0x02 carries host to device, 0x84 and 0x86
// device to host.
inline constexpr uint8_t EP_COMMAND_OUT = 0x02;
inline constexpr uint8_t EP_STATUS_IN = 0x84;
inline constexpr uint8_t EP_DATA_IN = 0x86;

// A full command buffer holds 512 / 8 = 64 frames.
inline constexpr int kCommandFrameBytes = 8;
inline constexpr int kCommandBufferBytes = 512;
inline constexpr int kStatusBlockBytes = 512;
inline constexpr int kSampleBlockBytes = 2048;

inline constexpr uint8_t kFrameLead0 = 0x55, kFrameLead1 = 0xAA;
inline constexpr uint8_t kFrameTail0 = 0xAA, kFrameTail1 = 0x55;

enum Register : uint16_t {
    REG_STATUS_REQUEST = 0x0000,
    REG_RELAY_1 = 0x8001,
    REG_RELAY_2 = 0x8002,
    REG_CHANNEL_MASK = 0x8003,
    REG_POWER_SEQUENCE = 0x8004,
    REG_TRIGGER_MODE = 0x8005,
    REG_SWEEP_MODE = 0x8006,
    REG_READ_START = 0x8007,
    REG_ARM = 0x8010,
    REG_CHANNEL_SLOT_A = 0x8011, // channel i: REG_CHANNEL_SLOT_A + 3 i
    REG_TRIGGER_POSITION_LOW = 0x8012,
    REG_RECORD_BLOCKS = 0x8013,
    REG_CLOCK_DIVIDER_LOW = 0x8021,
    REG_CLOCK_DIVIDER_HIGH = 0x8022,
    REG_READ_CHANNEL = 0x8030,
    REG_TRIGGER_POSITION_HIGH = 0x8031,
    REG_RUN_MODE = 0x803B,
    REG_READ_LENGTH = 0x8041,
    REG_READ_PARAM_A = 0x8045,
    REG_READ_PARAM_B = 0x8046,
    REG_READ_PARAM_C = 0x8047,
    REG_READ_PARAM_D = 0x8048,
    REG_CAL_ADDRESS_HIGH = 0x8070,
    REG_CAL_ADDRESS_LOW = 0x8071,
    REG_CAL_READ = 0x8076,
    REG_TEST_MODE = 0x8089,
    REG_STARTUP_A = 0x808A,
    REG_STARTUP_B = 0x808B,
    REG_READY_REQUEST = 0x808E,
    REG_TRIGGER_SOURCE = 0x808F,
    REG_TRIGGER_LEVEL_A = 0x8090,
    REG_TRIGGER_LEVEL_B = 0x8091,
    REG_TRIGGER_TIME1_HIGH = 0x8092,
    REG_TRIGGER_TIME1_LOW = 0x8093,
    REG_TRIGGER_TIME2_HIGH = 0x8094,
    REG_TRIGGER_TIME2_LOW = 0x8095,
    REG_TRIGGER_PATTERN_MASK = 0x8096,
    REG_TRIGGER_HYSTERESIS = 0x8097,
    REG_PATTERN_LEVEL_1 = 0x8098, // channel i: + 3 i
    REG_PATTERN_LEVEL_2 = 0x8099, // channel i: + 3 i
    REG_PATTERN_HYSTERESIS = 0x809A, // channel i: + 3 i
    REG_TRIGGER_CONDITION = 0x80A5,
};

// Channel 2 gives 0x8011 + 6 = 0x8017. The channel is not range-checked, and the addresses between
// slots are not spare: 0x8012 and 0x8013 are registers of their own.
constexpr uint16_t ChannelSlotRegister(int channel) { return static_cast<uint16_t>(REG_CHANNEL_SLOT_A + 3 * channel); }
// A channel's three pattern registers are adjacent, so channel 1 starts at 0x809B and channel 3
// ends at 0x80A3, below REG_TRIGGER_CONDITION.
constexpr uint16_t PatternLevel1Register(int channel) { return static_cast<uint16_t>(REG_PATTERN_LEVEL_1 + 3 * channel); }
constexpr uint16_t PatternLevel2Register(int channel) { return static_cast<uint16_t>(REG_PATTERN_LEVEL_2 + 3 * channel); }
constexpr uint16_t PatternHysteresisRegister(int channel) { return static_cast<uint16_t>(REG_PATTERN_HYSTERESIS + 3 * channel); }

inline constexpr uint16_t TRIGGER_MODE_TRIGGERED = 0x2000;
inline constexpr uint16_t TRIGGER_MODE_FREE = 0x0800;

// Status block bytes.
inline constexpr int STATUS_RELAY_1_LO = 2;
inline constexpr int STATUS_RELAY_1_HI = 3;
inline constexpr int STATUS_RELAY_2_LO = 4;
inline constexpr int STATUS_RELAY_2_HI = 5;
inline constexpr int STATUS_STATE = 64;
inline constexpr int STATUS_VERSION = 108; // four bytes, 108-111
inline constexpr int STATUS_BLOCK_COUNTER = 120;
inline constexpr int STATUS_CAL_ADDRESS_LO = 226;
inline constexpr int STATUS_CAL_ADDRESS_HI = 227;
inline constexpr int STATUS_CAL_VALUE = 232; // four bytes, 232-235, order 233 232 235 234
inline constexpr int STATUS_CAL_STATE = 237;

inline constexpr uint8_t DEVICE_STATE_READY = 15;

// Reverses the order of the low four bits.
constexpr unsigned Reverse4(unsigned v)
{
    // Bits 0 and 3 trade places, as do bits 1 and 2: 0b0011 becomes 0b1100. Higher bits are
    // dropped.
    return ((v & 1u) << 3) | ((v & 2u) << 1) | ((v & 4u) >> 1) | ((v & 8u) >> 3);
}

// 0x3A becomes 0xA3; bits above the low eight are masked away.
constexpr unsigned SwapNibbles(unsigned b) { return ((b & 0x0Fu) << 4) | ((b >> 4) & 0x0Fu); }

} // namespace Tessaryn::Device
