#include "decode/WireProtocolDecode.h"

#include "decode/BitText.h"

namespace Tessaryn {

namespace {
constexpr double kResetSeconds = 0.00048;
constexpr double kResponseSeconds = 0.00024;
constexpr double kOneBitSeconds = 0.00003;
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
    std::string data;
    double startTime = 0.0;
    double endTime = 0.0;
    int32_t counter = 0;
    bool afterReset = false;
    for (std::size_t c = 0; c + 1 < m_edges.size(); ++c) {
        if (m_edges[c].kind != EDGE_FALLING) {
            continue;
        }
        // Pulse length from the sample indexes: exact at the class limits.
        const double d = (static_cast<double>(m_edges[c + 1].sampleIndex) - m_edges[c].sampleIndex) / sr;
        const double tc = m_edges[c].sampleIndex / sr;
        const double tn = m_edges[c + 1].sampleIndex / sr;
        if (d >= kResetSeconds) {
            if (!data.empty()) {
                FinishPacket(data, startTime, endTime, counter);
                data.clear();
            }
            startTime = tc;
            endTime = tn;
            AddTextField("Reset", FormatTimeText(d));
            afterReset = true;
        } else if (d <= kResponseSeconds && afterReset) {
            endTime = tn;
            AddTextField("Reponse", FormatTimeText(d));
            afterReset = false;
        } else {
            data.push_back(d < kOneBitSeconds ? '1' : '0');
            endTime = tn;
            afterReset = false;
        }
    }
    if (!data.empty()) {
        FinishPacket(data, startTime, endTime, counter);
    }
    m_packet.clear();
    return 0;
}

}  // namespace Tessaryn
