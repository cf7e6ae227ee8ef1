// The USB decoder's line-state list, SYNC match, NRZI and bit-stuffing reading and bit
// times against a plain bit-by-bit reading of the same line states, on fixed-seed streams
// of packets (valid and damaged), stuffing violations and stray states.
#include "decode/BitText.h"
#include "decode/UsbProtocolDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace Tessaryn {
namespace {

using State = USBProtocolDecode::LineState;
constexpr State kSE0 = USBProtocolDecode::LINE_SE0;
constexpr State kK = USBProtocolDecode::LINE_K;
constexpr State kJ = USBProtocolDecode::LINE_J;
constexpr State kSE1 = USBProtocolDecode::LINE_SE1;
constexpr int32_t kSamplesPerBit = 8;
constexpr int32_t kSampleRate = 96000000;
constexpr int32_t kBitRate = 12000000;

struct Field {
    std::string name;
    std::string text;
    bool operator==(const Field&) const = default;
};

// Bit by bit, as the line states read: a bit is the NRZI value of a J or K after the state
// before it (a J before the first); SE0 ends a read, SE1 fails it; after six equal bits in
// a row the count starts again, and after six 1s the next line state is skipped.
class PlainReader {
public:
    // runSample: for each line state, the sample where its run of equal states starts.
    PlainReader(const std::vector<State>& st, const std::vector<int32_t>& runSample)
        : m_st(st), m_runSample(runSample), m_n(static_cast<int32_t>(st.size()))
    {
    }

    std::vector<std::vector<Field>> Packets()
    {
        std::vector<std::vector<Field>> out;
        for (int32_t i = 0; i < m_n;) {
            std::vector<Field> fields;
            if (m_st[static_cast<std::size_t>(i)] == kK && ReadPacket(i, fields)) {
                const int32_t last = std::clamp(m_pos - 1, 0, m_n - 1);
                fields.push_back({"Start Time", FormatTimeText(BitTime(i))});
                fields.push_back({"End Time", FormatTimeText(BitTime(last))});
                out.push_back(fields);
                i = std::max(m_pos, i + 1);
            } else {
                ++i;
            }
        }
        return out;
    }

private:
    // The bit clock restarts at every change of state.
    double BitTime(int32_t bit) const
    {
        int32_t first = bit;
        while (first > 0 && m_st[static_cast<std::size_t>(first) - 1] == m_st[static_cast<std::size_t>(bit)]) {
            --first;
        }
        return m_runSample[static_cast<std::size_t>(bit)] / static_cast<double>(kSampleRate) +
               static_cast<double>(bit - first) * (1.0 / kBitRate);
    }

    int Bit(int32_t k) const
    {
        const State s = m_st[static_cast<std::size_t>(k)];
        if (s != kJ && s != kK) {
            return -1;
        }
        const bool prevJ = k == 0 || m_st[static_cast<std::size_t>(k) - 1] == kJ;
        return (s == kJ) == prevJ ? 1 : 0;
    }

    bool Read(int wanted, std::string& bits)
    {
        bits.clear();
        while ((wanted < 0 || static_cast<int>(bits.size()) < wanted) && m_pos < m_n) {
            if (m_run == 6) {
                m_run = 0;
                if (m_runBit == 1 && ++m_pos >= m_n) {
                    return false;
                }
            }
            if (m_st[static_cast<std::size_t>(m_pos)] == kSE0) {
                break;
            }
            const int b = Bit(m_pos);
            if (b < 0) {
                return false;
            }
            bits += b == 1 ? '1' : '0';
            m_run = m_run > 0 && b == m_runBit ? m_run + 1 : 1;
            m_runBit = b;
            ++m_pos;
        }
        return true;
    }

    static std::string Ordered(std::string bits)
    {
        ReverseBitsPerByteInPlace(bits);
        return bits;
    }

