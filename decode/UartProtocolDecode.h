#pragma once
// Asynchronous serial (RS232/UART) decoder: one packet per character frame.
#include "decode/BaseProtocolDecoder.h"
#include "decode/DecodeChannelConfig.h"

namespace Tessaryn {

class UartProtocolDecode : public CBaseProtocolDecoder {
public:
    UartProtocolDecode(int32_t sampleRate, const UartDecodeSettings& settings);
    ~UartProtocolDecode() override;

    int32_t Decode() override;
    void Clear() override;
    void SetSource(Decode::ChannelSource* source) override;
    bool IsBitUsable(int32_t bitIndex) override;
    int32_t NextUsableBit(int32_t from) override;
    void BuildFrameFormat(int32_t frameType) override;

    int32_t DataBitCount() const { return m_dataBits; }
    int32_t StopBitCount() const { return m_stopBits; }

private:
    // Reads start bits at `level` (0: the line idles high, 1: it idles low).
    void UseStartLevel(int16_t level);
    // Whether run k starts a character: its level is the start level and the line was at
    // another level before it.
    bool StartsCharacter(std::size_t k) const;
    // The frame whose start bit is the first bit of run k, when it keeps the field rules:
    // its fields are written and the index of its last run is returned; -1 otherwise.
    int64_t MatchUartFrame(std::size_t k);
    void ParseUartFrames();

    UartDecodeSettings m_settings;
    int32_t m_sampleRate;
    Decode::ChannelSource m_source{};
    int32_t m_dataBits = 8;
    int32_t m_stopBits = 1;
    int16_t m_startLevel = -1;  // level of a start bit; -1 when no frame may start
    int16_t m_firstLevel = 0;   // the line's level at the first sample
    // The bits are read as runs of equal level (m_bitRuns): a character touches a few runs.
};

}  // namespace Tessaryn
