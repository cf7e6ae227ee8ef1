#pragma once
// Base of every serial decoder: parse data, the run list of bit stuffing, the packet being
// built and the finished packets, and the shared frame machinery of the frame-format
// decoders (field reading, frame-type matching, frame matching, frame search).
#include "decode/DecodedPacket.h"
#include "decode/SignalEdges.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaryn {

struct FieldValueName {
    std::string name;
    int32_t width = 0;
    std::string expected;
};

// One field of a frame format.
struct FrameFieldDef {
    std::string name;
    int32_t bitWidth = 0;  // -1: the width comes from the length field
    bool destuff = false;
    std::string expectedValue;  // identifies the frame type on the discriminating field
    std::string lengthField;    // name of an earlier field that gives this field's width
    std::string extraText;      // read by no shared operation
    int32_t bitOffset = 0;      // first bit of the field from the frame start, after destuffing
    std::vector<FieldValueName> valueNames;
    bool composite = false;
    bool repeatUseA = false;
    int32_t repeatCount = 0;
    bool repeatMustEqual = false;
    int32_t minLength = 0;
    int32_t maxLength = 0;
};

// The value record most frame-format decoders build their fields from.
struct FrameFieldValues {
    std::string name;
    int32_t bitWidth = 0;
    bool destuff = false;
    std::string expectedValue;
    std::string lengthField;
    std::string extraText;
    int32_t bitOffset = 0;
    bool repeatUseA = false;
    int32_t repeatCount = 0;
    bool repeatMustEqual = false;
};
std::unique_ptr<FrameFieldDef> MakeFrameFieldDef(const FrameFieldValues& v);

// The ordered, owned fields of one frame type.
using FrameFormat = std::vector<std::unique_ptr<FrameFieldDef>>;

// The bits read since the last stuff bit (the run list of bit stuffing): only how many there
// are and the levels of the first and the last are ever consulted.
struct BitRun {
    std::size_t length = 0;
    int16_t first = 0;
    int16_t last = 0;

    // Adds a bit; with resetOnLevelChange, a bit of another level than the run's first
    // starts the run anew.
    [[gnu::always_inline]] void Push(int16_t level, bool resetOnLevelChange)
    {
        if (length > 0 && resetOnLevelChange && first != level) {
            length = 0;
        }
        if (length == 0) {
            first = level;
        }
        ++length;
        last = level;
    }
};

struct BitParseState {
    int32_t mode = 1;
    int32_t startLevel = 0;  // 1: level 1 starts a frame, 2: level 0, other: none
    int32_t skipCount = 0;
    std::string bitText;
    float threshold1 = 0.0f;
    float threshold2 = 0.0f;
    int32_t runLimit = 0;    // equal bits after which a stuff bit follows; 0 disables
    int32_t skipLength = 0;  // bit records skipped when a stuff bit is removed
    bool resetOnLevelChange = false;
    std::string levelTextA = "1";
    std::string levelTextB = "0";
};

// Writes `count` characters of a bit level ('1' for a level other than 0, else '0') eight at
// a time: up to seven characters past them are written too, so the caller leaves that room.
inline void FillLevelChars(char* out, std::size_t count, int16_t level)
{
    const uint64_t chars = level != 0 ? 0x3131313131313131u : 0x3030303030303030u;
    for (std::size_t b = 0; b < count; b += sizeof chars) {
        std::memcpy(out + b, &chars, sizeof chars);
    }
}

// Sentinel frame-type id: no frame starts here.
inline constexpr int32_t kNoFrameType = 3;

// Parse data of a decoder run.
class CParseBaseProtocol {
public:
    BitParseState m_parse;
    std::vector<EdgeRecord> m_edges;
    std::vector<BitRecord> m_bits;
    std::map<int32_t, FrameFormat> m_formats;  // frame-type id -> format
    int32_t m_frameEnd = 0;                    // first bit record after a matched frame
    int32_t m_lengthMode = 0;                  // FieldBitLength mode for length fields
    bool m_invert = false;                     // AddBitField inversion of matched fields
    int32_t m_bitOrder = 1;                    // AddBitField bit order of matched fields
};

