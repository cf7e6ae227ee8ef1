#include "decode/Dmx512ProtocolDecode.h"

#include "decode/BitText.h"

#include <algorithm>

namespace Tessaryn {

namespace {
// One second at 250000 bit/s: the longest break, mark after the break and mark between slots.
constexpr int32_t kSecondOfBits = 250000;
}  // namespace

DMX512ProtocolDecode::DMX512ProtocolDecode(const Dmx512DecodeSettings& settings, int32_t sampleRate)
    : CBusProtocolDecoder(sampleRate), m_settings(settings)
{
}

void DMX512ProtocolDecode::BuildFrameFormat(int32_t frameType)
{
    if (frameType != 0) {
        return;
    }
    FrameFormat format;
    auto add = [&format](const char* name, int32_t minLength, int32_t maxLength, const char* expected, bool composite,
                         bool useA, int32_t repeatCount) {
        auto def = std::make_unique<FrameFieldDef>();
        def->name = name;
        def->minLength = minLength;
        def->maxLength = maxLength;
        def->expectedValue = expected;
        def->composite = composite;
        def->repeatUseA = useA;
        def->repeatCount = repeatCount;
        def->repeatMustEqual = true;
        format.push_back(std::move(def));
    };
    // A mark after the break from 4 us (one bit, as the 1990 edition of the standard allows
    // and older consoles still send) up to a second; newer consoles send 8 to 40 us and more.
    add("Break", 22, kSecondOfBits, "0", false, true, 0);
    add("MAB", 1, kSecondOfBits, "1", false, true, 0);
    add("SC Start", 1, 1, "0", false, false, 1);
    add("SC Data", 8, 8, "", false, true, 0);
    add("SC Signal", 1, 1, "", false, true, 0);
    add("SC Stop", 1, 1, "1", false, true, 1);
    add("Data", 0, 512, "", true, true, 0);
    format.back()->valueNames = {{"S Start", 1, "0"}, {"Data bytes", 8, ""}, {"S Parity", 1, ""}, {"S Stop", 1, "1"}};
    m_formats[0] = std::move(format);
}

int32_t DMX512ProtocolDecode::Decode()
{
    Clear();
    m_frameTypes.push_back(0);
    BuildFrameFormat(0);
    m_parse = BitParseState{};
    m_parse.mode = 1;
    m_parse.startLevel = m_settings.packetEdge;
    m_parse.threshold1 = m_settings.threshold1;
    m_parse.threshold2 = m_settings.threshold2;
    RecoverLineBits(m_settings.threshold1, m_settings.useThreshold2 != 0, m_settings.threshold2, m_settings.bitRate);
    ScanByPacketEdge(m_settings.packetEdge, [this](int32_t i) {
        const bool ok = MatchPacketAt(m_frameTypes.front(), i);
        m_frameEnd = m_readPos;
        return ok;
    });
    return 0;
}

bool DMX512ProtocolDecode::IsBitUsable(int32_t i)
{
    return IsRunStart(i, 0);  // frames begin with a fall (the line read as the packet edge asks)
}

bool DMX512ProtocolDecode::ReadFixed(const FrameFieldDef& def, std::string& text)
{
    const int32_t n = static_cast<int32_t>(m_bits.size());
    // A field cut by the end of the capture fails the packet.
    if (m_readPos < 0 || static_cast<int64_t>(m_readPos) + def.minLength > n) {
        return false;
    }
    for (int32_t k = 0; k < def.minLength; ++k) {
        text.push_back(m_bits[static_cast<std::size_t>(m_readPos + k)].level == 1 ? '1' : '0');
    }
    if (!def.expectedValue.empty() && def.expectedValue != text) {
        return false;
    }
    m_readPos += def.minLength;
    return true;
}

bool DMX512ProtocolDecode::ReadRun(const FrameFieldDef& def, std::string& text)
{
    const int32_t n = static_cast<int32_t>(m_bits.size());
    const char want = def.expectedValue.empty() ? '\0' : def.expectedValue[0];
    int32_t e = m_readPos;
    while (e < n && (m_bits[static_cast<std::size_t>(e)].level == 1 ? '1' : '0') == want) {
        ++e;
        if (e - m_readPos > def.maxLength) {
            return false;  // already too long: no need to walk the rest of the run
        }
    }
    if (e >= n) {
        return false;  // a run cut by the end of the capture fails the packet
    }
    const int32_t length = e - m_readPos;
    if (length < def.minLength || length > def.maxLength) {
        return false;
    }
    text.assign(static_cast<std::size_t>(length), want);
    m_readPos = e;
    return true;
}

void DMX512ProtocolDecode::ReadSlots(const FrameFieldDef& def, std::string& text)
{
    const int64_t n = static_cast<int64_t>(m_bits.size());
    int32_t width = 0;
    for (const FieldValueName& v : def.valueNames) {
        width += v.width;
    }
    if (width < 2) {
        return;
    }
    // Slots one after another until the first that fails; a slot may end on the last bit.
    // A slot may follow a mark (idle bits) of up to a second; the packet ends at the end of
    // its last slot.
    const auto idle = [this](int64_t i) { return m_bits[static_cast<std::size_t>(i)].level == 1; };
    for (;;) {
        int64_t at = m_readPos;
        while (at < n && idle(at) && at - m_readPos <= kSecondOfBits) {
            ++at;
        }
        if (at - m_readPos > kSecondOfBits || at + width > n || !idle(at + width - 1)) {
            break;
        }
        // The slot's data bits (up to eight, after its start bit) appended in one go.
        const int64_t bits = std::min<int64_t>(8, width - 2);
        const std::size_t was = text.size();
        text.resize(was + static_cast<std::size_t>(bits));
        for (int64_t k = 1; k <= bits; ++k) {
            text[was + static_cast<std::size_t>(k - 1)] = idle(at + k) ? '1' : '0';
        }
        m_readPos = static_cast<int32_t>(at + width);
    }
}

bool DMX512ProtocolDecode::MatchPacketAt(int32_t frameType, int32_t start)
{
    m_readPos = start;
    auto it = m_formats.find(frameType);
    if (it == m_formats.end()) {
        return false;
    }
    for (const auto& defPtr : it->second) {
        const FrameFieldDef& def = *defPtr;
        std::string text;
        if (def.composite) {
            ReadSlots(def, text);
        } else if (def.minLength == 0 && def.maxLength == 0) {
            continue;
        } else if (def.minLength == def.maxLength) {
            if (!ReadFixed(def, text)) {
                return false;
            }
        } else if (!ReadRun(def, text)) {
            return false;
        }
        WriteBitField(def.name, text, false, 0);
    }
    return true;
}

}  // namespace Tessaryn
