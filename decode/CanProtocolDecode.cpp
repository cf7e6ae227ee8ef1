#include "decode/CanProtocolDecode.h"

#include "decode/BitText.h"

#include <array>
#include <cstring>
#include <string_view>

namespace Tessaryn {

namespace {
// Field names the checks look up (as views: a name of another length is passed over without
// comparing its characters).
constexpr std::string_view kCrcSequence = "CRC Sequence";
constexpr std::string_view kId = "ID";
constexpr std::string_view kIdExt = "ID EXT";
}  // namespace

CCanProtocolDecode::CCanProtocolDecode(bool highWire, int32_t sampleRate, const CanDecodeSettings& settings)
    : CBusProtocolDecoder(sampleRate), m_highWire(highWire), m_settings(settings)
{
}

CCanProtocolDecode::~CCanProtocolDecode()
{
    CCanProtocolDecode::Clear();
}

void CCanProtocolDecode::Clear()
{
    m_mergedId.clear();
    CBusProtocolDecoder::Clear();
}

void CCanProtocolDecode::BuildFrameFormat(int32_t frameType)
{
    if (frameType != 0 && frameType != 1) {
        return;
    }
    // Checks by meaning. Level text A is "0" and B is "1": dominant is B on the high wire
    // (level 1) and A on the low wire.
    enum Check { NONE, NOT_7_RECESSIVE, ALL_DOMINANT, ALL_RECESSIVE };
    const bool high = m_highWire;
    const std::string dominant = high ? "1" : "0";
    const std::string recessive = high ? "0" : "1";
    FrameFormat format;
    auto add = [&](const char* name, int32_t width, bool destuff, const std::string& expected, const char* lengthField,
                   int32_t offset, Check check, int32_t count = 1) {
        FrameFieldValues v;
        v.name = name;
        v.bitWidth = width;
        v.destuff = destuff;
        v.expectedValue = expected;
        v.lengthField = lengthField;
        v.bitOffset = offset;
        switch (check) {
        case NONE:
            break;
        case NOT_7_RECESSIVE:
            v.repeatUseA = high;  // recessive is "0" (text A) on the high wire
            v.repeatCount = 7;
            v.repeatMustEqual = false;
            break;
        case ALL_DOMINANT:
            v.repeatUseA = !high;
            v.repeatCount = count;
            v.repeatMustEqual = true;
            break;
        case ALL_RECESSIVE:
            v.repeatUseA = high;
            v.repeatCount = count;
            v.repeatMustEqual = true;
            break;
        }
        format.push_back(MakeFrameFieldDef(v));
    };
    // Stuffing covers the start of frame through the CRC sequence. "CRC Delimiter" is read
    // with the destuffing rule so that a stuff bit after a CRC that ends in five equal bits
    // is checked and removed; the fields after it are read as they come.
    if (frameType == 0) {
        add("SOF", 1, true, "", "", 0, NONE);
        add("ID", 11, true, "", "", 1, NOT_7_RECESSIVE);
        add("RTR", 1, true, "", "", 12, ALL_DOMINANT);
        add("IDE", 1, true, dominant, "", 13, ALL_DOMINANT);
        add("R0", 1, true, "", "", 14, NONE);
        add("DLC", 4, true, "", "", 15, NONE);
        add("Data bytes", -1, true, "", "DLC", 19, NONE);
        add(kCrcSequence.data(), 15, true, "", "", 83, NONE);
        add("CRC Delimiter", 1, true, "", "", 98, NONE);
        add("ACK Slot", 1, false, "", "", 99, NONE);
        add("ACK Delimiter", 1, false, "", "", 100, ALL_RECESSIVE);
        add("EOF", 7, false, "", "", 101, ALL_RECESSIVE, 7);
    } else {
        add("SOF", 1, true, "", "", 0, NONE);
        add("ID", 11, true, "", "", 1, NOT_7_RECESSIVE);
        add("SRR", 1, true, "", "", 12, ALL_RECESSIVE);
        add("IDE", 1, true, recessive, "", 13, high ? ALL_RECESSIVE : NONE);
        add("ID EXT", 18, true, "", "", 14, NONE);
        add("RTR", 1, true, "", "", 32, ALL_DOMINANT);
        add("R1", 1, true, "", "", 33, ALL_DOMINANT);
        add("R0", 1, true, "", "", 34, ALL_DOMINANT);
        add("DLC", 4, true, "", "", 35, NONE);
        add("Data bytes", -1, true, "", "DLC", 39, NONE);
        add(kCrcSequence.data(), 15, true, "", "", 103, NONE);
        add("CRC Delimiter", 1, true, "", "", 118, NONE);
        add("ACK Slot", 1, false, "", "", 119, NONE);
        add("ACK Delimiter", 1, false, "", "", 120, ALL_RECESSIVE);
        add("EOF", 7, false, "", "", 121, ALL_RECESSIVE, 7);
    }
    m_formats[frameType] = std::move(format);
}

int32_t CCanProtocolDecode::Decode()
{
    Clear();
    m_frameTypes = {0, 1};
    BuildFrameFormat(0);
    BuildFrameFormat(1);
    m_parse = BitParseState{};
    m_parse.mode = 1;
    m_parse.startLevel = m_highWire ? 1 : 2;
    m_parse.threshold1 = m_settings.threshold1;
    m_parse.threshold2 = m_settings.threshold2;
    m_parse.runLimit = 5;
    m_parse.skipLength = 1;
    m_parse.resetOnLevelChange = true;
    m_parse.levelTextA = "0";
    m_parse.levelTextB = "1";
    m_lengthMode = m_highWire ? 1 : 2;
    m_invert = m_highWire;  // the high wire shows its fields in logical levels
    m_bitOrder = 1;

    // The frame machine reads the line's runs laid out as bit characters: no record per bit.
    RecoverRuns(m_source, m_settings.threshold1, m_settings.useThreshold2 != 0, m_settings.threshold2,
                m_settings.bitRate, m_sampleRate);
    LayOutBitChars();
    ParseFrames();
    return 0;
}

bool CCanProtocolDecode::IsBitUsable(int32_t i)
{
    return IsLevelStart(i, StartLevelOf(m_parse.startLevel));
}

namespace {
constexpr uint32_t kCrc15Polynomial = 0x4599u;

// One bit of the CRC-15 of CAN.
constexpr uint32_t Crc15Step(uint32_t crc, bool bit)
{
    const bool top = ((crc >> 14) & 1u) != 0;
    crc = (crc << 1) & 0x7FFFu;
    return top != bit ? crc ^ kCrc15Polynomial : crc;
}

// The CRC-15 steps of eight bits at once: entry b is the register after eight steps with b in
// the register's top eight bits and no input.
constexpr std::array<uint16_t, 256> kCrc15Bytes = [] {
    std::array<uint16_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b << 7;
        for (int k = 0; k < 8; ++k) {
            crc = Crc15Step(crc, false);
        }
        table[b] = static_cast<uint16_t>(crc);
    }
    return table;
}();
}  // namespace

