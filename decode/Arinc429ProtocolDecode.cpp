/*
 * Decodes ARINC 429 words from a sampled three-level line. Decode turns the samples into edges and
 * the edges into half-bit records, then hands MatchWordAt to ScanFrames as the test for a word at
 * a given record. MatchWordAt walks the field table built by BuildWordFormat and writes each field
 * as soon as it is read. The table and m_parse must both be set before the scan, since matching
 * depends on them.
 */
#include "decode/Arinc429ProtocolDecode.h"

#include "decode/BitText.h"

#include <algorithm>

namespace Tessaryn {

ARINC429ProtocolDecode::ARINC429ProtocolDecode(int32_t sampleRate, const Arinc429DecodeSettings& settings)
    : CBusProtocolDecoder(sampleRate), m_settings(settings)
{
}

void ARINC429ProtocolDecode::BuildWordFormat()
{
    FrameFormat format;
    // The end offsets are running totals of the widths: 8, 8 + 2 = 10, 10 + 19 = 29. MatchWordAt
    // goes by name, width and destuff alone.
    auto add = [&format](const char* name, int32_t width, bool destuff, int32_t endOffset) {
        FrameFieldValues v;
        v.name = name;
        v.bitWidth = width;
        v.destuff = destuff;
        v.bitOffset = endOffset;
        v.repeatUseA = true;
        v.repeatMustEqual = true;
        format.push_back(MakeFrameFieldDef(v));
    };
    add("Label", 8, true, 8);
    add("SDI", 2, true, 10);
    add("Data", 19, true, 29);
    add("SSM", 2, true, 31);
    // With destuff off the parity record is not counted, so no null is needed after it: a word
    // spans 32 data and 31 null records, 63 in all.
    add("Parity", 1, false, 32);
    m_formats[0] = std::move(format);
}

int32_t ARINC429ProtocolDecode::Decode()
{
    Clear();
    // Must equal the key BuildWordFormat stores the format under, or MatchWordAt finds no format
    // and rejects every position.
    m_frameTypes.push_back(0);
    BuildWordFormat();
    m_parse = BitParseState{};
    m_parse.mode = 1;
    m_parse.startLevel = m_settings.packetEdge;
    m_parse.threshold1 = m_settings.line.threshold1;
    m_parse.threshold2 = m_settings.line.threshold2;
    m_parse.runLimit = 1;
    m_parse.skipLength = 1;
    m_parse.resetOnLevelChange = true;
    // Three levels always: below threshold1 low, at or above threshold2 high, null between.
    DetectEdgesDual(m_source, m_edges, m_settings.line.threshold1, m_settings.line.threshold2, m_sampleRate,
                    kThreeLevelMode);
    RecoverBits(m_edges, m_source, kHalfBitRate, m_bits, kThreeLevelMode, m_sampleRate);

    ScanFrames([this](int32_t i) { return MatchWordAt(m_frameTypes.front(), i); });
    return 0;
}

bool ARINC429ProtocolDecode::IsBitUsable(int32_t i)
{
    // A null record cannot begin a word.
    return i >= 0 && i < static_cast<int32_t>(m_bits.size()) && m_bits[static_cast<std::size_t>(i)].level != 0;
}

bool ARINC429ProtocolDecode::MatchWordAt(int32_t frameType, int32_t start)
{
    auto it = m_formats.find(frameType);
    if (it == m_formats.end()) {
        return false;
    }
    const int64_t n = static_cast<int64_t>(m_bits.size());
    int64_t e = start;
    // Data records taken since the last null record (the run limit is one).
    int32_t run = 0;
    for (const auto& defPtr : it->second) {
        const FrameFieldDef& def = *defPtr;
        std::string text;
        text.reserve(static_cast<std::size_t>(def.bitWidth));
        while (static_cast<int32_t>(text.size()) < def.bitWidth) {
            if (run == m_parse.runLimit) {
                // Exactly one null record follows every data record of the word; a second
                // one means the word ended.
                if (e + m_parse.skipLength >= n || m_bits[static_cast<std::size_t>(e)].level != 0) {
                    return false;
                }
                // The check above also ensures that a record follows the null.
                e += m_parse.skipLength;
                run = 0;
            }
            if (e >= n) {
                return false;
            }
            const int16_t level = m_bits[static_cast<std::size_t>(e)].level;
            if (level != 1 && level != -1) {
                return false;
            }
            text.push_back(level == 1 ? '1' : '0');
            ++e;
            if (def.destuff) {
                ++run;
            }
        }
        // One past the field's last record; after parity this is start + 63.
        m_frameEnd = static_cast<int32_t>(e);
        // The label stays in transmission order; the other fields show each 8-bit group
        // reversed.
        WriteBitField(def.name, text, false, def.name == "Label" ? 1 : 0);
    }
    return true;
}

}  // namespace Tessaryn
