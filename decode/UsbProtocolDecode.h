#pragma once
// USB packet decoder on two channels (D+ and D-): line states on one time base, SYNC
// search, NRZI and bit-stuffing removal, PID check, token, start-of-frame and data fields,
// CRC5 of tokens and start-of-frame packets.
#include "decode/BaseProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>
#include <vector>

namespace Tessaryn {

class USBProtocolDecode : public CBaseProtocolDecoder {
public:
    // Line states: bit 1 is D+ (line A), bit 0 is D- (line B).
    enum LineState : uint8_t { LINE_SE0 = 0, LINE_K = 1, LINE_J = 2, LINE_SE1 = 3 };

    USBProtocolDecode(int32_t sampleRate, const UsbDecodeSettings& settings);
    ~USBProtocolDecode() override;

    int32_t Decode() override;
    void Clear() override;
    void SetTwoSources(Decode::ChannelSource* dPlus, Decode::ChannelSource* dMinus) override;

    // CRC5 check of a token or start-of-frame packet: 16 bits in line order.
    static bool Crc5Matches(const std::string& bits);

    const std::vector<uint8_t>& LineStates() const { return m_states; }

private:
    void BuildLineStates();
    bool ReadPacketAt(int32_t i, int32_t& end);
    // Reads up to `wanted` bits (-1: until SE0 or the end of the states) from m_pos.
    bool ReadBits(int32_t wanted, std::string& out);
    int DecodeBit(int32_t k) const;

    int32_t m_sampleRate;
    UsbDecodeSettings m_settings;  // bitOrder is kept, not read
    Decode::ChannelSource m_dPlus{};
    Decode::ChannelSource m_dMinus{};
    std::vector<uint8_t> m_states;   // one line state per bit time
    std::vector<double> m_times;     // start time of each bit
    int32_t m_pos = 0;               // next unread line state
    int32_t m_run = 0;               // decoded bits of equal value in a row (bit stuffing)
    int m_runBit = 0;
    std::string m_rest;  // the bits after the PID; kept from packet to packet with its memory
};

}  // namespace Tessaryn
