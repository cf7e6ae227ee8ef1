/*
 * Turns a sampled line into DCC packets by timing alone. Decode reduces the samples to a list of
 * level transitions, and ParsePackets walks that list with one index p, using Classify to time the
 * bit that starts at p and ReadByte to gather eight of them. A packet is built field by field in
 * m_packet and committed when its end bit is found; an attempt that fails earlier is discarded and
 * the search moves on. Source and threshold must be set before Decode.
 */
#include "decode/DccProtocolDecode.h"

#include "core/TextFormat.h"
#include "decode/BitText.h"

namespace Tessaryn {

namespace {
// Bit lengths in microseconds (one high and one low half together), both bounds included.
constexpr double kOneMin = 116.0 * 0.9;
constexpr double kOneMax = 116.0 * 1.1;
// A one lasts 104.4 to 127.6 µs and a zero 180 to 220 µs. A window over half a one and half a
// zero, about 58 + 100 = 158 µs, falls in the gap and counts as neither.
constexpr double kZeroMin = 200.0 * 0.9;
constexpr double kZeroMax = 200.0 * 1.1;
// Twenty half bits are bounded by 21 transitions; the loop condition p + 20 < n in ParsePackets is
// the same limit.
constexpr std::size_t kMinTransitions = 21;
constexpr int32_t kMinPreambleHalves = 20;  // ten one-bits
const char* const kDataField = "[Data Start Bit][Data]";
}  // namespace

// A bad sample rate or channel index is accepted here; Decode returns without packets for either,
// so the scale of 0 is never used.
DCCProtocolDecode::DCCProtocolDecode(int32_t sampleRate, int32_t sourceChannel)
    : m_sampleRate(sampleRate),
      m_usPerSample(sampleRate > 0 ? 1000000.0 / sampleRate : 0.0),
      m_sourceIndex(sourceChannel)
{
}

DCCProtocolDecode::~DCCProtocolDecode()
{
    CBaseProtocolDecoder::Clear();
}

void DCCProtocolDecode::SetSource(Decode::ChannelSource* source)
{
    if (m_sourceIndex >= 0 && m_sourceIndex < static_cast<int32_t>(m_sources.size())) {
        // Stores the pointer, not the record: the source must outlive the call to Decode.
        m_sources[static_cast<std::size_t>(m_sourceIndex)] = source;
    }
}

int32_t DCCProtocolDecode::Decode()
{
    Clear();
    m_transitions.clear();
    if (m_sampleRate <= 0 || m_sourceIndex < 0 || m_sourceIndex >= static_cast<int32_t>(m_sources.size())) {
        return 0;
    }
    const Decode::ChannelSource* src = m_sources[static_cast<std::size_t>(m_sourceIndex)];
    if (src == nullptr || src->samples == nullptr || src->count <= 0) {
        return 0;
    }
    m_unit = AnsiMicroSecondsText();
    BuildLineTransitions(src->samples, src->count, m_threshold[0], m_transitions);
    ParsePackets();
    m_packet.clear();
    return 0;
}

// Times two half bits, from transition p to p + 2, so the result does not depend on which level
// comes first. To read a bit, p must be on its first transition.
DCCProtocolDecode::BitKind DCCProtocolDecode::Classify(std::size_t p) const
{
    if (p + 2 >= m_transitions.size()) {
        return BIT_NONE;
    }
    const double us = m_usPerSample * (static_cast<double>(m_transitions[p + 2].sampleIndex) -
                                       static_cast<double>(m_transitions[p].sampleIndex));
    if (us >= kOneMin && us <= kOneMax) {
        return BIT_ONE;
    }
    if (us >= kZeroMin && us <= kZeroMax) {
        return BIT_ZERO;
    }
    return BIT_NONE;
}

// Reads 8 bits, one every two transitions after p; false when the bits run out or one is
// neither a one nor a zero.
bool DCCProtocolDecode::ReadByte(std::size_t& p, uint32_t& byte) const
{
    const std::size_t n = m_transitions.size();
    byte = 0;
    for (int k = 0; k < 8; ++k) {
        // Steps before reading: p comes in on the bit before the byte and leaves on the byte's
        // last bit, or stays on the bit that failed. The first bit read ends up on top.
        p += 2;
        if (p + 2 >= n) {
            return false;
        }
        const BitKind b = Classify(p);
        if (b == BIT_NONE) {
            return false;
        }
        byte = (byte << 1) | (b == BIT_ONE ? 1u : 0u);
    }
    return true;
}

std::string DCCProtocolDecode::TimeText(std::size_t entry) const
{
    // Sample positions count from 1 here: index 0 at 1 MHz gives 1 µs.
    const double us = m_usPerSample * (static_cast<double>(m_transitions[entry].sampleIndex) + 1.0);
    return DoubleToString(us) + m_unit;
}

void DCCProtocolDecode::ParsePackets()
{
    const std::size_t n = m_transitions.size();
    if (n < kMinTransitions) {
        return;
    }
    std::size_t p = 0;
    int32_t counter = 0;
    do {
        ++counter;  // counts attempts: stored packet numbers have gaps
        m_packet.clear();
        // Preamble: one-bit windows, one transition apart (each half bit counted twice).
        int32_t positions = 0;
        while (p + 2 < n && Classify(p) == BIT_ONE) {
            ++positions;
            ++p;
        }
        // Overlapping windows number one less than the half bits they cover: ten one-bits give 19
        // windows, so k is 20 and bits is 10.
        const int32_t k = positions + 1;
        if (p + 2 < n && k >= kMinPreambleHalves) {
            const int32_t bits = k / 2;
            if (bits <= 32) {
                // Shifting a 32-bit value by 32 is undefined, so that length has its own case. Ten
                // bits give 0x3FF.
                const uint32_t ones = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
                m_packet.push_back(MakeDecodedField(IntToHexText(static_cast<int32_t>(ones)),
                                                    std::string(static_cast<std::size_t>(bits), '1'), "Preamble",
                                                    std::string(static_cast<std::size_t>(bits), '0')));
            } else {
                const std::string count = IntToDecimalText(bits);
                m_packet.push_back(MakeDecodedField("[F...F],m=" + IntToDecimalText(bits / 4), "[1...1],n=" + count,
                                                    "Preamble", "[0...0],n=" + count));
            }
            // The window that ended the preamble began on the last half of a one, so one step
            // reaches the next bit.
            ++p;  // first transition of the packet start bit
            if (p + 2 >= n) {
                // Leaves the outer loop: too few transitions remain for a bit.
                break;
            }
            if (Classify(p) == BIT_ZERO) {
                // Taken before ReadByte moves p away from the start bit.
                const std::string startTime = TimeText(p + 1);
                uint32_t address = 0;
                bool ok = ReadByte(p, address);
                if (ok) {
                    p += 2;
                    if (p + 2 >= n) {
                        ok = false;
                    } else if (Classify(p) != BIT_ZERO) {
                        // Goes back from the bit after the address to the first address bit, so
                        // the search resumes inside the rejected byte instead of behind it.
                        p -= 16;
                        ok = false;
                    }
                }
                if (ok) {
                    m_packet.push_back(MakeDecodedField("0", "0", "Packet Start Bit", "1"));
                    m_packet.push_back(MakeDecodedField(IntToHexText(static_cast<int32_t>(address)),
                                                        ValueToBitText(address, 8), "Address",
                                                        ValueToBitText(~address & 0xFFu, 8)));
                    for (;;) {
                        uint32_t byte = 0;
                        if (!ReadByte(p, byte)) {
                            break;
                        }
                        p += 2;
                        if (p + 2 >= n) {
                            break;
                        }
                        const BitKind next = Classify(p);
                        if (next == BIT_NONE) {
                            break;
                        }
                        // All data bytes share one field, each adding its leading zero bit and its
                        // eight bits in brackets.
                        if (m_packet.back().name != kDataField) {
                            m_packet.push_back(MakeDecodedField("", "", kDataField, ""));
                        }
                        DecodedField& data = m_packet.back();
                        data.bitText += "[0][" + ValueToBitText(byte, 8) + "]";
                        data.invertedText += "[1][" + ValueToBitText(~byte & 0xFFu, 8) + "]";
                        data.hexText += "[0][" + IntToHexText(static_cast<int32_t>(byte)) + "]";
                        // The bit after a byte decides: a zero leads into another byte, a one ends
                        // the packet.
                        if (next == BIT_ONE) {
                            const std::string endTime = TimeText(p + 1);
                            m_packet.push_back(MakeDecodedField("1", "1", "Packet End Bit", "0"));
                            // Offsets the ++p at the end of the outer loop, so the next attempt
                            // starts on this end bit and can count it as part of the next
                            // preamble.
                            --p;
                            AddTextField("Start Time", startTime);
                            AddTextField("End Time", endTime);
                            CommitPacket(counter);
                            break;
                        }
                    }
                }
            }
        }
        m_packet.clear();
        ++p;
    } while (p + 20 < n);
}

}  // namespace Tessaryn
