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
    TakeKeptList(m_edges);
    TakeKeptList(m_bits);
}

UartProtocolDecode::~UartProtocolDecode()
{
    UartProtocolDecode::Clear();
    KeepList(m_edges, kKeptListBytes);
    KeepList(m_bits, kKeptListBytes);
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

    RecoverTwoLevelBits(m_source, m_settings.threshold1, m_settings.useThreshold2 != 0, m_settings.threshold2,
                        m_settings.bitRate, m_bits, m_sampleRate);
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

bool UartProtocolDecode::IsBitUsable(int32_t i)
{
    if (m_startLevel < 0 || i < 0 || i >= static_cast<int32_t>(m_bits.size())) {
        return false;
    }
    // A start bit follows the idle level: a change from idle into the start level. The first
    // bit qualifies when the capture starts at the idle level (too briefly, perhaps, to give
    // a bit of its own); a capture that starts at the start level starts inside a character.
    const int16_t before = i == 0 ? m_firstLevel : m_bits[static_cast<std::size_t>(i) - 1].level;
    return m_bits[static_cast<std::size_t>(i)].level == m_startLevel && before != m_startLevel;
}

int32_t UartProtocolDecode::NextUsableBit(int32_t from)
{
    const int32_t n = static_cast<int32_t>(m_bits.size());
    if (m_startLevel < 0) {
        return n;
    }
    from = std::max(from, 0);
    if (from == 0 && IsBitUsable(0)) {
        return 0;
    }
    const BitRecord* bits = m_bits.data();
    for (int32_t i = std::max(from, 1); i < n; ++i) {
        if (bits[i].level == m_startLevel && bits[i - 1].level != m_startLevel) {
            return i;
        }
    }
    return n;
}

bool UartProtocolDecode::MatchUartFrame(int32_t start)
{
    // The field rules, checked on the bit levels first so that a failing candidate costs no
    // texts: the frame must fit with at least one bit record after it, the start bit must
    // be at the start level, every stop bit at the idle level, and the parity bit as the
    // parity setting demands.
    const int64_t n = static_cast<int64_t>(m_bits.size());
    const int32_t parityWidth = m_settings.parity == 0 ? 0 : 1;
    const int64_t total = 1 + m_dataBits + parityWidth + m_stopBits;
    if (static_cast<int64_t>(start) + total >= n) {
        return false;
    }
    const auto bitChar = [this](int64_t i) { return m_bits[static_cast<std::size_t>(i)].level != 0 ? '1' : '0'; };
    const char idle = m_parse.levelTextA[0];
    const char startChar = m_parse.levelTextB[0];
    if (bitChar(start) != startChar) {
        return false;
    }
    const int64_t dataAt = start + 1;
    const int64_t parityAt = dataAt + m_dataBits;
    const int64_t stopAt = parityAt + parityWidth;
    for (int64_t k = 0; k < m_stopBits; ++k) {
        if (bitChar(stopAt + k) != idle) {
            return false;
        }
    }
    if (parityWidth != 0) {
        int64_t ones = 0;  // data bits at the idle level (the logical ones)
        for (int64_t k = 0; k < m_dataBits; ++k) {
            ones += bitChar(dataAt + k) == idle ? 1 : 0;
        }
        char want = 0;
        switch (m_settings.parity) {
        case 1: want = ones % 2 == 0 ? startChar : idle; break;
        case 2: want = ones % 2 == 1 ? startChar : idle; break;
        case 3: want = idle; break;
        case 4: want = startChar; break;
        default: break;  // a parity bit that is not checked
        }
        if (want != 0 && bitChar(parityAt) != want) {
            return false;
        }
    }
    // Matched: write the fields of the frame format in order (zero-width fields are skipped).
    m_frameEnd = start;
    char text[16];  // a field is at most eight bits wide
    for (const auto& defPtr : m_formats[0]) {
        const int32_t w = defPtr->bitWidth;
        if (w == 0) {
            continue;
        }
        for (int32_t k = 0; k < w; ++k) {
            text[k] = bitChar(m_frameEnd + k);
        }
        m_frameEnd += w;
        WriteBitField(defPtr->name, std::string_view(text, static_cast<std::size_t>(w)), m_invert, m_bitOrder);
    }
    return true;
}

void UartProtocolDecode::ParseUartFrames()
{
    const int32_t n = static_cast<int32_t>(m_bits.size());
    // Frames do not overlap: no more of them than the bits hold.
    const int32_t frameBits = 1 + m_dataBits + (m_settings.parity == 0 ? 0 : 1) + m_stopBits;
    m_packets.ExpectPackets(static_cast<std::size_t>(n) / static_cast<std::size_t>(std::max(frameBits, 1)));
    int32_t packet = 0;
    int32_t i = 0;
    while (i < n) {
        i = NextUsableBit(i);
        if (i >= n) {
            break;
        }
        if (!MatchUartFrame(i)) {
            ++i;
            continue;
        }
        const int32_t last = std::clamp(m_frameEnd - 1, 0, n - 1);
        WriteTimeField("Start Time", m_bits[static_cast<std::size_t>(i)].time);
        WriteTimeField("End Time", m_bits[static_cast<std::size_t>(last)].time);
        EndPacket(packet++);
        i = std::max(m_frameEnd, i + 1);
    }
}

}  // namespace Tessaryn
