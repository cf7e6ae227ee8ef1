#include "decode/WireProtocolDecode.h"

#include "decode/BitText.h"

namespace Tessaryn {

namespace {
constexpr double kResetSeconds = 0.00048;
constexpr double kResponseSeconds = 0.00024;

// Slot times in microseconds at standard speed and in overdrive: a master samples the line
// `sample` after a slot's start, and a slot lasts at least `slot`.
struct SlotTiming {
    int64_t sample, slot;
};
constexpr SlotTiming kStandard{15, 60};
constexpr SlotTiming kOverdrive{2, 6};
// A reset in overdrive lasts at least this long (microseconds).
constexpr int64_t kOverdriveResetUs = 48;
// No new slot starts sooner than this after the line was released (both speeds).
constexpr int64_t kRecoveryUs = 1;
// ROM commands after which the bus runs at overdrive speed until a standard reset.
constexpr uint32_t kOverdriveSkipRom = 0x3C;
constexpr uint32_t kOverdriveMatchRom = 0x69;
}  // namespace

WireProtocolDecode::WireProtocolDecode(int32_t sourceChannel, float threshold1, uint8_t useThreshold2,
                                       float threshold2, int32_t bitOrder, int32_t sampleRate)
    : m_sourceChannel(sourceChannel),
      m_threshold1(threshold1),
      m_useThreshold2(useThreshold2),
      m_threshold2(threshold2),
      m_bitOrder(bitOrder),
      m_sampleRate(sampleRate)
{
}

WireProtocolDecode::~WireProtocolDecode()
{
    WireProtocolDecode::Clear();
}

void WireProtocolDecode::Clear()
{
    m_edges.clear();
    CBaseProtocolDecoder::Clear();
}

void WireProtocolDecode::SetSource(Decode::ChannelSource* source)
{
    if (source != nullptr) {
        m_source = *source;
    }
}

void WireProtocolDecode::FinishPacket(const std::string& dataBits, double startTime, double endTime,
                                      int32_t& counter)
{
    AddBitField("Data", dataBits, false, 0);
    AddTextField("Start Time", FormatTimeText(startTime));
    AddTextField("End Time", FormatTimeText(endTime));
    CommitPacketAndClear(counter++);
    m_packet.clear();
}

int32_t WireProtocolDecode::Decode()
{
    Clear();
    if (m_sampleRate <= 0) {
        return 0;
    }
    if (m_useThreshold2 != 0) {
        DetectEdgesDual(m_source, m_edges, m_threshold1, m_threshold2, m_sampleRate, 0);
    } else {
        DetectEdges(m_source, m_edges, m_threshold1, m_sampleRate);
    }
    const double sr = m_sampleRate;
    // Lengths in samples against limits in microseconds, exactly.
    const int64_t rate = m_sampleRate;
    const auto shorterThan = [rate](int64_t samples, int64_t us) { return samples * 1000000 < us * rate; };
    const auto longerThan = [rate](int64_t samples, int64_t us) { return samples * 1000000 > us * rate; };
    std::string data;
    double startTime = 0.0;
    double endTime = 0.0;
    int32_t counter = 0;
    bool afterReset = false;
    bool overdrive = false;
    // The first byte after a reset and its response is the ROM command: bits read so far
    // (-1: not reading one) and their value.
    int32_t commandBits = -1;
    uint32_t command = 0;
    // The current time slot: its start, the end of its last low pulse, its minimum length.
    bool inSlot = false;
    int64_t slotStart = 0;
    int64_t slotRelease = 0;
    int64_t slotLength = 0;
    const std::size_t edgeCount = m_edges.size();
    for (std::size_t c = 0; c + 1 < edgeCount; ++c) {
        if (m_edges[c].kind != EDGE_FALLING) {
            continue;
        }
        const int64_t fall = m_edges[c].sampleIndex;
        const int64_t rise = m_edges[c + 1].sampleIndex;
        // Pulse length from the sample indexes: exact at the class limits.
        const double d = static_cast<double>(rise - fall) / sr;
        const double tc = static_cast<double>(fall) / sr;
        const double tn = static_cast<double>(rise) / sr;
        const bool standardReset = d >= kResetSeconds;
        if (standardReset || (overdrive && !shorterThan(rise - fall, kOverdriveResetUs))) {
            if (!data.empty()) {
                FinishPacket(data, startTime, endTime, counter);
                data.clear();
            }
            startTime = tc;
            endTime = tn;
            AddTextField("Reset", FormatTimeText(d));
            afterReset = true;
            overdrive = overdrive && !standardReset;
            inSlot = false;
            commandBits = -1;
        } else if (d <= kResponseSeconds && afterReset) {
            endTime = tn;
            AddTextField("Reponse", FormatTimeText(d));
            afterReset = false;
            commandBits = 0;
            command = 0;
        } else if (inSlot && (shorterThan(fall - slotStart, slotLength) || shorterThan(fall - slotRelease, kRecoveryUs))) {
            // Still the current slot: a slave's answer after the master's low, or a short
            // dip after the line's release. It is no new bit.
            endTime = tn;
            slotRelease = rise;
        } else {
            // A new slot: its bit is the line's level at the master's sampling point (low
            // there is a zero), whichever pulses make up the slot's start.
            const SlotTiming& timing = overdrive ? kOverdrive : kStandard;
            bool low = true;
            for (std::size_t j = c + 1; j < edgeCount && !longerThan(m_edges[j].sampleIndex - fall, timing.sample); ++j) {
                low = m_edges[j].kind == EDGE_FALLING;
            }
            data.push_back(low ? '0' : '1');
            endTime = tn;
            afterReset = false;
            inSlot = true;
            slotStart = fall;
            slotRelease = rise;
            slotLength = timing.slot;
            if (commandBits >= 0) {
                command |= (low ? 0u : 1u) << commandBits;  // least significant bit first
                if (++commandBits == 8) {
                    overdrive = overdrive || command == kOverdriveSkipRom || command == kOverdriveMatchRom;
                    commandBits = -1;
                }
            }
        }
    }
    if (!data.empty()) {
        FinishPacket(data, startTime, endTime, counter);
    }
    m_packet.clear();
    return 0;
}

}  // namespace Tessaryn
