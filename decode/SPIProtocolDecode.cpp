#include "decode/SPIProtocolDecode.h"

#include "decode/BitText.h"
#include "decode/KeptLists.h"
#include "decode/SignalEdges.h"

#include <algorithm>
#include <charconv>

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
    TakeKeptList(m_select);
}

SPIProtocolDecode::~SPIProtocolDecode()
{
    KeepList(m_select, kKeptListBytes);
}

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

    // Chip-select periods come from the select line's changes. Inside a period the clock and
    // data lines are read directly: a sampling edge is a sample whose clock level is the
    // sample level while the sample before it is not (strictly inside the period, so an
    // edge at the chip-select change itself does not belong to it), and the bit is the
    // data level at that sample. This is what walking the clock and data change lists
    // gives, without building lists for the whole capture.
    const float* clock = Samples(m_clockChannel);
    const float* data = Samples(m_dataChannel);
    const float clockThreshold = m_clockThreshold;
    const float dataThreshold = m_dataThreshold;
    // Bit k set where clock sample at + k is at the sample level, for k < len (at most 64).
    // A short block (but a lone sample) is compared as a whole one, its bits past len
    // dropped, when the capture goes on that far: whole blocks are compared four samples at
    // a time.
    const auto atSampleLevel = [&](int32_t at, int32_t len) {
        const int32_t compared = len > 1 && at + 64 <= n ? 64 : len;
        const uint64_t high = HighMask(clock + at, compared, clockThreshold, true);
        const uint64_t inBlock = len == 64 ? ~uint64_t{0} : (uint64_t{1} << len) - 1;
        return (m_sampleLevel == 1 ? high : ~high) & inBlock;
    };

    const std::size_t ns = m_select.size();
    std::size_t cs = 0;
    while (cs < ns && m_select[cs].level != m_activeLevel) {
        ++cs;
    }
    int32_t window = 0;
    m_packets.ExpectPackets(ns / 2);  // a packet per window at most
    // Each window runs from an active chip-select record to the next record (the levels
    // alternate, and the list ends at the last sample, so an active period at the end of
    // the capture is closed there).
    for (cs += 1; cs < ns; cs += 2) {
        ++window;
        const int32_t begin = m_select[cs - 1].sampleIndex;
        const int32_t end = m_select[cs].sampleIndex;
        uint64_t word = 0;
        int32_t bitCount = 0;
        int32_t firstEdge = -1;
        int32_t lastUsed = -1;
        // The clock 64 samples at a time from the sample after the period's start; `before`
        // is whether the sample before the block was at the sample level.
        uint64_t before = begin < end ? atSampleLevel(begin, 1) : 1;
        for (int32_t base = begin + 1; base < end && bitCount < 64; base += 64) {
            const int32_t len = std::min<int32_t>(64, end - base);
            const uint64_t at = atSampleLevel(base, len);
            uint64_t edges = at & ~((at << 1) | before);
            before = (at >> (len - 1)) & 1u;
            for (; edges != 0 && bitCount < 64; edges &= edges - 1) {
                const int32_t i = base + __builtin_ctzll(edges);
                const uint64_t bit = data[i] >= dataThreshold ? 1 : 0;
                if (m_msbFirst) {
                    word = (word << 1) | bit;
                } else {
                    word |= bit << bitCount;
                }
                ++bitCount;
                if (firstEdge < 0) {
                    firstEdge = i;
                }
                lastUsed = i;
            }
        }
        if (bitCount == 0) {
            continue;
        }
        char hex[16];
        const std::string_view hexText(hex, static_cast<std::size_t>(
                                                std::to_chars(hex, hex + sizeof hex, word, 16).ptr - hex));  // lower-case, no leading zeros
        if (bitCount <= 32) {
            const auto low = static_cast<uint32_t>(word);
            const auto width = static_cast<uint32_t>(bitCount);
            char bits[32];
            char inverted[32];
            WriteBitDigits(bits, low, width);
            WriteBitDigits(inverted, ~low, width);
            m_packets.AddField("data", std::string_view(bits, width), std::string_view(inverted, width), hexText);
        } else {
            m_packets.AddField("data", {}, {}, hexText);
        }
        WriteTextField("Start Time", NsTimeText(firstEdge));
        WriteTextField("End Time", NsTimeText(lastUsed));
        EndPacket(window);
    }
    return 0;
}

}  // namespace Tessaryn