uint32_t CCanProtocolDecode::Crc15OfBits(std::string_view bits, char one)
{
    // Whole groups of eight characters: their levels gathered into one byte (the first
    // character on top) and stepped through at once; the rest one by one. A character is
    // '0' or '1', told apart by its lowest bit.
    const uint64_t flip = one == '1' ? 0 : 0x0101010101010101u;
    uint32_t crc = 0;
    std::size_t i = 0;
    for (; i + 8 <= bits.size(); i += 8) {
        uint64_t chars;
        std::memcpy(&chars, bits.data() + i, sizeof chars);
        const uint64_t levels = (chars ^ flip) & 0x0101010101010101u;
        const auto byte = static_cast<uint32_t>((levels * 0x8040201008040201u) >> 56);
        crc = ((crc << 8) & 0x7FFFu) ^ kCrc15Bytes[((crc >> 7) ^ byte) & 0xFFu];
    }
    for (; i < bits.size(); ++i) {
        crc = Crc15Step(crc, bits[i] == one);
    }
    return crc;
}

uint32_t CCanProtocolDecode::Crc15(const std::string& logicalBits)
{
    return Crc15OfBits(logicalBits, '1');
}

bool CCanProtocolDecode::CheckFrame(int32_t /*frameType*/)
{
    const ReadFrameField* crcField = nullptr;
    for (const ReadFrameField& f : m_frameFields) {
        if (f.def->name == kCrcSequence) {
            crcField = &f;
            break;
        }
    }
    if (crcField == nullptr || crcField->size != 15) {
        return false;
    }
    // The CRC over the bits from the start of frame up to the CRC sequence (the fields lie one
    // after another in the frame's bits), in logical levels (dominant 0): the high wire's
    // levels are inverted as they are read, the CRC sequence's too.
    const char one = m_highWire ? '0' : '1';
    uint32_t want = 0;
    for (char ch : FrameFieldBits(*crcField)) {
        want = want * 2 + (ch == one ? 1u : 0u);
    }
    return Crc15OfBits(std::string_view(m_frameBits).substr(0, crcField->begin), one) == want;
}

void CCanProtocolDecode::WriteFrameFields()
{
    // "ID" at the first position counts as not found.
    const ReadFrameField* id = nullptr;
    const ReadFrameField* ext = nullptr;
    for (std::size_t i = 1; i < m_frameFields.size(); ++i) {
        if (m_frameFields[i].def->name == kId) {
            id = &m_frameFields[i];
        } else if (m_frameFields[i].def->name == kIdExt) {
            ext = &m_frameFields[i];
        }
    }
    // The high wire's fields carry their inverted texts and the hexadecimal of those
    // (m_invert); the merged identifier is made the same way from the joined bits.
    for (const ReadFrameField& f : m_frameFields) {
        if (&f == id && ext != nullptr) {
            m_mergedId.assign(FrameFieldBits(*id)).append(FrameFieldBits(*ext));
            WriteBitField(f.def->name, m_mergedId, m_invert, m_bitOrder);
        } else {
            WriteBitField(f.def->name, FrameFieldBits(f), m_invert, m_bitOrder);
        }
    }
}

}  // namespace Tessaryn
