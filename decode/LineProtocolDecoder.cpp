/*
 * Holds up to four borrowed line sources, checks that the lines a decoder names can be walked with
 * one common index, and turns sample indices into time texts.
 */
#include "decode/LineProtocolDecoder.h"

namespace Tessaryn {

CLineProtocolDecoder::CLineProtocolDecoder(int32_t sampleRate)
    : m_sampleRate(sampleRate), m_nsPerSample(sampleRate > 0 ? 1e9 / sampleRate : 0.0)
{
}

void CLineProtocolDecoder::SetChannelSource(int32_t channel, const Decode::ChannelSource* source)
{
    if (channel >= 0 && channel < static_cast<int32_t>(m_channels.size())) {
        m_channels[static_cast<std::size_t>(channel)] = source;
    }
}

int32_t CLineProtocolDecoder::CommonSampleCount(std::initializer_list<int32_t> channels) const
{
    if (m_sampleRate <= 0) {
        return -1;
    }
    int32_t count = -1;
    for (int32_t ch : channels) {
        if (ch < 0 || ch >= static_cast<int32_t>(m_channels.size())) {
            return -1;
        }
        const Decode::ChannelSource* s = m_channels[static_cast<std::size_t>(ch)];
        if (s == nullptr || s->samples == nullptr || s->count < 0) {
            return -1;
        }
        // The first channel passes because count is still -1; each later one must match it. An
        // empty channel list ends with -1 as well.
        if (count >= 0 && s->count != count) {
            return -1;
        }
        count = s->count;
    }
    return count;
}

CLineProtocolDecoder::TimeText CLineProtocolDecoder::NsTimeText(int32_t sampleIndex) const
{
    TimeText t;
    // Sample 4 at 1,000,000 samples a second gives 1000 x 5 = 5000 ns.
    char* end = WriteNumberText(t.chars, m_nsPerSample * (static_cast<double>(sampleIndex) + 1.0));
    *end++ = 'n';
    *end++ = 's';
    t.size = static_cast<std::size_t>(end - t.chars);
    return t;
}

}  // namespace Tessaryn
