#pragma once
// Common part of the single-line bus decoders (CAN, LIN, FlexRay, ARINC 429, DMX512): the
// channel's source, edge and bit recovery into working lists that keep their memory per
// thread from one run to the next, the start-level test and the frame search loop.
#include "decode/BaseProtocolDecoder.h"
#include "decode/BitText.h"

#include <algorithm>

namespace Tessaryn {

class CBusProtocolDecoder : public CBaseProtocolDecoder {
public:
    ~CBusProtocolDecoder() override;

    // Frame formats, edge and bit lists, then the base lists.
    void Clear() override;
    // Copies the channel's source record.
    void SetSource(Decode::ChannelSource* source) override;

protected:
    explicit CBusProtocolDecoder(int32_t sampleRate);

    // Bits at bitRate in the two-level mode from the line's level changes with one threshold,
    // or with two (high above the first, low below the second); no edge list is kept.
    void RecoverLineBits(float threshold1, bool useThreshold2, float threshold2, int32_t bitRate);
    // The level a start-level word names: 1 level 1, 2 level 0, anything else none (-1).
    static int16_t StartLevelOf(int32_t word) { return word == 1 ? 1 : (word == 2 ? 0 : -1); }
    // Bit i has `level` and is the first bit of its run.
    bool IsRunStart(int32_t i, int16_t level) const
    {
        if (level < 0 || i < 0 || i >= static_cast<int32_t>(m_bits.size()) ||
            m_bits[static_cast<std::size_t>(i)].level != level) {
            return false;
        }
        return i == 0 || m_bits[static_cast<std::size_t>(i) - 1].level != level;
    }
    // The first bit from `from` on that has `level` and starts its run, or the bit count.
    int32_t NextRunStart(int32_t from, int16_t level) const
    {
        const int32_t n = static_cast<int32_t>(m_bits.size());
        if (level < 0) {
            return n;
        }
        const BitRecord* bits = m_bits.data();
        int32_t i = std::max(from, 0);
        if (i == 0 && n > 0 && bits[0].level == level) {
            return 0;
        }
        for (i = std::max(i, 1); i < n; ++i) {
            if (bits[i].level == level && bits[i - 1].level != level) {
                return i;
            }
        }
        return n;
    }
    // The frame search: at each usable bit, match(i) reads a frame (writing its fields with
    // WriteBitField) and sets the frame end position; a frame gets its start and end times and
    // ends its packet, a failed one drops the fields it wrote, and the search goes on at the
    // frame's end (always forward).
    template <typename Match>
    void ScanFrames(Match&& match)
    {
        const int32_t n = static_cast<int32_t>(m_bits.size());
        int32_t packet = 0;
        int32_t i = 0;
        while (i < n) {
            i = NextUsableBit(i);
            if (i >= n) {
                break;
            }
            if (match(i)) {
                const int32_t last = std::clamp(m_frameEnd - 1, 0, n - 1);
                WriteTimeField("Start Time", m_bits[static_cast<std::size_t>(i)].time);
                WriteTimeField("End Time", m_bits[static_cast<std::size_t>(last)].time);
                EndPacket(packet++);
                i = std::max(m_frameEnd, i + 1);
            } else {
                m_packets.DropPacket();
                ++i;
            }
        }
    }

    // The frame search of a protocol whose line idles high and whose frames begin with a fall
    // to level 0, for the packet-edge setting: 2 ("Falling edge") reads the line as it is,
    // 1 ("Rising edge") reads it inverted (a line that idles low), any other value ("Both
    // edges") both ways and keeps the reading with more frames (the line as it is on a tie).
    // The frame search starts frames at level 0 (see IsRunStart).
    template <typename Match>
    void ScanByPacketEdge(int32_t packetEdge, Match&& match)
    {
        if (packetEdge == 1) {
            InvertBitLevels();
        }
        ScanFrames(match);
        if (packetEdge == 1 || packetEdge == 2) {
            return;
        }
        DecodedPackets asIs = std::move(m_packets);
        InvertBitLevels();
        ScanFrames(match);
        if (asIs.size() >= m_packets.size()) {
            m_packets = std::move(asIs);
            InvertBitLevels();
        }
    }
    void InvertBitLevels()
    {
        for (BitRecord& b : m_bits) {
            if (b.level == 0 || b.level == 1) {
                b.level = static_cast<int16_t>(b.level ^ 1);
            }
        }
    }

    int32_t m_sampleRate;
    Decode::ChannelSource m_source{};
};

}  // namespace Tessaryn
