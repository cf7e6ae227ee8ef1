#include "decode/BaseProtocolDecoder.h"

#include "decode/BitText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Tessaryn {

std::unique_ptr<FrameFieldDef> MakeFrameFieldDef(const FrameFieldValues& v)
{
    auto def = std::make_unique<FrameFieldDef>();
    def->name = v.name;
    def->bitWidth = v.bitWidth;
    def->destuff = v.destuff;
    def->expectedValue = v.expectedValue;
    def->lengthField = v.lengthField;
    def->extraText = v.extraText;
    def->bitOffset = v.bitOffset;
    def->repeatUseA = v.repeatUseA;
    def->repeatCount = v.repeatCount;
    def->repeatMustEqual = v.repeatMustEqual;
    return def;
}

CBaseProtocolDecoder::~CBaseProtocolDecoder()
{
    CBaseProtocolDecoder::Clear();
}

void CBaseProtocolDecoder::Clear()
{
    m_frameTypes.clear();
    m_bitRuns.clear();
    m_bitChars.clear();
    m_bitCount = 0;
    m_lastRun = 0;
    ClearRunList();
    m_packet.clear();
    m_packets.clear();
}

bool CBaseProtocolDecoder::MatchesRepeatedBits(std::string_view bits, int32_t count, bool useA,
                                               bool mustEqual, const std::string& levelA,
                                               const std::string& levelB)
{
    if (count <= 0) {
        return true;
    }
    // The first `count` characters of bits against `count` copies of the level text, compared
    // in place.
    const std::string& unit = useA ? levelA : levelB;
    const std::size_t headSize = std::min(bits.size(), static_cast<std::size_t>(count));
    bool equal = headSize == unit.size() * static_cast<std::size_t>(count);
    for (std::size_t i = 0; equal && i < headSize; ++i) {
        equal = bits[i] == unit[i % unit.size()];
    }
    return mustEqual ? equal : !equal;
}

int32_t CBaseProtocolDecoder::FieldBitLength(std::string_view bits, int32_t mode)
{
    static const char* const kDlc[8] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111"};
    switch (mode) {
    case 2:
    case 1: {
        // DLC coding; mode 1 reads the same coding on inverted bits.
        const std::string b = mode == 1 ? InvertBits(bits) : std::string(bits);
        if (b.size() != 4 || b.find_first_not_of("01") != std::string::npos) {
            return 0;
        }
        for (int32_t i = 0; i < 8; ++i) {
            if (b == kDlc[i]) {
                return 8 * i;
            }
        }
        return 64;
    }
    case 4: {
        const int32_t v = BitsToInt(0, static_cast<int32_t>(bits.size()) - 1, bits.data(),
                                    static_cast<int32_t>(bits.size()), true);
        const int64_t w = 16 * static_cast<int64_t>(v);
        return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    }
    case 3: {
        if (bits.size() < 6) {
            return 64;  // positions 4 and 5 are missing: "anything else"
        }
        const std::string_view two = bits.substr(4, 2);
        if (two == "00" || two == "10") {
            return 16;
        }
        return two == "01" ? 32 : 64;
    }
    default:
        return -1;
    }
}

void CBaseProtocolDecoder::MakeBitTexts(std::string& bits, bool invert, int32_t bitOrder, std::string& inverted,
                                        std::string& hex)
{
    if (bitOrder == 0) {
        ReverseBitsPerByteInPlace(bits);
    }
    if (invert) {
        inverted.assign(bits);
        InvertBitsInPlace(inverted);
        BitsToHex(inverted, hex);
    } else {
        inverted.clear();
        BitsToHex(bits, hex);
    }
}

void CBaseProtocolDecoder::AddBitField(std::string_view name, std::string bits, bool invert,
                                       int32_t bitOrder)
{
    DecodedField& f = m_packet.emplace_back();
    f.name.assign(name);
    f.bitText = std::move(bits);
    MakeBitTexts(f.bitText, invert, bitOrder, f.invertedText, f.hexText);
}

void CBaseProtocolDecoder::WriteBitField(std::string_view name, std::string_view bits, bool invert,
                                         int32_t bitOrder)
{
    m_packets.AddBitField(name, bits, invert, bitOrder == 0);
}

