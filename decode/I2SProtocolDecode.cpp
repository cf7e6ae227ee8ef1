/*
 * Rebuilds audio words by walking the level changes of the word select, clock and data lines side
 * by side. Decode hands each span between two word select records to HandlePeriod, which reads
 * data at the rising clock edges. A word's last bit arrives on the first edge after word select
 * changes, so an unfinished word moves from m_current to m_pending and is completed in the next
 * period. The clock and data cursors only move forward, so periods must be handled in order. Words
 * collect in m_finished until the capture is read, because only then is the last one known.
 */
#include "decode/I2SProtocolDecode.h"

#include "decode/BitText.h"

namespace Tessaryn {

I2SProtocolDecode::I2SProtocolDecode(int32_t sampleRate, int32_t wordSelectChannel,
                                     int32_t clockChannel, int32_t dataChannel)
    : CLineProtocolDecoder(sampleRate),
      m_wordSelectChannel(wordSelectChannel),
      m_clockChannel(clockChannel),
      m_dataChannel(dataChannel)
{
}

I2SProtocolDecode::~I2SProtocolDecode() = default;

void I2SProtocolDecode::SetThreeSources(Decode::ChannelSource* wordSelect, Decode::ChannelSource* clock, Decode::ChannelSource* data)
{
    SetChannelSource(m_wordSelectChannel, wordSelect);
    SetChannelSource(m_clockChannel, clock);
    SetChannelSource(m_dataChannel, data);
}

void I2SProtocolDecode::SetThresholds(double wordSelect, double clock, double data)
{
    m_wordSelectThreshold[0] = m_wordSelectThreshold[1] = static_cast<float>(wordSelect);
    m_clockThreshold[0] = m_clockThreshold[1] = static_cast<float>(clock);
    m_dataThreshold[0] = m_dataThreshold[1] = static_cast<float>(data);
}

// Needs a non-empty m_ws, as size() - 1 would wrap around otherwise; Decode checks this before its
// first call.
uint8_t I2SProtocolDecode::WordSelectLevelAt(std::size_t cursor) const
{
    // After the last period the cursor stands one past the list: use its last record.
    return m_ws[std::min(cursor, m_ws.size() - 1)].level;
}

void I2SProtocolDecode::EmitWord(const Word& word, bool right)
{
    const uint32_t width = static_cast<uint32_t>(word.bits);
    const std::string side = right ? "right" : "left";
    m_packet.clear();
    AddTextField("channel", side);
    m_packet.push_back(MakeDecodedField(IntToMaskedHexText(static_cast<int32_t>(word.value), width),
                                        ValueToBitText(word.value, width), "data",
                                        ValueToBitText(~word.value, width)));
    AddTextField("Start Time", m_startText);
    AddTextField("End Time", m_endText);
    m_finished.push_back(std::move(m_packet));
    m_packet.clear();
}

// The pending word was read in the period before the one that `cursor` ends. Word select
// alternates, so the record at `cursor` has that earlier period's level again, and 1 means right.
// The state is reset even when there is no word to emit.
void I2SProtocolDecode::EmitPending(std::size_t cursor)
{
    if (m_pendingFlag && m_pending.bits > 0) {
        EmitWord(m_pending, WordSelectLevelAt(cursor) == 1);
    }
    m_pending = Word{};
    m_pendingFlag = false;
    m_packet.clear();
}

// The current word lies in the period that `cursor` ends, whose level is the opposite of the
// record's, so the test is the reverse of the one in EmitPending.
void I2SProtocolDecode::EmitCurrent(std::size_t cursor)
{
    if (m_current.bits > 0) {
        EmitWord(m_current, WordSelectLevelAt(cursor) != 1);
    }
    m_current = Word{};
}

// With 16 rising edges in each period, the first completes the previous word, the other 15 start a
// new one, and the next period's first edge adds its 16th bit.
void I2SProtocolDecode::HandlePeriod(std::size_t cursor)
{
    ++m_periods;
    const int32_t begin = m_ws[cursor - 1].sampleIndex;
    const int32_t end = m_ws[cursor].sampleIndex;
    const std::size_t nc = m_clock.size();
    const std::size_t nd = m_data.size();

    std::size_t first = nc;
    // Both bounds are strict: a rising edge on the very sample where word select changes counts
    // for neither period.
    while (m_clk < nc && m_clock[m_clk].sampleIndex < end) {
        if (m_clock[m_clk].level == 1 && m_clock[m_clk].sampleIndex > begin) {
            first = m_clk;
            break;
        }
        ++m_clk;
    }
    if (first == nc) {
        EmitPending(cursor);
        return;
    }
    std::size_t last = first;
    for (std::size_t j = first; j < nc && m_clock[j].sampleIndex < end; ++j) {
        if (m_clock[j].level == 1) {
            last = j;
        }
    }
    m_clk = last;

    int32_t previousEdge = -1;
    // Clock levels alternate, so every second record from `first` is a rising edge.
    for (std::size_t j = first; j <= last; j += 2) {
        const int32_t at = m_clock[j].sampleIndex;
        // The clock period around the edge; the lists end at the last sample and a rising
        // edge inside a period is never the first record, so both neighbours exist.
        const int32_t before = j > 0 ? m_clock[j - 1].sampleIndex : at;
        const int32_t after = j + 1 < nc ? m_clock[j + 1].sampleIndex : at;
        const double period = static_cast<double>(after) - before;

        // A data change on the edge's own sample is not stepped over; it shows up below as spanEnd
        // == at.
        while (m_dat + 1 < nd && m_data[m_dat + 1].sampleIndex < at) {
            ++m_dat;
        }
        const int32_t spanStart = m_data[m_dat].sampleIndex;
        const int32_t spanEnd = m_dat + 1 < nd ? m_data[m_dat + 1].sampleIndex : at + 1;
        const uint32_t bit = m_data[m_dat].level;
        if (spanEnd == at) {
            // The data line changes at the clock edge itself: end both words here.
            EmitPending(cursor);
            if (previousEdge >= 0) {
                m_endText = NsTimeText(previousEdge);
            }
            EmitCurrent(cursor);
        }
        // Data must be steady for 27.5% of the clock period before the edge and 7.5% after it.
        // With falls at 100 and 200 and the rise at 150, the last change may be no later than 122
        // and the next no earlier than 158.
        const bool timingOk = (at - spanStart) >= 0.275 * period && (spanEnd - at) >= 0.075 * period;

        if (j == first) {
            // The first edge carries the last bit of the word of the previous period.
            if (m_pendingFlag) {
                if (!timingOk) {
                    EmitPending(cursor);
                    return;
                }
                if (m_pending.bits == 0) {
                    m_startText = NsTimeText(at);
                }
                m_pending.value = (m_pending.value << 1) | bit;
                ++m_pending.bits;
                m_endText = NsTimeText(at);
                EmitPending(cursor);
                // This period's only edge went to the previous word, so its own word has no bits
                // yet. The flag, just cleared by EmitPending, is set again to let the next
                // period's first edge supply its single bit.
                if (j == last) {
                    m_pendingFlag = true;
                }
            }
        } else {
            if (!timingOk) {
                m_pendingFlag = false;
                if (previousEdge >= 0) {
                    m_endText = NsTimeText(previousEdge);
                }
                EmitCurrent(cursor);
                return;
            }
            m_current.value = (m_current.value << 1) | bit;
            if (++m_current.bits == 1) {
                m_startText = NsTimeText(at);
                m_pendingFlag = true;
            }
            // The value is full, and another shift would lose its top bit. Clearing the flag keeps
            // the next period's first edge from being added to this word.
            if (m_current.bits == 32) {
                m_pendingFlag = false;
                m_endText = NsTimeText(at);
                EmitCurrent(cursor);
                return;
            }
        }
        previousEdge = at;
    }
    m_endText = NsTimeText(m_clock[last].sampleIndex);
    m_pending = m_current;
    m_current = Word{};
}

int32_t I2SProtocolDecode::Decode()
{
    Clear();
    m_finished.clear();
    const int32_t n = CommonSampleCount({m_wordSelectChannel, m_clockChannel, m_dataChannel});
    if (n < 0) {
        return -1;
    }
    BuildLineTransitions(Samples(m_wordSelectChannel), n, m_wordSelectThreshold[0], m_ws);
    BuildLineTransitions(Samples(m_clockChannel), n, m_clockThreshold[0], m_clock);
    BuildLineTransitions(Samples(m_dataChannel), n, m_dataThreshold[0], m_data);
    m_clk = m_dat = 0;
    m_periods = 0;
    m_pending = m_current = Word{};
    m_pendingFlag = false;
    m_startText.clear();
    m_endText.clear();

    if (!m_ws.empty()) {
        std::size_t cursor = 1;
        for (; cursor < m_ws.size(); ++cursor) {
            HandlePeriod(cursor);
        }
        EmitPending(cursor);
    }
    // The first and the last word are dropped; the rest are numbered from 1.
    if (m_finished.size() > 2) {
        // Three finished words give one packet; two or fewer give none.
        for (std::size_t i = 1; i + 1 < m_finished.size(); ++i) {
            m_packets.Add(static_cast<int32_t>(i), m_finished[i]);
        }
    }
    m_finished.clear();
    return 0;
}

}  // namespace Tessaryn
