#include "decode/UartProtocolDecode.h"

#include "decode/BitText.h"
#include "decode/KeptLists.h"

#include <algorithm>

namespace Tessaryn {

namespace {
const char* const kStartBits = "Start Bits";
const char* const kDataBytes = "Data bytes";
const char* const kParityBits = "Parity Bits";
const char* const kStopBits = "Stop Bits";
}  // namespace

UartProtocolDecode::UartProtocolDecode(int32_t sampleRate, const UartDecodeSettings& settings)
    : m_settings(settings), m_sampleRate(sampleRate)
{
    TakeKeptList(m_bitRuns);  // the only list it fills
}

UartProtocolDecode::~UartProtocolDecode()
{
    UartProtocolDecode::Clear();
    KeepList(m_bitRuns, kKeptListBytes);
}

void UartProtocolDecode::Clear()
{
    m_formats.clear();
    m_edges.clear();
    m_bits.clear();
    CBaseProtocolDecoder::Clear();
}

void UartProtocolDecode::SetSource(Decode::ChannelSource* source)
{
    if (source != nullptr) {
        m_source = *source;
    }
}

void UartProtocolDecode::BuildFrameFormat(int32_t frameType)
{
    if (frameType != 0) {
        return;
    }
    FrameFormat format;
    auto add = [&format](const char* name, int32_t width, bool useA, int32_t repeat) {
        FrameFieldValues v;
        v.name = name;
        v.bitWidth = width;
        v.repeatUseA = useA;
        v.repeatCount = repeat;
        v.repeatMustEqual = true;
        format.push_back(MakeFrameFieldDef(v));
    };
    add(kStartBits, 1, false, 1);  // the start text
    add(kDataBytes, m_dataBits, true, 0);
    add(kParityBits, m_settings.parity == 0 ? 0 : 1, true, 0);
    add(kStopBits, m_stopBits, true, m_stopBits);  // every stop bit at the idle text
    m_formats[0] = std::move(format);
}

int32_t UartProtocolDecode::Decode()
{
    Clear();
    const int32_t db = m_settings.dataBits;
    m_dataBits = (db >= 4 && db <= 7) ? db : 8;
    m_stopBits = m_settings.stopBits == 3 ? 2 : 1;
    m_frameTypes.push_back(0);
    BuildFrameFormat(0);

    m_parse = BitParseState{};
    m_parse.mode = 1;
    m_parse.startLevel = m_settings.packetEdge;
    m_parse.threshold1 = m_settings.threshold1;
    m_parse.threshold2 = m_settings.threshold2;
    m_invert = m_settings.invert != 0;
    m_bitOrder = m_settings.bitOrder;

    RecoverRuns(m_source, m_settings.threshold1, m_settings.useThreshold2 != 0, m_settings.threshold2,
                m_settings.bitRate, m_sampleRate);
    m_firstLevel = LineStartsHigh(m_source, m_settings.threshold1) ? 1 : 0;
    const int32_t edge = m_settings.packetEdge;
    if (edge == 1 || edge == 2) {
        UseStartLevel(edge == 1 ? 1 : 0);
        ParseUartFrames();
        return 0;
    }
    // Either edge: the line may idle high (falling start bits) or low (rising ones). The
    // polarity that reads more characters wins; on a tie, the line idles at the level the
    // capture starts at.
    UseStartLevel(0);
    ParseUartFrames();
    DecodedPackets idleHigh = std::move(m_packets);
    UseStartLevel(1);
    ParseUartFrames();
    if (idleHigh.size() > m_packets.size() || (idleHigh.size() == m_packets.size() && m_firstLevel == 1)) {
        m_packets = std::move(idleHigh);
        UseStartLevel(0);
    }
    return 0;
}

void UartProtocolDecode::UseStartLevel(int16_t level)
{
    m_startLevel = level;
    m_parse.levelTextA = level == 0 ? "1" : "0";  // idle text
    m_parse.levelTextB = level == 0 ? "0" : "1";  // start text
}

bool UartProtocolDecode::StartsCharacter(std::size_t k) const
{
    const int16_t before = k == 0 ? m_firstLevel : m_bitRuns[k - 1].level;
    return m_bitRuns[k].level == m_startLevel && before != m_startLevel;
}

bool UartProtocolDecode::IsBitUsable(int32_t i)
{
    if (m_startLevel < 0 || i < 0 || i >= m_bitCount) {
        return false;
    }
    // A start bit follows the idle level: a change from idle into the start level. The first
    // bit qualifies when the capture starts at the idle level (too briefly, perhaps, to give
    // a bit of its own); a capture that starts at the start level starts inside a character.
    const std::size_t k = RunOf(i);
    return m_bitRuns[k].firstBit == i && StartsCharacter(k);
}

int32_t UartProtocolDecode::NextUsableBit(int32_t from)
{
    if (m_startLevel >= 0 && from < m_bitCount) {
        for (std::size_t k = from <= 0 ? 0 : RunOf(from); k < m_bitRuns.size(); ++k) {
            if (m_bitRuns[k].firstBit >= from && StartsCharacter(k)) {
                return m_bitRuns[k].firstBit;
            }
        }
    }
    return m_bitCount;
}

int64_t UartProtocolDecode::MatchUartFrame(std::size_t k)
{
    // The frame must fit with at least one bit after it.
    const int32_t parityWidth = m_settings.parity == 0 ? 0 : 1;
    const int32_t total = 1 + m_dataBits + parityWidth + m_stopBits;
    const int32_t start = m_bitRuns[k].firstBit;
    if (static_cast<int64_t>(start) + total >= m_bitCount) {
        return -1;
    }
    // The frame's levels from the runs it touches.
    char text[24];  // at most 1 + 8 + 1 + 2 bits, and the room FillLevelChars writes on into
    std::size_t q = k;
    for (int32_t filled = 0;;) {
        const LevelRun& r = m_bitRuns[q];
        const int32_t take = std::min(r.bits, total - filled);
        FillLevelChars(text + filled, static_cast<std::size_t>(take), r.level);
        filled += take;
        if (filled == total) {
            break;
        }
        ++q;
    }
    // The field rules on the levels: the start bit at the start level, every stop bit at the
    // idle level, and the parity bit as the parity setting demands.
    const char idle = m_parse.levelTextA[0];
    const char startChar = m_parse.levelTextB[0];
    const int32_t parityAt = 1 + m_dataBits;
    const int32_t stopAt = parityAt + parityWidth;
    if (text[0] != startChar) {
        return -1;
    }
    for (int32_t b = 0; b < m_stopBits; ++b) {
        if (text[stopAt + b] != idle) {
            return -1;
        }
    }
    if (parityWidth != 0) {
        const auto ones = std::count(text + 1, text + parityAt, idle);  // the logical ones
        char want = 0;
        switch (m_settings.parity) {
        case 1: want = ones % 2 == 0 ? startChar : idle; break;
        case 2: want = ones % 2 == 1 ? startChar : idle; break;
        case 3: want = idle; break;
        case 4: want = startChar; break;
        default: break;  // a parity bit that is not checked
        }
        if (want != 0 && text[parityAt] != want) {
            return -1;
        }
    }
    // Matched: write the fields of the frame format in order (zero-width fields are skipped).
    int32_t at = 0;
    for (const auto& defPtr : m_formats[0]) {
        const int32_t w = defPtr->bitWidth;
        if (w == 0) {
            continue;
        }
        WriteBitField(defPtr->name, std::string_view(text + at, static_cast<std::size_t>(w)), m_invert, m_bitOrder);
        at += w;
    }
    m_frameEnd = start + total;
    return static_cast<int64_t>(q);
}

void UartProtocolDecode::ParseUartFrames()
{
    // Frames do not overlap: no more of them than the bits hold.
    const int32_t frameBits = 1 + m_dataBits + (m_settings.parity == 0 ? 0 : 1) + m_stopBits;
    m_packets.ExpectPackets(static_cast<std::size_t>(m_bitCount) / static_cast<std::size_t>(std::max(frameBits, 1)));
    if (m_startLevel < 0) {
        return;
    }
    // A character starts at the first bit of a run (see StartsCharacter); after a character
    // the search goes on at the bit after it, after a failed one at the next run.
    int32_t packet = 0;
    int32_t from = 0;
    const std::size_t runs = m_bitRuns.size();
    for (std::size_t k = 0; k < runs; ++k) {
        const LevelRun& r = m_bitRuns[k];
        if (r.firstBit < from || !StartsCharacter(k)) {
            continue;
        }
        if (static_cast<int64_t>(r.firstBit) + frameBits >= m_bitCount) {
            break;  // neither this frame nor any later one fits
        }
        const int64_t last = MatchUartFrame(k);
        if (last < 0) {
            continue;
        }
        const LevelRun& end = m_bitRuns[static_cast<std::size_t>(last)];
        WriteTimeField("Start Time", RunBitTime(r, r.firstBit, m_rate, m_period));
        WriteTimeField("End Time", RunBitTime(end, m_frameEnd - 1, m_rate, m_period));
        EndPacket(packet++);
        from = m_frameEnd;
        k = static_cast<std::size_t>(last);  // the run of the last stop bit starts nothing
    }
}

}  // namespace Tessaryn
