/*
 * Turns outgoing messages into frames and cuts a received byte stream back into headers and
 * payloads. RegisterDefaults has to run first, since both directions look up their protocol and
 * checksum in the maps it fills. Receiving goes through ParseHeader until a header is complete,
 * then AppendBody, which ends in VerifyBody; sending is BuildHeader, after which the protocol's
 * Output gives the bytes. Both directions share m_header and m_state, so one object handles one
 * frame at a time, with ReleaseOutput between frames.
 */
#include "tcpclient/ProtocolFactory.h"

#include <cstring>

namespace wirelet {

ProtocolFactory::ProtocolFactory(int maxPayloadBytes) : m_maxPayloadBytes(maxPayloadBytes) {}

ProtocolFactory::~ProtocolFactory() = default;

int ProtocolFactory::RegisterDefaults()
{
    m_protocols[kProtocolVersion1] = std::make_unique<ProtocolV_1>();
    m_checksums[0] = std::make_unique<NullCheckData>();
    return 0;
}

IProtocol* ProtocolFactory::Protocol(int version) const
{
    const auto it = m_protocols.find(version);
    return it == m_protocols.end() ? nullptr : it->second.get();
}

// Leaves payloadLength at 0: ProtocolV_1::Output fills it in through the pointer given to
// SetHeader, so m_header has to stay unchanged until the frame has been taken.
int ProtocolFactory::BuildHeader(const int typeAndCommand[2], const int param1AndParam2[2], uint16_t reserved, const void* data,
                                 int length, int param3)
{
    m_state = FRAMING_BUILT;
    IProtocol* protocol = Protocol(kProtocolVersion1);
    const auto checksum = m_checksums.find(0);
    if (protocol == nullptr || checksum == m_checksums.end()) {
        return FRAME_NO_HANDLER;
    }
    m_header = PacketHeader{};
    m_header.version = kProtocolVersion1;
    m_header.reserved = reserved;
    m_header.type = typeAndCommand[0];
    m_header.command = typeAndCommand[1];
    m_header.param1 = param1AndParam2[0];
    m_header.param2 = param1AndParam2[1];
    m_header.checksumType = 0;
    m_header.param3 = param3;
    checksum->second->AttachSend(data, &length);
    protocol->SetHeader(&m_header);
    protocol->AttachSend(checksum->second.get());
    return FRAME_COMPLETE;
}

bool ProtocolFactory::Acceptable(const PacketHeader& candidate) const
{
    if (candidate.version != kProtocolVersion1) {
        return false;
    }
    if (candidate.type == kErrorFrameType && candidate.command == kErrorFrameCommand) {
        return true;  // its length field is an error value, not a length
    }
    // AppendBody allocates the announced size in one go, so this bound also limits that
    // allocation.
    return candidate.payloadLength >= 0 && candidate.payloadLength <= m_maxPayloadBytes;
}

// With nothing buffered the header is read straight from the input, otherwise m_partial is topped
// up. If 20 bytes came first and 30 follow, need is 16, *consumed becomes 16 and the other 14 are
// left to the caller.
int ProtocolFactory::ParseHeader(const void* bytes, const int* available, int* consumed, int* errorValue)
{
    m_state = FRAMING_HEADER;
    m_header = PacketHeader{};
    const auto* in = static_cast<const unsigned char*>(bytes);
    const int n = *available > 0 ? *available : 0;
    PacketHeader candidate{};
    int result = FRAME_COMPLETE;
    const bool fromPartial = m_partialCount > 0;
    if (fromPartial) {
        const int need = kHeaderBytes - m_partialCount;
        if (n < need) {
            std::memcpy(m_partial + m_partialCount, in, static_cast<size_t>(n));
            m_partialCount += n;
            *consumed = n;
            return FRAME_HEADER_INCOMPLETE;
        }
        std::memcpy(m_partial + m_partialCount, in, static_cast<size_t>(need));
        *consumed = need;
        result = n > need ? FRAME_COMPLETE_WITH_REST : FRAME_COMPLETE;
        std::memcpy(&candidate, m_partial, kHeaderBytes);
    } else {
        if (n < kHeaderBytes) {
            std::memcpy(m_partial, in, static_cast<size_t>(n));
            m_partialCount = n;
            *consumed = n;
            return FRAME_HEADER_INCOMPLETE;
        }
        std::memcpy(&candidate, in, kHeaderBytes);
        *consumed = kHeaderBytes;
        result = n > kHeaderBytes ? FRAME_COMPLETE_WITH_REST : FRAME_COMPLETE;
    }

    if (!Acceptable(candidate)) {
        // Skip one byte and search on. Bytes after it that came from earlier pieces stay
        // buffered, so a header that begins inside them is still found.
        if (fromPartial) {
            // With 35 bytes kept, the next call needs just one more to form a new candidate.
            std::memmove(m_partial, m_partial + 1, kHeaderBytes - 1);
            m_partialCount = kHeaderBytes - 1;
        } else {
            *consumed = 1;
            m_partialCount = 0;
        }
        return FRAME_HEADER_REJECTED;
    }
    m_partialCount = 0;
    // m_header stays zeroed for an error frame, so the error value cannot be taken for a payload
    // length later.
    if (candidate.type == kErrorFrameType && candidate.command == kErrorFrameCommand) {
        *errorValue = candidate.payloadLength;
        return FRAME_ERROR_FRAME;
    }
    m_header = candidate;
    return result;
}

// Needs an accepted header in m_header. A payload of 10 bytes arriving as 4 and then 8 takes 4 in
// the first call and the missing 6 in the second, which reports that bytes are left over.
int ProtocolFactory::AppendBody(const void* bytes, int available, int* consumed)
{
    m_state = FRAMING_PAYLOAD;
    const int total = m_header.payloadLength;
    const int n = available > 0 ? available : 0;
    if (total == 0) {
        *consumed = 0;
        VerifyBody();
        return n == 0 ? FRAME_COMPLETE : FRAME_COMPLETE_WITH_REST;
    }
    if (!m_haveBody) {
        m_body.assign(static_cast<size_t>(total), 0);
        m_haveBody = true;
        m_bodyCount = 0;
    }
    const int missing = total - m_bodyCount;
    const int take = n < missing ? n : missing;
    std::memcpy(m_body.data() + m_bodyCount, bytes, static_cast<size_t>(take));
    m_bodyCount += take;
    *consumed = take;
    if (m_bodyCount < total) {
        return FRAME_PAYLOAD_INCOMPLETE;
    }
    VerifyBody();
    return n > take ? FRAME_COMPLETE_WITH_REST : FRAME_COMPLETE;
}

int ProtocolFactory::VerifyBody()
{
    m_state = FRAMING_RECEIVED;
    IProtocol* protocol = Protocol(m_header.version);
    const auto checksum = m_checksums.find(m_header.checksumType);
    if (protocol == nullptr || checksum == m_checksums.end()) {
        m_verifyResult = FRAME_NO_HANDLER;
    } else if (protocol->AttachReceive(checksum->second.get(), m_body.data(), &m_bodyCount) < 0) {
        // Detaches the checksum, so a later ProtocolV_1::Output gives null and length 0 instead of
        // the payload that failed.
        protocol->ReleaseOutput(nullptr);
        m_verifyResult = FRAME_CHECK_FAILED;
    } else {
        m_verifyResult = FRAME_COMPLETE;
    }
    return m_verifyResult;
}

// m_haveBody and m_bodyCount must be reset here, or AppendBody would take the next payload for the
// rest of this one. m_partial is kept, as it may hold the start of the next header.
void ProtocolFactory::ReleaseOutput(void** buffer)
{
    if (m_state == FRAMING_RECEIVED || m_state == FRAMING_BUILT) {
        if (IProtocol* protocol = Protocol(m_header.version)) {
            protocol->ReleaseOutput(buffer);
        }
    }
    m_state = FRAMING_IDLE;
    m_body.clear();
    m_body.shrink_to_fit();
    m_haveBody = false;
    m_bodyCount = 0;
    m_verifyResult = FRAME_COMPLETE;
}

}  // namespace wirelet
