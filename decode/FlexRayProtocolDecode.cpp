#include "decode/FlexRayProtocolDecode.h"

#include "decode/BitText.h"

#include <algorithm>

namespace Tessaryn {

namespace {
// Transmitters send 3 to 15 bits; transceivers and star couplers shorten the sequence on its
// way, to about 2 bits at a receiver behind a star: one bit is enough.
constexpr int32_t kMinTssBits = 1;
constexpr int32_t kMaxTssBits = 15;
}  // namespace

FlexRayProtocolDecode::FlexRayProtocolDecode(const FlexRayDecodeSettings& settings, int32_t sampleRate)
    : CBusProtocolDecoder(sampleRate), m_settings(settings)
{
}

void FlexRayProtocolDecode::BuildFrameFormat(int32_t frameType)
{
    if (frameType != 0) {
        return;
    }
    FrameFormat format;
    auto add = [&format](const char* name, int32_t width, bool destuff, const char* expected,
                         const char* lengthField = "", const char* extra = "") {
        FrameFieldValues v;
        v.name = name;
        v.bitWidth = width;
        v.destuff = destuff;
        v.expectedValue = expected;
        v.lengthField = lengthField;
        v.extraText = extra;
        v.repeatUseA = true;
        v.repeatMustEqual = true;
        format.push_back(MakeFrameFieldDef(v));
    };
    add("TSS", -1, false, "0", "", "1");
    add("FSS", 1, false, "");
    add("BSS", 2, false, "10");
    add("Reserved Bit", 1, true, "");
    add("Payload Preamble Indicator", 1, true, "");
    add("Null Frame Indicator", 1, true, "");
    add("Sync Frame Indicator", 1, true, "");
    add("Startup Frame Indicator", 1, true, "");
    add("Frame ID", 11, true, "");
    add("PayLoad Length", 7, true, "");
    add("Header CRC", 11, true, "");
    add("Cycle Count", 6, true, "");
    add("Payload", -1, true, "", "PayLoad Length");
    add("Payload CRC", 24, true, "");
    add("FES", 2, false, "01");
    m_formats[0] = std::move(format);
}

int32_t FlexRayProtocolDecode::Decode()
{
    Clear();
    m_frameTypes.push_back(0);
    BuildFrameFormat(0);
    m_parse = BitParseState{};
    m_parse.mode = 1;
    m_parse.startLevel = 2;  // frames start on level 0
    m_parse.threshold1 = m_settings.threshold1;
    m_parse.threshold2 = m_settings.threshold2;
    m_parse.runLimit = 8;    // bits per byte
    m_parse.skipLength = 2;  // the byte start sequence
    m_parse.resetOnLevelChange = false;
    RecoverLineBits(m_settings.threshold1, m_settings.useThreshold2 != 0, m_settings.threshold2, m_settings.bitRate);
    if (m_settings.invert != 0) {
        for (BitRecord& b : m_bits) {
            b.level = b.level != 1 ? 1 : 0;
        }
    }
    ScanFrames([this](int32_t i) { return MatchFlexRayFrame(m_frameTypes.front(), i); });
    return 0;
}

bool FlexRayProtocolDecode::IsBitUsable(int32_t i)
{
    return IsRunStart(i, 0);
}

bool FlexRayProtocolDecode::MatchFlexRayFrame(int32_t frameType, int32_t start)
{
    auto it = m_formats.find(frameType);
    if (it == m_formats.end()) {
        return false;
    }
    const int64_t n = static_cast<int64_t>(m_bits.size());
    int64_t e = start;
    // Destuffed bits since the last byte start sequence (a count: the run never resets on
    // a level change here).
    int32_t run = 0;
    // Widths come from the bits in transmission order: with bit order 0 only the shown text
    // is reversed. (Only "Payload" has a length field: "PayLoad Length".)
    std::string lengthName;
    std::string lengthBits;
    for (const auto& defPtr : it->second) {
        const FrameFieldDef& def = *defPtr;
        int32_t w = def.bitWidth;
        if (!def.lengthField.empty() && def.lengthField == lengthName) {
            w = FieldBitLength(lengthBits, 4);
        }
        if (w == 0) {
            continue;
        }
        std::string text;
        if (w < 0) {
            if (def.name != "TSS") {
                continue;
            }
            while (e < n && m_bits[static_cast<std::size_t>(e)].level != 1 && text.size() <= kMaxTssBits) {
                text.push_back('0');
                ++e;
            }
            if (static_cast<int32_t>(text.size()) < kMinTssBits || static_cast<int32_t>(text.size()) > kMaxTssBits) {
                return false;
            }
        } else {
            text.reserve(static_cast<std::size_t>(w));
            while (static_cast<int32_t>(text.size()) < w) {
                if (def.destuff && run == m_parse.runLimit) {
                    // Byte start sequence: high then low.
                    if (e + m_parse.skipLength >= n || m_bits[static_cast<std::size_t>(e)].level != 1 ||
                        m_bits[static_cast<std::size_t>(e + 1)].level != 0) {
                        return false;
                    }
                    e += m_parse.skipLength;
                    run = 0;
                }
                if (e >= n) {
                    return false;
                }
                const int16_t level = m_bits[static_cast<std::size_t>(e)].level;
                text.push_back(level == 1 ? '1' : '0');
                if (def.destuff) {
                    ++run;
                }
                ++e;
            }
        }
        // A frame ends with its frame end sequence: with start sequences as short as one bit,
        // every low bit after a high one inside a frame could start a frame, and this check
        // keeps such readings out.
        if (def.name == "FES" && text != def.expectedValue) {
            return false;
        }
        m_frameEnd = static_cast<int32_t>(e);
        if (def.name == "PayLoad Length") {
            lengthName = def.name;
            lengthBits = text;
        }
        WriteBitField(def.name, text, false, m_settings.bitOrder);
    }
    return true;
}

}  // namespace Tessaryn