    bool ReadPacket(int32_t i, std::vector<Field>& fields)
    {
        m_pos = i;
        m_run = 0;
        std::string sync;
        std::string pid;
        std::string rest;
        if (!Read(8, sync) || sync != "00000001" || !Read(8, pid) || pid.size() != 8) {
            return false;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            if (pid[k] == pid[k + 4]) {
                return false;
            }
        }
        fields = {{"SYNC", sync}, {"PID", Ordered(pid)}};
        const int type = (pid[0] - '0') | (pid[1] - '0') << 1 | (pid[2] - '0') << 2 | (pid[3] - '0') << 3;
        if (type == 1 || type == 5 || type == 9 || type == 13) {
            if (!Read(-1, rest) || rest.size() != 16 || !USBProtocolDecode::Crc5Matches(rest)) {
                return false;
            }
            if (type == 5) {
                fields.push_back({"Frame", Ordered(rest.substr(0, 11))});
            } else {
                fields.push_back({"ADDR", Ordered(rest.substr(0, 7))});
                fields.push_back({"EndPoint", Ordered(rest.substr(7, 4))});
            }
            fields.push_back({"CRC5", Ordered(rest.substr(11, 5))});
        } else if ((type & 3) == 3) {
            if (!Read(-1, rest) || rest.size() % 8 != 0 || rest.size() < 16) {
                return false;
            }
            fields.push_back({"DATA", Ordered(rest.substr(0, rest.size() - 16))});
            fields.push_back({"CRC16", Ordered(rest.substr(rest.size() - 16))});
        }
        return m_pos >= m_n || m_st[static_cast<std::size_t>(m_pos)] == kSE0;
    }

    const std::vector<State>& m_st;
    const std::vector<int32_t>& m_runSample;
    int32_t m_n;
    int32_t m_pos = 0;
    int32_t m_run = 0;
    int m_runBit = 0;
};

// Line states of random traffic: packets with and without stuffing, cut short or ended
// badly, and stray states between them.
class StreamMaker {
public:
    explicit StreamMaker(uint32_t seed) : m_rng(seed) {}

    std::vector<State> Make()
    {
        m_st.assign(1 + m_rng() % 3, kJ);
        const int segments = 1 + static_cast<int>(m_rng() % 12);
        for (int s = 0; s < segments; ++s) {
            switch (m_rng() % 6) {
            case 0:
                Put(m_rng() % 4 == 0 ? kSE0 : kJ, 1 + static_cast<int>(m_rng() % 5));
                break;
            case 1:
                for (int k = static_cast<int>(m_rng() % 20); k > 0; --k) {
                    const uint32_t w = m_rng() % 10;
                    Put(w < 4 ? kJ : (w < 8 ? kK : (w < 9 ? kSE0 : kSE1)), 1);
                }
                break;
            default:
                Packet();
                break;
            }
        }
        Put(kJ, 2);
        return m_st;
    }

private:
    void Put(State s, int count) { m_st.insert(m_st.end(), static_cast<std::size_t>(count), s); }

    // NRZI: a 0 changes between J and K, a 1 keeps the state; with stuffing, a 0 after six 1s.
    void PutBits(const std::string& bits, bool stuff)
    {
        State level = m_st.back() == kK ? kK : kJ;
        int ones = 0;
        for (char c : bits) {
            if (c == '0') {
                level = level == kJ ? kK : kJ;
            }
            m_st.push_back(level);
            ones = c == '1' ? ones + 1 : 0;
            if (stuff && ones == 6) {
                level = level == kJ ? kK : kJ;
                m_st.push_back(level);
                ones = 0;
            }
        }
    }

    std::string RandomBits(std::size_t count, bool mostlyOnes)
    {
        std::string bits;
        for (std::size_t k = 0; k < count; ++k) {
            bits += (mostlyOnes ? m_rng() % 8 != 0 : m_rng() % 2 != 0) ? '1' : '0';
        }
        return bits;
    }