void CBaseProtocolDecoder::WriteTimeField(std::string_view name, double seconds)
{
    m_packets.AddTextFieldWrittenBy(name, kTimeTextRoom,
                                    [seconds](char* out, std::size_t room) { return WriteTimeText(seconds, out, room); });
}

void CBaseProtocolDecoder::AddTextField(std::string_view name, std::string_view value)
{
    DecodedField& f = m_packet.emplace_back();
    f.name.assign(name);
    f.bitText.assign(value);
    f.invertedText.assign(value);
    f.hexText.assign(value);
}

void CBaseProtocolDecoder::MergeExtendedId(int32_t mode)
{
    std::size_t id = 0;
    std::size_t ext = 0;
    for (std::size_t i = 1; i < m_packet.size(); ++i) {  // position 0 counts as not found
        if (m_packet[i].name == "ID") {
            id = i;
        } else if (m_packet[i].name == "ID EXT") {
            ext = i;
        }
    }
    if (id == 0 || ext == 0) {
        return;
    }
    DecodedField& f = m_packet[id];
    f.bitText += m_packet[ext].bitText;
    f.invertedText += m_packet[ext].invertedText;
    f.hexText = BitsToHex(mode == 1 ? f.invertedText : f.bitText);
}

void CBaseProtocolDecoder::CommitPacket(int32_t packetNumber)
{
    m_packets.Add(packetNumber, m_packet);  // an existing number keeps its packet
}

void CBaseProtocolDecoder::CommitPacketAndClear(int32_t packetNumber)
{
    m_packets.Add(packetNumber, m_packet);
    m_packet.clear();
}

void CBaseProtocolDecoder::RecoverRuns(const Decode::ChannelSource& src, float threshold1, bool useThreshold2,
                                       float threshold2, int32_t bitRate, int32_t sampleRate)
{
    RecoverTwoLevelRuns(src, threshold1, useThreshold2, threshold2, bitRate, m_bitRuns, sampleRate);
    UseRuns(static_cast<double>(sampleRate), bitRate > 0 ? 1.0 / bitRate : 0.0);
}

void CBaseProtocolDecoder::UseRuns(double sampleRate, double bitPeriod)
{
    m_bitCount = m_bitRuns.empty() ? 0 : m_bitRuns.back().firstBit + m_bitRuns.back().bits;
    m_rate = sampleRate;
    m_period = bitPeriod;
    m_lastRun = 0;
}

void CBaseProtocolDecoder::LayOutBitChars()
{
    // Runs are a few bits long: each is written eight characters at a time, the last store
    // running on into the next run's place (written over next) or into room left at the end.
    const auto count = static_cast<std::size_t>(m_bitCount);
    m_bitChars.resize(count + sizeof(uint64_t));
    char* out = m_bitChars.data();
    for (const LevelRun& r : m_bitRuns) {
        FillLevelChars(out + r.firstBit, static_cast<std::size_t>(r.bits), r.level);
    }
    m_bitChars.resize(count);
}

std::size_t CBaseProtocolDecoder::RunOf(int32_t bit) const
{
    // The frame machines look bits up mostly forward and close together: from the run found
    // last, steps that double until they pass the bit, then a binary search between the last
    // two (a bit before that run is searched for among the runs before it).
    const std::size_t n = m_bitRuns.size();
    std::size_t low = 0;
    std::size_t high = n;  // the runs in [low, high) hold the bit's run
    if (m_lastRun < n && m_bitRuns[m_lastRun].firstBit <= bit) {
        low = m_lastRun;
        for (std::size_t step = 1;; step *= 2) {
            const std::size_t probe = low + step;
            if (probe >= n) {
                break;
            }
            if (m_bitRuns[probe].firstBit > bit) {
                high = probe;
                break;
            }
            low = probe;
        }
    } else if (m_lastRun < n) {
        high = m_lastRun;
    }
    const auto after = std::upper_bound(m_bitRuns.begin() + static_cast<std::ptrdiff_t>(low),
                                        m_bitRuns.begin() + static_cast<std::ptrdiff_t>(high), bit,
                                        [](int32_t b, const LevelRun& r) { return b < r.firstBit; });
    return m_lastRun = static_cast<std::size_t>(after - m_bitRuns.begin()) - 1;
}

