/*
 * Puts the header in front of an outgoing payload and passes a received one through, leaving the
 * buffers to the attached checksum object. An Attach call sets the mode that Output depends on,
 * and ReleaseOutput clears it.
 */
#include "tcpclient/ProtocolV1.h"

#include <cstring>

namespace wirelet {

void ProtocolV_1::Output(void** buffer, int* length)
{
    *buffer = nullptr;
    *length = 0;
    if (m_checksum == nullptr) {
        return;
    }
    m_checksum->Output(buffer, length);
    if (m_mode == FRAMING_BUILT && *buffer != nullptr && m_header != nullptr) {
        // The length must be stored before the copy so that the sent header carries it: 10 payload
        // bytes give payloadLength 10 and a final *length of 46.
        m_header->payloadLength = *length;
        std::memcpy(*buffer, m_header, kHeaderBytes);
        *length += kHeaderBytes;
    }
}

void ProtocolV_1::ReleaseOutput(void** buffer)
{
    if (m_checksum != nullptr) {
        m_checksum->ReleaseOutput(buffer);
    }
    m_checksum = nullptr;
    m_mode = 0;
}

int ProtocolV_1::AttachReceive(ICheckSum* checksum, const void* body, const int* length)
{
    m_mode = FRAMING_RECEIVED;
    m_checksum = checksum;
    return checksum->AttachReceive(body, length);
}

int ProtocolV_1::AttachSend(ICheckSum* checksum)
{
    m_checksum = checksum;
    m_mode = FRAMING_BUILT;
    return 0;
}

void ProtocolV_1::SetHeader(PacketHeader* header) { m_header = header; }

}  // namespace wirelet
