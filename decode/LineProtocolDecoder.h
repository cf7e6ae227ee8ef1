#pragma once
// Common part of the decoders that threshold several lines themselves (SPI, I2S, I2C):
// the four channel slots, the sample-count check and the nanosecond time texts.
#include "decode/BaseProtocolDecoder.h"
#include "decode/BitText.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Tessaryn {

class CLineProtocolDecoder : public CBaseProtocolDecoder {
public:
    explicit CLineProtocolDecoder(int32_t sampleRate);

    // Files the source of one channel number (0-3); other numbers are ignored.
    void SetChannelSource(int32_t channel, const Decode::ChannelSource* source);

protected:
    // The common sample count of the given channels: -1 when a channel number is outside
    // 0-3, a source is missing, the counts differ or the sample rate is not positive.
    int32_t CommonSampleCount(std::initializer_list<int32_t> channels) const;
    const float* Samples(int32_t channel) const { return m_channels[static_cast<std::size_t>(channel)]->samples; }
    // A time text in a buffer of its own, so that writing one into a packet allocates nothing.
    struct TimeText {
        char chars[kNumberTextSize + 2];
        std::size_t size;
        operator std::string_view() const { return std::string_view(chars, size); }
    };
    // DoubleToString(ns per sample x (index + 1)) + "ns".
    TimeText NsTimeText(int32_t sampleIndex) const;

    int32_t m_sampleRate;
    double m_nsPerSample;
    std::array<const Decode::ChannelSource*, 4> m_channels{};
};

}  // namespace Tessaryn
