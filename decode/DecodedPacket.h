#pragma once
// The output of every serial decoder: packets of named fields.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tessaryn {

// One decoded field. All texts are 8-bit (ANSI code page). A text-only field (a time, a
// note) carries the same text in bitText, invertedText and hexText.
struct DecodedField {
    std::string name;
    std::string bitText;       // the field's bits as '0'/'1', in the order the decoder chose
    std::string invertedText;  // the inverted bits when the decoder inverts, else empty
    std::string hexText;       // upper- or lower-case hexadecimal, as the decoder writes it

    bool operator==(const DecodedField&) const = default;
};

// Packet number (decode order; each decoder says where numbering starts) -> its fields.
using DecodedPacketMap = std::map<int32_t, std::vector<DecodedField>>;

// The four maps of one decode pass, channels A-D.
inline constexpr int kDecodeResultChannels = 4;
using DecodeResults = std::array<DecodedPacketMap, kDecodeResultChannels>;
// One pass's results, never changed once published. The payload of MSG_DECODE_RESULTS points
// to such a snapshot (a `const DecodeResultsSnapshot*`); a receiver keeps the results by
// copying the shared pointer during the delivery, never the packets.
using DecodeResultsSnapshot = std::shared_ptr<const DecodeResults>;

inline DecodedField MakeDecodedField(std::string hexText, std::string bitText, std::string name,
                                     std::string invertedText)
{
    return DecodedField{std::move(name), std::move(bitText), std::move(invertedText), std::move(hexText)};
}

}  // namespace Tessaryn