    void Packet()
    {
        if (m_st.back() != kJ && m_rng() % 4 != 0) {
            Put(kJ, 1);
        }
        const bool mostlyOnes = m_rng() % 3 == 0;
        const int type = static_cast<int>(m_rng() % 16);
        std::string bits = "00000001";
        for (int k = 0; k < 4; ++k) {
            bits += ((type >> k) & 1) != 0 ? '1' : '0';
        }
        for (int k = 0; k < 4; ++k) {
            bits += ((type >> k) & 1) != 0 ? '0' : '1';
        }
        if (m_rng() % 8 == 0) {
            bits[8 + m_rng() % 8] ^= 1;  // a broken PID check
        }
        if (m_rng() % 2 == 0) {
            // A token with a good CRC5 (now and then a bad one).
            std::string field = RandomBits(11, mostlyOnes);
            std::string crc;
            for (uint32_t c = 0; c < 32; ++c) {
                crc.clear();
                for (int k = 4; k >= 0; --k) {
                    crc += ((c >> k) & 1u) != 0 ? '1' : '0';
                }
                if (USBProtocolDecode::Crc5Matches(field + crc)) {
                    break;
                }
            }
            bits += field + crc;
            if (m_rng() % 8 == 0) {
                bits[bits.size() - 1] ^= 1;
            }
        } else {
            bits += RandomBits(m_rng() % 5 == 0 ? m_rng() % 40 : 8 * (2 + m_rng() % 5), mostlyOnes);
        }
        if (m_rng() % 6 == 0) {
            bits.resize(m_rng() % bits.size());  // cut short
        }
        PutBits(bits, m_rng() % 5 != 0);
        const uint32_t end = m_rng() % 8;
        if (end < 5) {
            Put(kSE0, 2);
            Put(kJ, 1);
        } else if (end == 5) {
            Put(kSE1, 1);
        }
    }

    std::mt19937 m_rng;
    std::vector<State> m_st;
};

// The two lines of the stream: each run of equal states a whole number of bit times long,
// give or take two samples (so that the bit clock's restart at each run shows in the times).
struct Rendered {
    std::vector<float> dPlus;
    std::vector<float> dMinus;
    std::vector<int32_t> runSample;  // per state: the sample where its run starts
};

Rendered Render(const std::vector<State>& states, std::mt19937& rng)
{
    Rendered r;
    for (std::size_t i = 0; i < states.size();) {
        std::size_t end = i;
        while (end < states.size() && states[end] == states[i]) {
            ++end;
        }
        const auto start = static_cast<int32_t>(r.dPlus.size());
        r.runSample.insert(r.runSample.end(), end - i, start);
        const auto samples = static_cast<std::size_t>(kSamplesPerBit * static_cast<int32_t>(end - i) - 2 +
                                                      static_cast<int32_t>(rng() % 5));
        r.dPlus.insert(r.dPlus.end(), samples, (states[i] & 2) != 0 ? 3.3f : 0.0f);
        r.dMinus.insert(r.dMinus.end(), samples, (states[i] & 1) != 0 ? 3.3f : 0.0f);
        i = end;
    }
    return r;
}

// The decoder's packets (name and bit text of each field) and its line-state list.
std::vector<std::vector<Field>> FastPackets(const Rendered& lines, std::vector<State>& readStates)
{
    UsbDecodeSettings settings;
    settings.bitRate = kBitRate;
    settings.lineA = {0, 1.65f, 0, {}, 0.0f};
    settings.lineB = {1, 1.65f, 0, {}, 0.0f};
    USBProtocolDecode d(kSampleRate, settings);
    Decode::ChannelSource a{lines.dPlus.data(), static_cast<int32_t>(lines.dPlus.size()), 1, 0};
    Decode::ChannelSource b{lines.dMinus.data(), static_cast<int32_t>(lines.dMinus.size()), 1, 0};
    d.SetTwoSources(&a, &b);
    d.Decode();
    readStates = d.LineStates();
    std::vector<std::vector<Field>> out;
    for (const auto& [number, packet] : d.TakePackets()) {
        std::vector<Field>& fields = out.emplace_back();
        for (const DecodedFieldView f : packet) {
            fields.push_back({std::string(f.name), std::string(f.bitText)});
        }
    }
    return out;
}

TEST(UsbBitReading, SameStatesFieldsAndTimesAsAPlainBitByBitReading)
{
    StreamMaker maker(2024);
    std::mt19937 rng(11);
    std::size_t packets = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<State> states = maker.Make();
        const Rendered lines = Render(states, rng);
        std::vector<State> read;
        const auto fast = FastPackets(lines, read);
        // Every run lasts whole bit times give or take a quarter: the decoder's list is the
        // stream itself (the last run ends one sample early and still makes its bits).
        ASSERT_EQ(read, states) << round;
        const auto plain = PlainReader(states, lines.runSample).Packets();
        ASSERT_EQ(fast, plain) << round;
        packets += plain.size();
    }
    EXPECT_GT(packets, 1000u);  // the streams hold packets worth reading
}

}  // namespace
}  // namespace Tessaryn