bool CBaseProtocolDecoder::IsLevelStart(int32_t i, int16_t level) const
{
    if (level < 0 || i < 0 || i >= m_bitCount) {
        return false;
    }
    const std::size_t k = RunOf(i);
    return m_bitRuns[k].firstBit == i && m_bitRuns[k].level == level && (k == 0 || m_bitRuns[k - 1].level != level);
}

int32_t CBaseProtocolDecoder::NextLevelStart(int32_t from, int16_t level) const
{
    if (level < 0 || from >= m_bitCount) {
        return m_bitCount;
    }
    std::size_t k = from <= 0 ? 0 : RunOf(from);
    if (m_bitRuns[k].firstBit < from) {
        ++k;  // the run began before `from`
    }
    for (; k < m_bitRuns.size(); ++k) {
        if (m_bitRuns[k].level == level && (k == 0 || m_bitRuns[k - 1].level != level)) {
            m_lastRun = k;  // the frame read next starts here
            return m_bitRuns[k].firstBit;
        }
    }
    return m_bitCount;
}

std::string CBaseProtocolDecoder::ReadFieldBits(int32_t start, int32_t wanted, bool destuff,
                                                int32_t* nextIndex)
{
    std::string text;
    AppendFieldBits(start, wanted, destuff, nextIndex, text);
    return text;
}

std::size_t CBaseProtocolDecoder::AppendFieldBits(int32_t start, int32_t wanted, bool destuff, int32_t* nextIndex,
                                                  std::string& text)
{
    const int64_t n = static_cast<int64_t>(m_bitChars.size());
    if (wanted <= 0 || start < 0 || start >= n) {
        return 0;
    }
    const bool stuffing = destuff && m_parse.runLimit > 0;
    if (!stuffing) {
        // The bits as they come, up to the end of the bits.
        const int64_t count = std::min<int64_t>(wanted, n - start);
        text.append(m_bitChars.data() + start, static_cast<std::size_t>(count));
        if (nextIndex != nullptr) {
            *nextIndex = static_cast<int32_t>(start + count);
        }
        return static_cast<std::size_t>(count);
    }
    // Destuffing. With bit stuffing as CAN has it (a level change starts the run anew, the
    // stuff bit is one bit) the runs are read a stretch of equal bits at a time.
    const bool byRuns = m_parse.resetOnLevelChange && m_parse.skipLength == 1 && m_parse.runLimit >= 2 &&
                        m_run.length <= static_cast<std::size_t>(m_parse.runLimit);
    return byRuns ? AppendDestuffedByRuns(start, wanted, nextIndex, text)
                  : AppendDestuffedBitByBit(start, wanted, nextIndex, text);
}

std::size_t CBaseProtocolDecoder::AppendDestuffedBitByBit(int32_t start, int32_t wanted, int32_t* nextIndex,
                                                          std::string& text)
{
    // After runLimit bits of the run a stuff bit is checked and skipped. The run is worked on
    // as a local and goes back on every way out; each bit read consumes at least one bit, so
    // the text never holds more than the bits left.
    const int64_t n = static_cast<int64_t>(m_bitChars.size());
    const std::size_t was = text.size();
    BitRun run = m_run;
    const bool resetOnLevelChange = m_parse.resetOnLevelChange;
    text.resize(was + static_cast<std::size_t>(std::min<int64_t>(wanted, n - start)));
    char* out = text.data() + was;
    std::size_t produced = 0;
    const char* bits = m_bitChars.data();
    const auto levelAt = [bits](int64_t at) { return static_cast<int16_t>(bits[at] - '0'); };
    const auto runLimit = static_cast<std::size_t>(m_parse.runLimit);
    const int32_t skip = std::max(m_parse.skipLength, 0);
    int64_t e = start;
    bool failed = false;
    for (;;) {
        if (run.length == runLimit) {
            run.length = 0;
            if (resetOnLevelChange) {
                if (e >= n || levelAt(e) == run.last) {
                    failed = true;  // a stuff bit must differ from the run
                    break;
                }
                run.Push(levelAt(e), true);
                e += skip;
            }
        }
        if (e >= n) {
            failed = true;
            break;
        }
        const int16_t level = levelAt(e);
        out[produced++] = bits[e];
        run.Push(level, resetOnLevelChange);
        if (static_cast<int32_t>(produced) >= wanted || e + 1 >= n) {
            break;
        }
        ++e;
    }
    return EndDestuffedRead(run, failed, was, produced, static_cast<int32_t>(e + 1), nextIndex, text);
}