class CBaseProtocolDecoder : public CParseBaseProtocol {
public:
    CBaseProtocolDecoder() = default;
    CBaseProtocolDecoder(const CBaseProtocolDecoder&) = delete;
    CBaseProtocolDecoder& operator=(const CBaseProtocolDecoder&) = delete;
    virtual ~CBaseProtocolDecoder();

    virtual int32_t Decode() = 0;
    virtual void Clear();
    virtual void SetThreeSources(Decode::ChannelSource*, Decode::ChannelSource*, Decode::ChannelSource*) {}
    virtual void SetTwoSources(Decode::ChannelSource*, Decode::ChannelSource*) {}
    virtual void SetSource(Decode::ChannelSource*) {}
    virtual bool IsBitUsable(int32_t /*bitIndex*/) { return true; }
    // The first bit from `from` on that IsBitUsable accepts, or the bit count. Decoders with
    // a simple rule scan for it without a call per bit.
    virtual int32_t NextUsableBit(int32_t from);
    virtual bool MatchesRepeatedBits(std::string_view bits, int32_t count, bool useA,
                                     bool mustEqual, const std::string& levelA,
                                     const std::string& levelB);
    // Frame formats: empty for decoders without them.
    virtual void BuildFrameFormat(int32_t /*frameType*/) {}
    // The decoder's own check of a matched frame (CRC and the like); true in the base.
    virtual bool CheckFrame(int32_t /*frameType*/) { return true; }
    // Writes the fields MatchFrameAt read into the open packet, each as AddBitField would make
    // it (decoders that combine fields override it).
    virtual void WriteFrameFields();

    // Parse operations.
    void PushRunBit(int16_t level, bool resetOnLevelChange) { m_run.Push(level, resetOnLevelChange); }
    static int32_t FieldBitLength(std::string_view bits, int32_t mode);
    // Fields of the packet being built (m_packet), for decoders that read or change a packet's
    // fields before they commit it.
    void AddBitField(std::string_view name, std::string bits, bool invert, int32_t bitOrder);
    void AddTextField(std::string_view name, std::string_view value);
    // The same texts written straight into the packets' open packet, for decoders whose fields
    // never change once added: no working copy. The open packet ends with EndPacket or
    // m_packets.DropPacket().
    void WriteBitField(std::string_view name, std::string_view bits, bool invert, int32_t bitOrder);
    void WriteTextField(std::string_view name, std::string_view value) { m_packets.AddTextField(name, value); }
    // A text-only field of FormatTimeText(seconds).
    void WriteTimeField(std::string_view name, double seconds);
    void EndPacket(int32_t packetNumber) { m_packets.EndPacket(packetNumber); }
    void MergeExtendedId(int32_t mode);
    void CommitPacket(int32_t packetNumber);
    // The packets; a packet a decoder left open (its run ended inside it) is none.
    DecodedPackets TakePackets() const
    {
        DecodedPackets packets = m_packets;
        packets.DropPacket();
        return packets;
    }
    // Moves the packets out (the runners' way: the decoder ends right after).
    DecodedPackets ReleasePackets()
    {
        m_packets.DropPacket();
        return std::move(m_packets);
    }
    const DecodedPackets& Packets() const { return m_packets; }

