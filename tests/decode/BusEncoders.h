#pragma once
// Encoders of the test kit for the bus and field-bus protocols (CAN, LIN, FlexRay,
// ARINC 429, DMX512, DCC, USB): level tracks plus a record of what was sent.
#include "SignalSynth.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tessaryn::TestKit {

// ---- CAN ----
struct CanFrame {
    uint32_t id = 0;
    bool extended = false;
    bool remote = false;            // recessive RTR: a remote frame
    std::vector<uint8_t> data;      // up to 8 bytes
    int dlc = -1;                   // -1: data.size(); 9-15 send 8 data bytes
    int errorAfterBits = -1;        // >= 0: an error flag (6 dominant bits) after that many wire bits
    bool badCrc = false;
};
struct CanSent {
    CanFrame frame;
    std::string logicalBits;  // SOF..EOF without stuff bits, logical levels (dominant '0')
    uint32_t crc = 0;
    double sofTime = 0.0;
    double lastEofTime = 0.0;  // start of the last EOF bit
    bool complete = true;      // false for error frames
};
struct CanSignal {
    LevelTrack line{false};  // true = the dominant voltage level is high on this wire
    std::vector<CanSent> sent;
};
uint32_t CanCrc15(const std::string& logicalBits);
// Inserts a stuff bit of the other level after every five equal bits.
std::string CanStuff(const std::string& logicalBits);
// highWire: dominant is the high level (CAN-high wire); else dominant is low (CAN-low).
CanSignal EncodeCan(double bitRate, bool highWire, const std::vector<CanFrame>& frames,
                    const std::vector<double>& idleBits);

// ---- LIN ----
struct LinFrame {
    uint8_t id = 0;  // 6-bit identifier; the parity bits are added
    std::vector<uint8_t> data;
    bool enhanced = true;  // checksum over PID and data, else data only
    int breakBits = 13;
    bool badSync = false;
};
struct LinSent {
    LinFrame frame;
    uint8_t pid = 0;
    uint8_t checksum = 0;
    double breakTime = 0.0;
    double lastDataBitTime = 0.0;  // start of the last data bit of the checksum byte
};
struct LinSignal {
    LevelTrack line{true};
    std::vector<LinSent> sent;
};
uint8_t LinProtectedId(uint8_t id);
LinSignal EncodeLin(double bitRate, const std::vector<LinFrame>& frames, double gapBits = 5);

// ---- FlexRay ----
struct FlexRayFrame {
    bool ppi = false, nullFrame = false, sync = false, startup = false;
    uint16_t frameId = 1;         // 11 bits
    uint8_t cycle = 0;            // 6 bits
    std::vector<uint8_t> payload;  // 2 x payload length bytes
    double tssBits = 5;  // as the receiver sees it: transceivers and star couplers shorten it
};
struct FlexRaySent {
    FlexRayFrame frame;
    uint16_t headerCrc = 0;
    uint32_t frameCrc = 0;
    double tssTime = 0.0;
    double lastFesTime = 0.0;
};
struct FlexRaySignal {
    LevelTrack line{true};
    std::vector<FlexRaySent> sent;
};
FlexRaySignal EncodeFlexRay(double bitRate, const std::vector<FlexRayFrame>& frames, double gapBits = 11);

// ---- ARINC 429 (three levels: high, null, low) ----
struct ArincWord {
    uint8_t label = 0;  // sent most significant bit first
    uint8_t sdi = 0;
    uint32_t data = 0;  // 19 bits, least significant first
    uint8_t ssm = 0;
    bool oddParity = true;  // false: a wrong parity bit
};
struct ArincSent {
    ArincWord word;
    std::string lineBits;  // the 32 bits in transmission order
    double startTime = 0.0;
    double lastHalfTime = 0.0;  // start of the high/low half of bit 32
};
struct ArincSignal {
    LevelTrack plus{false};   // the line is high
    LevelTrack minus{false};  // the line is low
    std::vector<ArincSent> sent;
};
ArincSignal EncodeArinc(double bitRate, const std::vector<ArincWord>& words, double gapBits = 4);
// Renders plus - minus: `amplitude` volts high, -amplitude low, 0 null.
std::vector<float> RenderArinc(const ArincSignal& sig, const RenderOptions& opt, float amplitude = 10.0f);

// ---- DMX512 ----
struct DmxPacket {
    uint8_t startCode = 0;
    std::vector<uint8_t> slots;
    double breakUs = 100;
    double mabUs = 12;
    bool badStartCodeStop = false;  // the second stop bit of the start code low
    double markBetweenSlotsUs = 0;  // idle time after each slot
};
struct DmxSent {
    DmxPacket packet;
    double breakTime = 0.0;
    double lastBitTime = 0.0;  // start of the last stop bit of the last slot
};
struct DmxSignal {
    LevelTrack line{true};
    std::vector<DmxSent> sent;
};
DmxSignal EncodeDmx(const std::vector<DmxPacket>& packets, double idleUs = 40);

// ---- DCC ----
struct DccPacket {
    int preambleBits = 14;
    uint8_t address = 3;
    std::vector<uint8_t> data;  // the last byte is the error detection byte
};
struct DccSent {
    DccPacket packet;
    int preambleSeen = 0;       // one-bits before the start bit, the previous end bit included
    double startMidTime = 0.0;  // middle transition of the packet start bit
    double endMidTime = 0.0;    // middle transition of the packet end bit
};
struct DccSignal {
    LevelTrack line{true};
    std::vector<DccSent> sent;
};
// With a trailing one-bit train after the last packet so that its end bit is complete.
DccSignal EncodeDcc(const std::vector<DccPacket>& packets, double oneHalfUs = 58, double zeroHalfUs = 100);

// ---- USB ----
struct UsbPacket {
    uint8_t pid = 0xD2;  // the PID byte (check nibble included)
    uint8_t address = 0;
    uint8_t endpoint = 0;
    uint16_t frame = 0;
    std::vector<uint8_t> data;
    bool badCrc5 = false;
};
struct UsbSent {
    UsbPacket packet;
    std::string fieldBits;  // bits after the PID up to the end of packet, line order, unstuffed
    double syncTime = 0.0;
    double lastBitTime = 0.0;  // last bit time before the end of packet
};
struct UsbSignal {
    LevelTrack dPlus{true};
    LevelTrack dMinus{false};
    std::vector<UsbSent> sent;
};
// Full speed (J = D+ high) or low speed (J = D- high). Gaps are idle bit times (fractions
// allowed).
UsbSignal EncodeUsb(double bitRate, bool lowSpeed, const std::vector<UsbPacket>& packets,
                    const std::vector<double>& idleBits);
uint8_t UsbCrc5(uint32_t value, int bits);
uint16_t UsbCrc16(const std::vector<uint8_t>& bytes);

}  // namespace Tessaryn::TestKit
