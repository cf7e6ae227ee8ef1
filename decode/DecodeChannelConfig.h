/*
 * Lays out, byte for byte, the stored decode settings of a channel: a small record that names the
 * active protocol and holds one settings group for every protocol that can be chosen. The groups
 * lie side by side, so changing the protocol id leaves the settings of the others intact. Default
 * member values supply the initial settings, and the assertions at the end stop the build if a
 * size or a checked offset moves. A decoder runner reads the id first and then the group that
 * belongs to it.
 */
#pragma once
// Serial-decode settings of one analogue channel.
//
// These records are a file format: wave data files and settings files store the four
// per-channel records raw, and the store section STORE_DECODE_CONFIGS holds them back to
// back (2160 bytes). Every field has a fixed width and place; boolean flags are one byte
// (0 or 1) kept as uint8_t so that any byte read from a file is a valid value, and the
// padding after them is an explicit, zero-initialised array.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Tessaryn {

// Protocol numbers stored in DecodeChannelConfig::protocolId.
enum SerialProtocolId : int32_t {
    // These numbers are stored in files, so existing ones must not be changed or reused. The
    // settings groups in DecodeProtocolSettings follow the same order from 1 to 14.
    SERIAL_PROTOCOL_NONE = 0,
    SERIAL_PROTOCOL_CAN_HIGH = 1,
    SERIAL_PROTOCOL_CAN_LOW = 2,
    SERIAL_PROTOCOL_LIN = 3,
    SERIAL_PROTOCOL_FLEXRAY = 4,
    SERIAL_PROTOCOL_UART = 5,
    SERIAL_PROTOCOL_SPI = 6,
    SERIAL_PROTOCOL_I2S = 7,
    SERIAL_PROTOCOL_I2C = 8,
    SERIAL_PROTOCOL_ONE_WIRE = 9,
    SERIAL_PROTOCOL_SD_SPI = 10,  // offered and stored, but has no decoder
    SERIAL_PROTOCOL_ARINC429 = 11,
    SERIAL_PROTOCOL_USB = 12,
    SERIAL_PROTOCOL_DMX512 = 13,
    SERIAL_PROTOCOL_DCC = 14,
};

// One signal line: source channel (0-3 = A-D) and one or two thresholds.
struct DecodeLineSettings {
    // An index into the array of four channel sources, so it must be checked before use when it
    // comes from a file.
    int32_t sourceChannel = 0;
    float threshold1 = 0.0f;
    // At offset 8, with threshold2 at 12: the three named bytes fill the gap that the float's
    // alignment would leave anyway.
    uint8_t useThreshold2 = 0;
    uint8_t pad0[3]{};
    float threshold2 = 0.0f;
};

// Serves both wires; the defaults here are those of CAN high, and canLow overrides them in the
// settings block.
struct CanDecodeSettings {
    int32_t sourceChannel = 0;
    int32_t bitRate = 500000;
    float threshold1 = 2.7f;
    // The CAN decoder tests this against zero, so any non-zero byte turns the second threshold on.
    uint8_t useThreshold2 = 0;
    uint8_t pad0[3]{};
    float threshold2 = -10.0f;
    // Has no effect on CAN decoding, which sets its own bit order.
    int32_t bitOrder = 1;
};

struct LinDecodeSettings {
    int32_t sourceChannel = 0;
    int32_t bitRate = 19200;
    float threshold1 = -10.0f;
    uint8_t useThreshold2 = 0;
    uint8_t pad0[3]{};
    float threshold2 = 12.57f;
    // Must stay although unused: it holds offset 20, and removing it would shift the three fields
    // after it in stored files.
    int32_t reserved = 1;  // read by no decoder
    int32_t bitOrder = 0;
    int32_t invert = 1;
    // In ScanByPacketEdge, 2 reads the line as it is, 1 reads it inverted and any other value
    // tries both.
    int32_t packetEdge = 2;
};

struct FlexRayDecodeSettings {
    int32_t sourceChannel = 0;
    int32_t bitRate = 10000000;
    float threshold1 = -10.0f;
    uint8_t useThreshold2 = 0;
    uint8_t pad0[3]{};
    float threshold2 = 2.4f;
    int32_t bitOrder = 1;
    // A one-byte flag here, whereas the LIN and UART groups store invert as a 32-bit number.
    uint8_t invert = 0;
    uint8_t pad1[3]{};
};

