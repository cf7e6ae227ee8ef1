/*
 * Hands payloads on unaltered in a cycle of attach, output and release. Attaching stores only the
 * caller's pointer and length, so that memory must stay valid until Output has copied it. The
 * attach call used decides the layout of the copy; with nothing attached, Output leaves its
 * arguments untouched.
 */
#include "tcpclient/CheckSum.h"

#include "tcpclient/PacketHeader.h"

#include <cstdlib>
#include <cstring>

namespace wirelet {

void NullCheckData::Output(void** buffer, int* length)
{
    // At least one byte is requested, so a null buffer means out of memory even for an empty body.
    if (m_mode == FRAMING_RECEIVED) {
        *buffer = std::malloc(m_length > 0 ? static_cast<size_t>(m_length) : 1);
        if (*buffer != nullptr && m_length > 0) {
            std::memcpy(*buffer, m_data, static_cast<size_t>(m_length));
        }
        *length = *buffer != nullptr ? m_length : 0;
    } else if (m_mode == FRAMING_BUILT) {
        // Room for the 36 header bytes is left in front, not filled here, and the length reported
        // counts the payload alone.
        auto* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(kHeaderBytes) + static_cast<size_t>(m_length)));
        if (out != nullptr && m_length > 0) {
            std::memcpy(out + kHeaderBytes, m_data, static_cast<size_t>(m_length));
        }
        *buffer = out;
        *length = out != nullptr ? m_length : 0;
    }
}

void NullCheckData::ReleaseOutput(void** buffer)
{
    if (buffer != nullptr) {
        std::free(*buffer);
        *buffer = nullptr;
    }
    m_data = nullptr;
    m_length = 0;
    m_mode = 0;
}

int NullCheckData::AttachReceive(const void* body, const int* length)
{
    m_data = body;
    m_length = *length;
    m_mode = FRAMING_RECEIVED;
    return 0;
}

int NullCheckData::AttachSend(const void* payload, const int* length)
{
    m_data = payload;
    m_length = *length;
    m_mode = FRAMING_BUILT;
    return 0;
}

}  // namespace wirelet