    // Shared frame machinery over the bit characters (m_bitChars, laid out from m_bitRuns).
    std::string ReadFieldBits(int32_t start, int32_t wanted, bool destuff, int32_t* nextIndex);
    // The same, appending the bits to `out`: the count appended (none when ReadFieldBits gives
    // an empty text).
    std::size_t AppendFieldBits(int32_t start, int32_t wanted, bool destuff, int32_t* nextIndex, std::string& out);
    // AppendFieldBits' destuffing, a bit at a time under any stuffing rule, or a stretch of
    // equal bits at a time under CAN's (a level change restarts the run, one stuff bit, runs
    // of two bits or more): both give the same bits, end and run for those.
    std::size_t AppendDestuffedBitByBit(int32_t start, int32_t wanted, int32_t* nextIndex, std::string& out);
    std::size_t AppendDestuffedByRuns(int32_t start, int32_t wanted, int32_t* nextIndex, std::string& out);
    int32_t MatchFrameType(int32_t start);
    bool MatchFrameAt(int32_t frameType, int32_t start);
    void ParseFrames();

protected:
    std::vector<int32_t> m_frameTypes;
    // The bits as runs of equal level, for the frame machines that read runs instead of a
    // record per bit: the runs in bit order (none without a bit), the bit count, and the rates
    // of the bits' times (RunBitTime).
    std::vector<LevelRun> m_bitRuns;
    int32_t m_bitCount = 0;
    double m_rate = 0.0;    // samples per second
    double m_period = 0.0;  // seconds per bit
    // The bits of m_bitRuns one character each ('0' or '1'): what the field reader reads.
    std::vector<char> m_bitChars;

    // Fills m_bitRuns from a two-level line (RecoverTwoLevelRuns) and sets the count and rates.
    void RecoverRuns(const Decode::ChannelSource& src, float threshold1, bool useThreshold2, float threshold2,
                     int32_t bitRate, int32_t sampleRate);
    // Sets the count and rates of the runs in m_bitRuns.
    void UseRuns(double sampleRate, double bitPeriod);
    // Lays the runs out as m_bitChars.
    void LayOutBitChars();
    // The run that holds bit `bit` (0 <= bit < m_bitCount).
    std::size_t RunOf(int32_t bit) const;
    mutable std::size_t m_lastRun = 0;  // RunOf's last answer, where its next search starts
    double BitTime(int32_t bit) const { return RunBitTime(m_bitRuns[RunOf(bit)], bit, m_rate, m_period); }
    // Bit i has `level` and is the first of its level: the first bit of a run whose level the
    // run before it does not have (bit 0 counts when it has the level).
    bool IsLevelStart(int32_t i, int16_t level) const;
    // The first such bit from `from` on, or the bit count.
    int32_t NextLevelStart(int32_t from, int16_t level) const;

    // Equal bits read since the last stuff bit.
    BitRun m_run;
    // The packet being built: its list (and the memory of its short texts) is reused from
    // packet to packet; committing copies its texts into the packets.
    std::vector<DecodedField> m_packet;
    DecodedPackets m_packets;

    // Adds the packet being built to the packets under n (an existing number keeps its
    // packet) and leaves the packet being built empty.
    void CommitPacketAndClear(int32_t packetNumber);

    void ClearRunList() { m_run = BitRun{}; }
    // A field of the frame MatchFrameAt read last: where its bits are in m_frameBits.
    struct ReadFrameField {
        const FrameFieldDef* def;
        std::size_t begin;
        std::size_t size;
    };
    // The frame MatchFrameAt read last: the raw bits of its fields one after another, and the
    // fields. Packets are written from them only once the frame is checked.
    std::string m_frameBits;
    std::vector<ReadFrameField> m_frameFields;
    std::string_view FrameFieldBits(const ReadFrameField& f) const
    {
        return std::string_view(m_frameBits).substr(f.begin, f.size);
    }

private:
    // The end of a destuffing read: the run goes back, and a failed read leaves the text as
    // it was and gives nothing; else the text keeps the bits produced and the read ends at next.
    std::size_t EndDestuffedRead(const BitRun& run, bool failed, std::size_t was, std::size_t produced, int32_t next,
                                 int32_t* nextIndex, std::string& text);
    // The texts of a bit field: bits reordered in place, the inverted bits when asked, the hex.
    static void MakeBitTexts(std::string& bits, bool invert, int32_t bitOrder, std::string& inverted,
                             std::string& hex);
};

}  // namespace Tessaryn