struct UartDecodeSettings {
    int32_t sourceChannel = 0;
    int32_t bitRate = 9600;
    float threshold1 = -10.0f;
    uint8_t useThreshold2 = 0;
    uint8_t pad0[3]{};
    float threshold2 = 12.57f;
    // Keeps the fields up to packetEdge at the same offsets as in the LIN group.
    int32_t reserved = 0;  // read by no decoder
    int32_t bitOrder = 0;
    int32_t invert = 1;
    int32_t packetEdge = 1;
    int32_t dataBits = 8;
    int32_t parity = 0;  // 0 none, 1 even, 2 odd, 3 bit at idle level, 4 bit at start-bit level
    int32_t stopBits = 1;
};

// Used twice: SPI and SD_SPI; they differ only in the default selectActiveState.
struct SpiDecodeSettings {
    // Values go by position: channel, first threshold, flag, padding, second threshold. The empty
    // braces stand for pad0, so a field added or moved in DecodeLineSettings changes what these
    // lists mean.
    DecodeLineSettings data{0, -10.0f, 0, {}, 2.7f};
    DecodeLineSettings clock{1, -5.0f, 0, {}, 5.0f};
    // The select line is spelled out instead of using DecodeLineSettings because selectLineEnabled
    // sits between its channel and its threshold; it takes 20 bytes, not 16.
    int32_t selectSourceChannel = 2;
    uint8_t selectLineEnabled = 1;  // dialog only
    uint8_t pad0[3]{};
    float selectThreshold1 = -5.0f;
    uint8_t selectUseThreshold2 = 0;
    uint8_t pad1[3]{};
    float selectThreshold2 = 5.0f;
    int32_t bitOrder = 0;
    int32_t sampleEdge = 1;
    int32_t selectActiveState = 2;
    int32_t dataBits = 8;  // not passed to the decoder
};

struct I2sDecodeSettings {
    DecodeLineSettings data{0, 2.7f, 0, {}, -10.0f};
    DecodeLineSettings clock{1, -5.0f, 0, {}, 5.0f};
    // Three lines on three different channels by default: data on 0, clock on 1, word select on 2.
    DecodeLineSettings wordSelect{2, -5.0f, 0, {}, 5.0f};
    int32_t bitOrder = 0;
    int32_t sampleEdge = 1;
};

struct I2cDecodeSettings {
    DecodeLineSettings data{0, -10.0f, 0, {}, 2.7f};
    DecodeLineSettings clock{1, -5.0f, 0, {}, 5.0f};
    int32_t bitOrder = 1;
    int32_t sampleEdge = 1;
};

struct OneWireDecodeSettings {
    DecodeLineSettings line{0, -10.0f, 0, {}, 2.7f};
    int32_t bitOrder = 0;
};

struct Arinc429DecodeSettings {
    // The one group whose second threshold is on by default. An ARINC 429 line has three levels
    // (high, null and low), which a single threshold cannot tell apart.
    DecodeLineSettings line{0, -10.0f, 1, {}, 2.7f};
    int32_t bitOrder = 0;
    // With 0, ScanByPacketEdge would try both polarities and keep the reading with more frames.
    int32_t packetEdge = 0;
};

struct UsbDecodeSettings {
    int32_t bitRate = 12000000;
    // The runner passes lineA as D+ and lineB as D-, so swapping the two channels swaps the wires.
    DecodeLineSettings lineA{0, -10.0f, 0, {}, 2.7f};
    DecodeLineSettings lineB{1, -10.0f, 0, {}, 2.7f};
    int32_t bitOrder = 0;
};

struct Dmx512DecodeSettings {
    int32_t bitRate = 250000;  // before the source, unlike the other groups
    int32_t sourceChannel = 0;
    float threshold1 = -10.0f;
    uint8_t useThreshold2 = 0;
    uint8_t pad0[3]{};
    float threshold2 = 2.7f;
    int32_t bitOrder = 0;
    int32_t packetEdge = 2;
};

struct DccDecodeSettings {
    // Of this line, DCC decoding uses the channel and threshold1.
    DecodeLineSettings line{0, -10.0f, 0, {}, 2.7f};
    int32_t bitOrder = 0;
};

// The 524-byte block of every protocol's settings. A default-constructed block holds
// every protocol's defaults (and zero padding).
struct DecodeProtocolSettings {
    CanDecodeSettings canHigh{};
    // Lists all seven members by position, padding included. It differs from CAN high in the
    // thresholds: 1.8 and 2.2 instead of 2.7 and -10.
    CanDecodeSettings canLow{0, 500000, 1.8f, 0, {}, 2.2f, 1};
    LinDecodeSettings lin{};
    FlexRayDecodeSettings flexRay{};
    UartDecodeSettings uart{};
    SpiDecodeSettings spi{};
    I2sDecodeSettings i2s{};
    I2cDecodeSettings i2c{};
    OneWireDecodeSettings oneWire{};
    // Placed between oneWire and arinc429 to match protocol number 10, not next to spi.
    SpiDecodeSettings sdSpi = SdSpiDefaults();
    Arinc429DecodeSettings arinc429{};
    UsbDecodeSettings usb{};
    Dmx512DecodeSettings dmx512{};
    DccDecodeSettings dcc{};

