/*
 * Takes over the memory of four kept working lists on construction and hands it back on
 * destruction, so that another decoder can reuse it. In between, it holds its own copy of the
 * channel source and turns it into line bits.
 */
#include "decode/BusProtocolDecoder.h"

#include "decode/KeptLists.h"

namespace Tessaryn {

CBusProtocolDecoder::CBusProtocolDecoder(int32_t sampleRate) : m_sampleRate(sampleRate)
{
    TakeKeptList(m_edges);
    TakeKeptList(m_bits);
    TakeKeptList(m_bitRuns);
    TakeKeptList(m_bitChars);
}

CBusProtocolDecoder::~CBusProtocolDecoder()
{
    CBusProtocolDecoder::Clear();
    KeepList(m_edges, kKeptListBytes);
    KeepList(m_bits, kKeptListBytes);
    KeepList(m_bitRuns, kKeptListBytes);
    KeepList(m_bitChars, kKeptListBytes);
}

void CBusProtocolDecoder::Clear()
{
    m_formats.clear();
    m_edges.clear();
    m_bits.clear();
    CBaseProtocolDecoder::Clear();
}

void CBusProtocolDecoder::SetSource(Decode::ChannelSource* source)
{
    // A null source leaves the earlier record in place, or the value-initialised one if none was
    // set.
    if (source != nullptr) {
        m_source = *source;
    }
}

void CBusProtocolDecoder::RecoverLineBits(float threshold1, bool useThreshold2, float threshold2, int32_t bitRate)
{
    RecoverTwoLevelBits(m_source, threshold1, useThreshold2, threshold2, bitRate, m_bits, m_sampleRate);
}

}  // namespace Tessaryn