std::size_t CBaseProtocolDecoder::AppendDestuffedByRuns(int32_t start, int32_t wanted, int32_t* nextIndex,
                                                        std::string& text)
{
    // The bit-by-bit rule a stretch at a time: from `at`, the bits up to the end of the line's
    // run all have its level, so they are taken at once, as many as the stuffing run has room
    // for (a full stuffing run is followed by a stuff bit of the other level, which starts the
    // next one) and as are still wanted. A stretch that ends the bits ends the read.
    const int32_t n = m_bitCount;
    const std::size_t was = text.size();
    BitRun run = m_run;
    const auto runLimit = static_cast<std::size_t>(m_parse.runLimit);
    const auto room = static_cast<std::size_t>(std::min(wanted, n - start));
    text.resize(was + room + sizeof(uint64_t));  // room for the last stretch's whole stores
    char* out = text.data() + was;
    std::size_t produced = 0;
    std::size_t k = RunOf(start);
    int32_t at = start;
    bool failed = false;
    for (;;) {
        while (at >= m_bitRuns[k].firstBit + m_bitRuns[k].bits && k + 1 < m_bitRuns.size()) {
            ++k;
        }
        if (run.length == runLimit) {
            run.length = 0;
            if (at >= n || m_bitRuns[k].level == run.last) {
                failed = true;  // a stuff bit must differ from the run
                break;
            }
            run.Push(m_bitRuns[k].level, true);
            if (++at >= n) {
                failed = true;
                break;
            }
            continue;
        }
        if (at >= n) {
            failed = true;
            break;
        }
        const LevelRun& r = m_bitRuns[k];
        if (run.length > 0 && run.first != r.level) {
            run.length = 0;
        }
        if (run.length == 0) {
            run.first = r.level;
        }
        const auto take = std::min({static_cast<std::size_t>(r.firstBit + r.bits - at), runLimit - run.length,
                                    static_cast<std::size_t>(wanted) - produced});
        FillLevelChars(out + produced, take, r.level);
        produced += take;
        run.length += take;
        run.last = r.level;
        at += static_cast<int32_t>(take);
        if (produced >= static_cast<std::size_t>(wanted) || at >= n) {
            break;
        }
    }
    return EndDestuffedRead(run, failed, was, produced, at, nextIndex, text);
}

std::size_t CBaseProtocolDecoder::EndDestuffedRead(const BitRun& run, bool failed, std::size_t was,
                                                   std::size_t produced, int32_t next, int32_t* nextIndex,
                                                   std::string& text)
{
    m_run = run;
    if (failed) {
        text.resize(was);
        return 0;
    }
    text.resize(was + produced);
    if (nextIndex != nullptr) {
        *nextIndex = next;
    }
    return produced;
}

int32_t CBaseProtocolDecoder::MatchFrameType(int32_t start)
{
    // Types whose discriminating field ends at the same bit read the same text: it is read
    // once (the run list ends in the same state either way).
    std::string text;
    int32_t readWant = -1;
    bool readDestuff = false;
    for (int32_t id : m_frameTypes) {
        auto it = m_formats.find(id);
        if (it == m_formats.end() || it->second.size() < 4) {
            continue;  // no discriminating field: this type cannot be recognised
        }
        const FrameFieldDef& f = *it->second[3];
        if (f.bitOffset < 0 || f.bitWidth <= 0) {
            continue;
        }
        const int64_t want64 = static_cast<int64_t>(f.bitOffset) + f.bitWidth;
        if (want64 > static_cast<int64_t>(m_bitChars.size())) {
            return kNoFrameType;
        }
        const int32_t want = static_cast<int32_t>(want64);
        if (want != readWant || f.destuff != readDestuff) {
            // Each type's read starts on an empty run: a run left by the previous type's
            // read would turn this read's start of frame into a stuff bit.
            ClearRunList();
            text = ReadFieldBits(start, want, f.destuff, nullptr);
            readWant = want;
            readDestuff = f.destuff;
        }
        if (static_cast<int32_t>(text.size()) < want) {
            return kNoFrameType;
        }
        if (text.compare(static_cast<std::size_t>(f.bitOffset), static_cast<std::size_t>(f.bitWidth),
                         f.expectedValue) == 0) {
            return id;
        }
    }
    return kNoFrameType;
}

