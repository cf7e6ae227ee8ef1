#pragma once
// USB packet decoder on two channels (D+ and D-): line states on one time base, SYNC
// search, NRZI and bit-stuffing removal, PID check, token, start-of-frame and data fields,
// CRC5 of tokens and start-of-frame packets.
#include "decode/BaseProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

#include <string>
#include <string_view>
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
    static bool Crc5Matches(std::string_view bits);

    const std::vector<LineState>& LineStates() const { return m_states; }

private:
    // The bits of one run of equal line state: the bit clock restarts at each state change.
    struct StateRun {
        int32_t firstSample = 0;
        int32_t firstBit = 0;  // index of the run's first line state
    };

    void BuildLineStates();
    // The start time of bit `bit`. `run` is the caller's cursor into m_runs, moved forward to
    // the bit's run: bits asked for in rising order cost one walk over the runs.
    double BitTime(int32_t bit, std::size_t& run) const;
    bool ReadPacketAt(int32_t i, int32_t& end);
    // Reads up to `wanted` bits (-1: until SE0 or the end of the states) from m_pos as '0'/'1'
    // text; `bits` views it until the next read. False on a line state that is no bit.
    bool ReadBits(int32_t wanted, std::string_view& bits);

    int32_t m_sampleRate;
    UsbDecodeSettings m_settings;  // bitOrder is kept, not read
    Decode::ChannelSource m_dPlus{};
    Decode::ChannelSource m_dMinus{};
    // One line state per bit time. Not a character type: writing them never makes the
    // compiler reload other lists' ends.
    std::vector<LineState> m_states;
    std::vector<StateRun> m_runs;    // the runs that hold at least one bit, in order
    int32_t m_pos = 0;               // next unread line state
    int32_t m_ones = 0;              // 1 bits in a row: a stuffed bit follows six (zeros need none)
    std::string m_bitText;  // the text ReadBits writes; kept from packet to packet with its memory
};

}  // namespace Tessaryn