    // Starts from the SPI defaults and changes one value, so a later change to those defaults
    // reaches SD_SPI too.
    static constexpr SpiDecodeSettings SdSpiDefaults()
    {
        SpiDecodeSettings s{};
        s.selectActiveState = 1;
        return s;
    }
};

// Writes every default into the block. Only members are written; padding keeps its bytes.
void InitDecodeProtocolSettings(DecodeProtocolSettings& settings);

struct DecodeChannelConfig {
    // RunBusProtocolDecoder does not look at this flag; it goes by protocolId alone.
    uint8_t enabled = 0;
    uint8_t pad0[3]{};
    // A plain integer instead of the enum type, so a file may hold an unknown number; the bus
    // runner answers such a number with false.
    int32_t protocolId = SERIAL_PROTOCOL_NONE;
    DecodeProtocolSettings settings{};
    uint8_t showTable = 1;
    uint8_t pad1[3]{};
    int32_t displayFormat = 0;  // 0 hexadecimal, 1 binary
};

// Four records, channels A-D, as the store section holds them.
inline constexpr int kDecodeChannelCount = 4;
// Written as a number, not as sizeof, so the stored size cannot change silently; the assertion on
// DecodeChannelConfig below ties 540 to the struct.
inline constexpr std::size_t kDecodeConfigsBytes = 4 * 540;

// ---- Layout checks: this is a file format. ----
#define TESSARYN_DECODE_OFFSET(T, m, off) static_assert(offsetof(T, m) == (off), #T "::" #m)

// Standard layout is what makes offsetof well defined for the checks below.
static_assert(std::is_standard_layout_v<DecodeChannelConfig>);
// Needed because the records are stored and loaded as raw bytes.
static_assert(std::is_trivially_copyable_v<DecodeChannelConfig>);

// A size check alone would miss two swapped fields of equal width, so the offsets are checked as
// well.
static_assert(sizeof(DecodeLineSettings) == 16);
TESSARYN_DECODE_OFFSET(DecodeLineSettings, sourceChannel, 0);
TESSARYN_DECODE_OFFSET(DecodeLineSettings, threshold1, 4);
TESSARYN_DECODE_OFFSET(DecodeLineSettings, useThreshold2, 8);
TESSARYN_DECODE_OFFSET(DecodeLineSettings, threshold2, 12);

static_assert(sizeof(CanDecodeSettings) == 24);
TESSARYN_DECODE_OFFSET(CanDecodeSettings, sourceChannel, 0);
TESSARYN_DECODE_OFFSET(CanDecodeSettings, bitRate, 4);
TESSARYN_DECODE_OFFSET(CanDecodeSettings, threshold1, 8);
TESSARYN_DECODE_OFFSET(CanDecodeSettings, useThreshold2, 12);
TESSARYN_DECODE_OFFSET(CanDecodeSettings, threshold2, 16);
TESSARYN_DECODE_OFFSET(CanDecodeSettings, bitOrder, 20);

static_assert(sizeof(LinDecodeSettings) == 36);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, sourceChannel, 0);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, bitRate, 4);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, threshold1, 8);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, useThreshold2, 12);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, threshold2, 16);
// From here on LIN differs from CAN, which has bitOrder at this offset.
TESSARYN_DECODE_OFFSET(LinDecodeSettings, reserved, 20);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, bitOrder, 24);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, invert, 28);
TESSARYN_DECODE_OFFSET(LinDecodeSettings, packetEdge, 32);

static_assert(sizeof(FlexRayDecodeSettings) == 28);
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, sourceChannel, 0);
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, bitRate, 4);
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, threshold1, 8);
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, useThreshold2, 12);
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, threshold2, 16);
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, bitOrder, 20);
// The flag and its three padding bytes fill 24 to 27, which gives the size of 28.
TESSARYN_DECODE_OFFSET(FlexRayDecodeSettings, invert, 24);

static_assert(sizeof(UartDecodeSettings) == 48);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, sourceChannel, 0);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, bitRate, 4);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, threshold1, 8);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, useThreshold2, 12);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, threshold2, 16);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, reserved, 20);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, bitOrder, 24);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, invert, 28);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, packetEdge, 32);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, dataBits, 36);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, parity, 40);
TESSARYN_DECODE_OFFSET(UartDecodeSettings, stopBits, 44);

