#include "decode/SPIProtocolDecode.h"

#include "decode/BitText.h"

#include <cinttypes>
#include <cstdio>

namespace Tessaryn {

SPIProtocolDecode::SPIProtocolDecode(int32_t sampleRate, bool sampleOnRising, bool selectActiveHigh,
                                     bool msbFirst, int32_t selectChannel, int32_t clockChannel,
                                     int32_t dataChannel)
    : CLineProtocolDecoder(sampleRate),
      m_sampleLevel(sampleOnRising ? 1 : 0),
      m_activeLevel(selectActiveHigh ? 1 : 0),
      m_msbFirst(msbFirst),
      m_selectChannel(selectChannel),
      m_clockChannel(clockChannel),
      m_dataChannel(dataChannel)
{
}

SPIProtocolDecode::~SPIProtocolDecode() = default;

void SPIProtocolDecode::SetThreeSources(Decode::ChannelSource* select, Decode::ChannelSource* clock, Decode::ChannelSource* data)
{
    SetChannelSource(m_selectChannel, select);
    SetChannelSource(m_clockChannel, clock);
    SetChannelSource(m_dataChannel, data);
}

void SPIProtocolDecode::SetThresholds(double select, double clock, double data)
{
    m_selectThreshold = static_cast<float>(select);
    m_clockThreshold = static_cast<float>(clock);
    m_dataThreshold = static_cast<float>(data);
}

int32_t SPIProtocolDecode::Decode()
{
    Clear();
    const int32_t n = CommonSampleCount({m_selectChannel, m_clockChannel, m_dataChannel});
    if (n < 0) {
        return -1;
    }
    BuildLineTransitions(Samples(m_selectChannel), n, m_selectThreshold, m_select);
    BuildLineTransitions(Samples(m_clockChannel), n, m_clockThreshold, m_clock);
    BuildLineTransitions(Samples(m_dataChannel), n, m_dataThreshold, m_data);

    const std::size_t ns = m_select.size();
    const std::size_t nc = m_clock.size();
    const std::size_t nd = m_data.size();
    std::size_t cs = 0;
    while (cs < ns && m_select[cs].level != m_activeLevel) {
        ++cs;
    }
    std::size_t clk = 0;
    std::size_t dat = 0;
    int32_t window = 0;
    // Each window runs from an active chip-select record to the next record (the levels
    // alternate, and the lists end at the last sample, so an active period at the end of
    // the capture is closed there).
    for (cs += 1; cs < ns; cs += 2) {
        ++window;
        const int32_t begin = m_select[cs - 1].sampleIndex;
        const int32_t end = m_select[cs].sampleIndex;
        // First sampling edge strictly inside the window.
        std::size_t first = nc;
        while (clk < nc && m_clock[clk].sampleIndex < end) {
            if (m_clock[clk].level == m_sampleLevel && m_clock[clk].sampleIndex > begin) {
                first = clk;
                break;
            }
            ++clk;
        }
        if (first == nc) {
            continue;
        }
        // Last sampling edge before the window end.
        std::size_t last = first;
        for (std::size_t j = first; j < nc && m_clock[j].sampleIndex < end; ++j) {
            if (m_clock[j].level == m_sampleLevel) {
                last = j;
            }
        }
        clk = last;

        uint64_t word = 0;
        int32_t bitCount = 0;
        int32_t lastUsed = m_clock[first].sampleIndex;
        for (std::size_t j = first; j <= last && bitCount < 64; j += 2) {
            const int32_t at = m_clock[j].sampleIndex;
            while (dat + 1 < nd && m_data[dat + 1].sampleIndex <= at) {
                ++dat;
            }
            const uint64_t bit = m_data[dat].level;
            if (m_msbFirst) {
                word = (word << 1) | bit;
            } else {
                word |= bit << bitCount;
            }
            ++bitCount;
            lastUsed = at;
        }
        if (bitCount == 0) {
            continue;
        }
        const uint32_t low = static_cast<uint32_t>(word);
        char hex[24];
        std::snprintf(hex, sizeof hex, "%" PRIx64, word);
        const uint32_t width = static_cast<uint32_t>(bitCount);
        m_packet.clear();
        m_packet.reserve(3);
        m_packet.push_back(MakeDecodedField(hex, bitCount <= 32 ? ValueToBitText(low, width) : "", "data",
                                            bitCount <= 32 ? ValueToBitText(~low, width) : ""));
        AddTextField("Start Time", NsTimeText(m_clock[first].sampleIndex));
        AddTextField("End Time", NsTimeText(lastUsed));
        CommitPacketAndClear(window);
        m_packet.clear();
    }
    return 0;
}

}  // namespace Tessaryn