bool CBaseProtocolDecoder::MatchFrameAt(int32_t frameType, int32_t start)
{
    m_frameEnd = start;
    m_frameBits.clear();
    m_frameFields.clear();
    auto it = m_formats.find(frameType);
    if (it == m_formats.end()) {
        return false;
    }
    const int64_t n = static_cast<int64_t>(m_bitChars.size());
    for (const auto& defPtr : it->second) {
        const FrameFieldDef& def = *defPtr;
        int32_t width = def.bitWidth;
        if (!def.lengthField.empty()) {
            for (const ReadFrameField& f : m_frameFields) {
                if (f.def->name == def.lengthField) {
                    width = FieldBitLength(FrameFieldBits(f), m_lengthMode);
                }
            }
        }
        if (width <= 0) {
            continue;
        }
        if (static_cast<int64_t>(m_frameEnd) + width > n) {
            return false;
        }
        int32_t next = m_frameEnd;
        const std::size_t begin = m_frameBits.size();
        if (AppendFieldBits(m_frameEnd, width, def.destuff, &next, m_frameBits) != static_cast<std::size_t>(width)) {
            return false;
        }
        m_frameEnd = next;
        const ReadFrameField field{&def, begin, static_cast<std::size_t>(width)};
        if (!MatchesRepeatedBits(FrameFieldBits(field), def.repeatCount, def.repeatUseA, def.repeatMustEqual,
                                 m_parse.levelTextA, m_parse.levelTextB)) {
            return false;
        }
        m_frameFields.push_back(field);
    }
    return true;
}

void CBaseProtocolDecoder::WriteFrameFields()
{
    for (const ReadFrameField& f : m_frameFields) {
        WriteBitField(f.def->name, FrameFieldBits(f), m_invert, m_bitOrder);
    }
}

int32_t CBaseProtocolDecoder::NextUsableBit(int32_t from)
{
    // The bits of whichever list the decoder reads: its bit records or its bit characters.
    const int32_t n = static_cast<int32_t>(std::max(m_bits.size(), m_bitChars.size()));
    int32_t i = std::max(from, 0);
    while (i < n && !IsBitUsable(i)) {
        ++i;
    }
    return i;
}

void CBaseProtocolDecoder::ParseFrames()
{
    const int32_t n = static_cast<int32_t>(m_bitChars.size());
    // Frames do not overlap: no more of them than the bits hold at the shortest format's
    // fixed-width fields.
    int64_t shortest = INT64_MAX;
    for (const auto& [id, format] : m_formats) {
        int64_t bits = 0;
        for (const auto& def : format) {
            bits += std::max(def->bitWidth, 0);
        }
        shortest = std::min(shortest, bits);
    }
    if (shortest > 0 && shortest < INT64_MAX) {
        m_packets.ExpectPackets(static_cast<std::size_t>(n / shortest));
    }
    int32_t packet = 0;
    int32_t i = 0;
    while (i < n) {
        i = NextUsableBit(i);
        if (i >= n) {
            break;
        }
        const int32_t f = MatchFrameType(i);
        if (f == kNoFrameType) {
            ++i;
            continue;
        }
        ClearRunList();
        const double startTime = BitTime(i);
        if (!MatchFrameAt(f, i)) {
            m_frameEnd = 0;
            ++i;
            continue;
        }
        // Always move on, also after a frame that consumed no bits.
        const int32_t next = std::max(m_frameEnd, i + 1);
        if (CheckFrame(f)) {
            const int32_t last = std::clamp(m_frameEnd - 1, 0, n - 1);
            WriteFrameFields();
            WriteTimeField("Start Time", startTime);
            WriteTimeField("End Time", BitTime(last));
            EndPacket(packet++);
        }
        i = next;
    }
}

}  // namespace Tessaryn