static_assert(sizeof(SpiDecodeSettings) == 68);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, data, 0);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, clock, 16);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, selectSourceChannel, 32);
// The flag and its padding take 36 to 39, which puts selectThreshold1 at 40.
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, selectLineEnabled, 36);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, selectThreshold1, 40);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, selectUseThreshold2, 44);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, selectThreshold2, 48);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, bitOrder, 52);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, sampleEdge, 56);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, selectActiveState, 60);
TESSARYN_DECODE_OFFSET(SpiDecodeSettings, dataBits, 64);

static_assert(sizeof(I2sDecodeSettings) == 56);
TESSARYN_DECODE_OFFSET(I2sDecodeSettings, data, 0);
TESSARYN_DECODE_OFFSET(I2sDecodeSettings, clock, 16);
TESSARYN_DECODE_OFFSET(I2sDecodeSettings, wordSelect, 32);
TESSARYN_DECODE_OFFSET(I2sDecodeSettings, bitOrder, 48);
TESSARYN_DECODE_OFFSET(I2sDecodeSettings, sampleEdge, 52);

static_assert(sizeof(I2cDecodeSettings) == 40);
TESSARYN_DECODE_OFFSET(I2cDecodeSettings, data, 0);
TESSARYN_DECODE_OFFSET(I2cDecodeSettings, clock, 16);
TESSARYN_DECODE_OFFSET(I2cDecodeSettings, bitOrder, 32);
TESSARYN_DECODE_OFFSET(I2cDecodeSettings, sampleEdge, 36);

static_assert(sizeof(OneWireDecodeSettings) == 20);
TESSARYN_DECODE_OFFSET(OneWireDecodeSettings, line, 0);
TESSARYN_DECODE_OFFSET(OneWireDecodeSettings, bitOrder, 16);

static_assert(sizeof(Arinc429DecodeSettings) == 24);
TESSARYN_DECODE_OFFSET(Arinc429DecodeSettings, line, 0);
TESSARYN_DECODE_OFFSET(Arinc429DecodeSettings, bitOrder, 16);
TESSARYN_DECODE_OFFSET(Arinc429DecodeSettings, packetEdge, 20);

static_assert(sizeof(UsbDecodeSettings) == 40);
// Both USB and DMX512 start with the bit rate, so the first four bytes of a group are not a
// channel number in every case.
TESSARYN_DECODE_OFFSET(UsbDecodeSettings, bitRate, 0);
TESSARYN_DECODE_OFFSET(UsbDecodeSettings, lineA, 4);
TESSARYN_DECODE_OFFSET(UsbDecodeSettings, lineB, 20);
TESSARYN_DECODE_OFFSET(UsbDecodeSettings, bitOrder, 36);

static_assert(sizeof(Dmx512DecodeSettings) == 28);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, bitRate, 0);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, sourceChannel, 4);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, threshold1, 8);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, useThreshold2, 12);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, threshold2, 16);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, bitOrder, 20);
TESSARYN_DECODE_OFFSET(Dmx512DecodeSettings, packetEdge, 24);

static_assert(sizeof(DccDecodeSettings) == 20);
TESSARYN_DECODE_OFFSET(DccDecodeSettings, line, 0);
TESSARYN_DECODE_OFFSET(DccDecodeSettings, bitOrder, 16);

// Group offsets inside the block (block offset = record offset - 8).
static_assert(sizeof(DecodeProtocolSettings) == 524);
// Each offset is the sum of the sizes before it: two CAN groups of 24 bytes put lin at 48, and its
// 36 bytes put flexRay at 84.
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, canHigh, 0);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, canLow, 24);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, lin, 48);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, flexRay, 84);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, uart, 112);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, spi, 160);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, i2s, 228);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, i2c, 284);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, oneWire, 324);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, sdSpi, 344);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, arinc429, 412);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, usb, 436);
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, dmx512, 476);
// The last group starts at 504 and takes 20 bytes, which gives the block size of 524.
TESSARYN_DECODE_OFFSET(DecodeProtocolSettings, dcc, 504);

// 8 bytes of header, 524 of settings and 8 of display options. For example, the USB bit rate of
// the second channel lies at 540 + 8 + 436 = 984 in the store section.
static_assert(sizeof(DecodeChannelConfig) == 540);
TESSARYN_DECODE_OFFSET(DecodeChannelConfig, enabled, 0);
TESSARYN_DECODE_OFFSET(DecodeChannelConfig, protocolId, 4);
TESSARYN_DECODE_OFFSET(DecodeChannelConfig, settings, 8);
TESSARYN_DECODE_OFFSET(DecodeChannelConfig, showTable, 532);
TESSARYN_DECODE_OFFSET(DecodeChannelConfig, displayFormat, 536);

#undef TESSARYN_DECODE_OFFSET

}  // namespace Tessaryn
